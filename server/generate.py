#!/usr/bin/env python3
"""Generates C++ from the module's sources of truth.

  generate.py idl WexlCalc.idl OUT.cpp
      The GUIDs and the type library description (server/type_library.h) from the IDL.
  generate.py rc WexlCalc.rc OUT.cpp [DIR]
      The embedded resource table (server/module_resources.h) from the resource script,
      for platforms without a resource compiler. The files the script names are looked up
      beside it, then in DIR (the configured script lies in the build tree, its files in
      server/).
  generate.py manifest WexlCalc.idl WexlCalc.rgs DLL ARCH VERSION OUT.manifest
      The assembly manifest of the Windows DLL named DLL (x86 or amd64, VERSION in four
      parts), for use without registration: the class as the registry script registers it,
      the type library and the interface of the IDL.

Only the subset of IDL and resource script that the module uses is understood; anything
else fails the build with the file and the reason.
"""
import os
import re
import sys


class SourceError(Exception):
    pass


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def split_top(text, sep=','):
    """Splits at sep outside parentheses, brackets and double quotes."""
    parts, depth, quoted, cur = [], 0, False, ''
    for ch in text:
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch in '([':
            depth += 1
        elif not quoted and ch in ')]':
            depth -= 1
        if ch == sep and depth == 0 and not quoted:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def parse_attributes(text):
    attrs = {}
    for item in split_top(text):
        m = re.fullmatch(r'(\w+)\s*(?:\((.*)\))?', item, flags=re.S)
        if not m:
            raise SourceError('bad attribute: %s' % item)
        value = m.group(2)
        if value is not None:
            value = value.strip()
            if value.startswith('"'):
                value = value[1:-1]
        attrs[m.group(1)] = value
    return attrs


def matching_brace(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return i
    raise SourceError('unbalanced braces')


GUID_RE = re.compile(r'^([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-'
                     r'([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})$')


def guid_initializer(text):
    m = GUID_RE.match(text or '')
    if not m:
        raise SourceError('bad uuid: %s' % text)
    tail = m.group(4) + m.group(5)
    data4 = ', '.join('0x' + tail[i:i + 2] for i in range(0, 16, 2))
    return '{0x%s, 0x%s, 0x%s, {%s}}' % (m.group(1), m.group(2), m.group(3), data4)


def olestr(text):
    return 'OLESTR("%s")' % text.replace('\\', '\\\\').replace('"', '\\"')


def parse_params(text):
    params = []
    for item in split_top(text):
        m = re.fullmatch(r'\[([^\]]*)\]\s*VARIANT\s*(\*?)\s*(\w+)', item)
        if not m:
            raise SourceError('unsupported parameter (only VARIANT and VARIANT*): %s' % item)
        attrs = parse_attributes(m.group(1))
        flags = []
        for name, flag in (('in', 'PARAMFLAG_FIN'), ('out', 'PARAMFLAG_FOUT'),
                           ('retval', 'PARAMFLAG_FRETVAL'), ('optional', 'PARAMFLAG_FOPT')):
            if name in attrs:
                flags.append(flag)
        unknown = set(attrs) - {'in', 'out', 'retval', 'optional'}
        if unknown:
            raise SourceError('unsupported parameter attributes: %s' % ', '.join(unknown))
        params.append({'name': m.group(3), 'flags': ' | '.join(flags) or 'PARAMFLAG_NONE',
                       'byref': bool(m.group(2))})
    return params


def parse_idl(text):
    text = strip_comments(text)
    iface_m = re.search(r'\[([^\]]*)\]\s*interface\s+(\w+)\s*:\s*IDispatch\s*\{', text)
    if not iface_m:
        raise SourceError('no interface derived from IDispatch')
    body_end = matching_brace(text, iface_m.end() - 1)
    iface = {'attrs': parse_attributes(iface_m.group(1)), 'name': iface_m.group(2),
             'methods': []}
    body = text[iface_m.end():body_end]
    for m in re.finditer(r'\[([^\]]*)\]\s*HRESULT\s+(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;',
                         body):
        attrs = parse_attributes(m.group(1))
        iface['methods'].append({'dispid': int(attrs['id'], 0), 'name': m.group(2),
                                 'help': attrs.get('helpstring', ''),
                                 'params': parse_params(m.group(3))})
    if not iface['methods']:
        raise SourceError('interface %s has no methods' % iface['name'])

    lib_m = re.search(r'\[([^\]]*)\]\s*library\s+(\w+)\s*\{', text)
    if not lib_m:
        raise SourceError('no library')
    lib = {'attrs': parse_attributes(lib_m.group(1)), 'name': lib_m.group(2)}
    lib_body = text[lib_m.end():matching_brace(text, lib_m.end() - 1)]
    co_m = re.search(r'\[([^\]]*)\]\s*coclass\s+(\w+)\s*\{\s*\[default\]\s*interface\s+(\w+)\s*;',
                     lib_body)
    if not co_m or co_m.group(3) != iface['name']:
        raise SourceError('no coclass with %s as its default interface' % iface['name'])
    coclass = {'attrs': parse_attributes(co_m.group(1)), 'name': co_m.group(2)}
    return iface, lib, coclass


def generate_idl(iface, lib, coclass):
    major, minor = (lib['attrs'].get('version') or '1.0').split('.')
    out = ['// Generated by server/generate.py from server/WexlCalc.idl. Do not edit.',
           '#include "server/type_library.h"', '#include "wexlcalc/wexl_utl_calc.h"', '']
    out.append('extern "C" {')
    out.append('const IID IID_%s = %s;' % (iface['name'], guid_initializer(iface['attrs']['uuid'])))
    out.append('const CLSID CLSID_%s = %s;' % (coclass['name'],
                                              guid_initializer(coclass['attrs']['uuid'])))
    out.append('const GUID LIBID_%s = %s;' % (lib['name'], guid_initializer(lib['attrs']['uuid'])))
    out.append('}  // extern "C"')
    out.append('')
    out.append('namespace {')
    for m in iface['methods']:
        out.append('const WexlParamInfo k%sParams[] = {' % m['name'])
        for p in m['params']:
            out.append('    {%s, %s, %s},' % (olestr(p['name']), p['flags'],
                                              'true' if p['byref'] else 'false'))
        out.append('};')
    out.append('const WexlMethodInfo kMethods[] = {')
    for m in iface['methods']:
        out.append('    {%d, %s, %s, k%sParams, %d},' % (m['dispid'], olestr(m['name']),
                                                      olestr(m['help']), m['name'],
                                                      len(m['params'])))
    out.append('};')
    out.append('const WexlInterfaceInfo kInterface = {&IID_%s, %s, %s, %s, kMethods, %d};' % (
        iface['name'], olestr(iface['name']), olestr(iface['attrs'].get('helpstring', '')),
        'true' if 'dual' in iface['attrs'] else 'false', len(iface['methods'])))
    out.append('const WexlCoclassInfo kCoclass = {&CLSID_%s, %s, %s, &kInterface};' % (
        coclass['name'], olestr(coclass['name']), olestr(coclass['attrs'].get('helpstring', ''))))
    out.append('}  // namespace')
    out.append('')
    out.append('const WexlTypeLibInfo kWexlTypeLib = {&LIBID_%s, %s, %s, %s, %s, &kCoclass, '
               '&kInterface};' % (lib['name'], olestr(lib['name']),
                                  olestr(lib['attrs'].get('helpstring', '')), major, minor))
    return '\n'.join(out) + '\n'


def c_bytes(data):
    rows = []
    for i in range(0, len(data), 16):
        rows.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 16]) + ',')
    return '\n'.join(rows) if rows else '    0'


def rc_string(token):
    if not (token.startswith('"') and token.endswith('"')):
        raise SourceError('expected a quoted text: %s' % token)
    text = token[1:-1].replace('\\0', '').replace('""', '"')
    return text


def parse_rc(path, search=()):
    dirs = [os.path.dirname(path)] + list(search)

    def find(name):
        for d in dirs:
            if os.path.exists(os.path.join(d, name)):
                return os.path.join(d, name)
        raise SourceError('%s not found in %s' % (name, ', '.join(dirs)))

    defines = {}
    lines = strip_comments(open(path, encoding='utf-8').read()).split('\n')
    for line in lines:
        m = re.match(r'\s*#include\s+"([^"]+)"', line)
        if m:
            for inc in open(find(m.group(1)), encoding='utf-8'):
                d = re.match(r'\s*#define\s+(\w+)\s+(\d+)\s*$', inc)
                if d:
                    defines[d.group(1)] = int(d.group(2))

    def number(token):
        if token in defines:
            return defines[token]
        try:
            return int(token, 0)
        except ValueError:
            raise SourceError('unknown resource id: %s' % token)

    resources, language, i = [], None, 0
    lines = [l.strip() for l in lines]
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line or line.startswith('#'):
            continue
        m = re.match(r'LANGUAGE\s+(\w+)\s*,\s*(\w+)$', line)
        if m:
            language = int(m.group(1), 0) | (int(m.group(2), 0) << 10)
            continue
        if line == 'STRINGTABLE':
            while lines[i] != 'END':
                m = re.match(r'(\w+)\s+("(?:[^"]|"")*")$', lines[i])
                if m:
                    resources.append(('STRING', number(m.group(1)),
                                      rc_string(m.group(2)).encode('utf-8')))
                elif lines[i] not in ('BEGIN', ''):
                    raise SourceError('bad string table line: %s' % lines[i])
                i += 1
            i += 1
            continue
        m = re.match(r'(\w+)\s+VERSIONINFO$', line)
        if m:
            entries, depth, block = [], 0, ''
            while True:
                l = lines[i]
                i += 1
                f = re.match(r'(FILEVERSION|PRODUCTVERSION)\s+([\d,\s]+)$', l)
                if f:
                    entries.append('%s\t%s' % (f.group(1), '.'.join(
                        x.strip() for x in f.group(2).split(','))))
                elif l == 'BEGIN':
                    depth += 1
                elif l == 'END':
                    depth -= 1
                    if depth == 0:
                        break
                elif l.startswith('BLOCK'):
                    block = rc_string(l.split(None, 1)[1])
                elif l.startswith('VALUE') and block not in ('', 'StringFileInfo'):
                    name, value = [s.strip() for s in split_top(l.split(None, 1)[1])][:2]
                    if block == 'VarFileInfo':
                        entries.append('%s\t%s' % (rc_string(name), l.split(',', 1)[1].strip()))
                    else:
                        entries.append('%s\\%s\t%s' % (block, rc_string(name), rc_string(value)))
            resources.append(('VERSION', number(m.group(1)),
                              ('\n'.join(entries) + '\n').encode('utf-8')))
            continue
        m = re.match(r'(\w+)\s+(REGISTRY|TYPELIB)\s+"([^"]+)"$', line)
        if m:
            name = m.group(3)
            if m.group(2) == 'TYPELIB':
                # No type library compiler here: the resource carries the IDL it comes from.
                name = os.path.splitext(name)[0] + '.idl'
            data = open(find(name), 'rb').read()
            resources.append((m.group(2), number(m.group(1)), data))
            continue
        raise SourceError('unsupported resource statement: %s' % line)
    if language is None:
        raise SourceError('no LANGUAGE statement')
    return language, resources


def generate_rc(language, resources):
    out = ['// Generated by server/generate.py from server/WexlCalc.rc. Do not edit.',
           '#include "server/module_resources.h"', '', 'namespace {']
    for n, (_, _, data) in enumerate(resources):
        out.append('const unsigned char kData%d[] = {\n%s\n};' % (n, c_bytes(data)))
    out.append('}  // namespace')
    out.append('')
    out.append('const WexlResource kWexlResources[] = {')
    for n, (kind, rid, data) in enumerate(resources):
        out.append('    {"%s", %d, %d, kData%d, %d},' % (kind, rid, language, n, len(data)))
    out.append('};')
    out.append('const unsigned kWexlResourceCount = %d;' % len(resources))
    return '\n'.join(out) + '\n'


def parse_rgs(text):
    """The class registration of the registry script: ProgIDs, the class's name and the
    InprocServer32 threading model (None when the script writes none)."""
    def value(pattern, what, required=True):
        m = re.search(pattern, text)
        if not m and required:
            raise SourceError('no %s in the registry script' % what)
        return m.group(1) if m else None
    inproc = re.search(r"InprocServer32\s*=\s*s\s*'[^']*'\s*(\{[^{}]*\})?", text)
    if not inproc:
        raise SourceError('no InprocServer32 in the registry script')
    # The registrar takes value names quoted or not and in any case, as the registry does.
    block = inproc.group(1) or ''
    threading = re.search(r"\bval\s+('?)ThreadingModel\1\s*=\s*s\s*'([^']*)'", block, re.I)
    if not threading and re.search(r'ThreadingModel', text, re.I):
        raise SourceError("a ThreadingModel that is not InprocServer32's val ThreadingModel = s "
                          "'...'")
    return {'progid': value(r"\bProgID\s*=\s*s\s*'([^']+)'", 'ProgID'),
            'independent': value(r"\bVersionIndependentProgID\s*=\s*s\s*'([^']+)'",
                                 'VersionIndependentProgID', False),
            'name': value(r"%CLSID%\s*=\s*s\s*'([^']+)'", 'class key'),
            'threading': threading.group(2) if threading else None}


# The proxy/stub of interfaces described by a type library (PSOAInterface), as RegisterTypeLib
# enters it for a dual interface; IDispatch is their base.
PSOA_INTERFACE = '{00020424-0000-0000-C000-000000000046}'
IID_IDISPATCH = '{00020400-0000-0000-C000-000000000046}'


def xml_text(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;'))


def generate_manifest(iface, lib, coclass, rgs, dll, arch, version):
    if arch not in ('x86', 'amd64'):
        raise SourceError('processor architecture must be x86 or amd64: %s' % arch)
    parts = version.split('.')
    if len(parts) != 4 or not all(p.isdigit() and int(p) <= 65535 for p in parts):
        raise SourceError('an assembly version has four numbers up to 65535: %s' % version)
    for item in (iface, lib, coclass):
        guid_initializer(item['attrs'].get('uuid'))  # validates

    def guid(item):
        return '{%s}' % item['attrs']['uuid'].upper()

    name = os.path.splitext(dll)[0]
    tlb_version = lib['attrs'].get('version') or '1.0'
    # No threadingModel attribute is what an InprocServer32 without the value means: the
    # class lives in the process's main single-threaded apartment.
    threading = ' threadingModel="%s"' % xml_text(rgs['threading']) if rgs['threading'] else ''
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
           '<!-- Generated by server/generate.py from server/WexlCalc.idl and '
           'server/WexlCalc.rgs. Do not edit. -->',
           '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
           '  <assemblyIdentity type="win32" name="%s" version="%s" processorArchitecture="%s"/>'
           % (xml_text(name), version, arch),
           '  <file name="%s">' % xml_text(dll),
           '    <comClass clsid="%s" progid="%s" tlbid="%s" description="%s"%s>'
           % (guid(coclass), xml_text(rgs['progid']), guid(lib), xml_text(rgs['name']),
              threading)]
    if rgs['independent']:
        out.append('      <progid>%s</progid>' % xml_text(rgs['independent']))
    out += ['    </comClass>',
            '    <typelib tlbid="%s" version="%s" helpdir=""/>' % (guid(lib), tlb_version),
            '  </file>',
            '  <comInterfaceExternalProxyStub name="%s" iid="%s" tlbid="%s" '
            'proxyStubClsid32="%s" baseInterface="%s"/>'
            % (xml_text(iface['name']), guid(iface), guid(lib), PSOA_INTERFACE, IID_IDISPATCH),
            '</assembly>']
    return '\n'.join(out) + '\n'


def write_if_changed(path, text):
    if os.path.exists(path) and open(path, encoding='utf-8').read() == text:
        return
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


def main(argv):
    if not ((len(argv) == 4 and argv[1] == 'idl') or
            (len(argv) in (4, 5) and argv[1] == 'rc') or
            (len(argv) == 8 and argv[1] == 'manifest')):
        sys.stderr.write(__doc__)
        return 2
    source = argv[2]
    out = argv[7] if argv[1] == 'manifest' else argv[3]
    try:
        if argv[1] == 'idl':
            text = generate_idl(*parse_idl(open(source, encoding='utf-8').read()))
        elif argv[1] == 'rc':
            text = generate_rc(*parse_rc(source, argv[4:]))
        else:
            parsed = parse_idl(open(source, encoding='utf-8').read())
            source = argv[3]
            rgs = parse_rgs(strip_comments(open(source, encoding='utf-8').read()))
            source = 'manifest ' + ' '.join(argv[4:7])
            text = generate_manifest(*parsed, rgs, *argv[4:7])
    except (SourceError, KeyError, OSError) as e:
        sys.stderr.write('%s: %s\n' % (source, e))
        return 1
    write_if_changed(out, text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
