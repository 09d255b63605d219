#!/usr/bin/env python3
"""The assembly manifests that server/generate.py writes for the Windows package, read back as
XML and compared with the IDL and the registry script read here on their own: the identity
(name from the DLL, version in four parts, architecture), the class with the registered
ProgIDs and no threading model (the registry script writes none), the type library and the
interface. Arguments that would make a manifest Windows refuses are refused, and a threading
model in the registry script reaches the manifest. Usage: windows_manifest.py SOURCE_DIR"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

source = sys.argv[1]
generate = os.path.join(source, "server", "generate.py")
idl = os.path.join(source, "server", "WexlCalc.idl")
rgs = os.path.join(source, "server", "WexlCalc.rgs")
ns = "{urn:schemas-microsoft-com:asm.v1}"
failures = []


def expect(what, got, want):
    if got != want:
        failures.append("%s: %r, expected %r" % (what, got, want))


def uuid_before(keyword):
    text = open(idl, encoding="utf-8").read()
    m = re.search(r"uuid\(([0-9A-Fa-f-]{36})\)[^\[]*?\]\s*%s\b" % keyword, text, re.S)
    return "{%s}" % m.group(1).upper()


def manifest(args, rgs_path=rgs):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "WexlCalc.manifest")
        run = subprocess.run([sys.executable, generate, "manifest", idl, rgs_path] + args + [out],
                             capture_output=True, text=True)
        return run.returncode, (open(out, encoding="utf-8").read()
                                if run.returncode == 0 else run.stderr)


libid, clsid, iid = uuid_before("library"), uuid_before("coclass"), uuid_before("interface")
progids = re.findall(r"ProgID\s*=\s*s\s*'([^']+)'", open(rgs, encoding="utf-8").read())

for arch in ("x86", "amd64"):
    status, text = manifest(["WexlCalc.dll", arch, "1.2.3.0"])
    expect(arch + ": status", status, 0)
    if status != 0:
        continue
    root = ET.fromstring(text)
    ident = root.find(ns + "assemblyIdentity")
    expect(arch + ": identity", dict(ident.attrib),
           {"type": "win32", "name": "WexlCalc", "version": "1.2.3.0",
            "processorArchitecture": arch})
    file = root.find(ns + "file")
    expect(arch + ": file", file.get("name"), "WexlCalc.dll")
    cls = file.find(ns + "comClass")
    expect(arch + ": class", (cls.get("clsid"), cls.get("tlbid"), cls.get("threadingModel")),
           (clsid, libid, None))
    expect(arch + ": ProgIDs", [cls.get("progid")] + [p.text for p in cls.findall(ns + "progid")],
           progids)
    tlb = file.find(ns + "typelib")
    expect(arch + ": type library", (tlb.get("tlbid"), tlb.get("version")), (libid, "1.0"))
    itf = root.find(ns + "comInterfaceExternalProxyStub")
    expect(arch + ": interface", (itf.get("iid"), itf.get("name"), itf.get("tlbid")),
           (iid, "IWexlUtlCalc", libid))

for args in (["WexlCalc.dll", "arm64", "1.0.0.0"], ["WexlCalc.dll", "x86", "1.0.0"],
             ["WexlCalc.dll", "x86", "1.0.0.65536"], ["WexlCalc.dll", "x86", "1.0.0.x"]):
    expect("refused: " + " ".join(args), manifest(args)[0], 1)

with tempfile.TemporaryDirectory() as scratch:
    threaded = os.path.join(scratch, "threaded.rgs")
    with open(threaded, "w", encoding="utf-8") as f:
        f.write(open(rgs, encoding="utf-8").read().replace(
            "InprocServer32 = s '%MODULE%'",
            "InprocServer32 = s '%MODULE%'\n{\nval ThreadingModel = s 'Apartment'\n}"))
    status, text = manifest(["My & Calc.dll", "x86", "1.0.0.0"], threaded)
    expect("threaded: status", status, 0)
    if status == 0:
        root = ET.fromstring(text)
        expect("threaded: model", root.find(ns + "file/" + ns + "comClass").get("threadingModel"),
               "Apartment")
        expect("threaded: escaped names", root.find(ns + "assemblyIdentity").get("name"), "My & Calc")
    # The registrar reads a value name quoted or not, in any case: so does the manifest's
    # generator. A threading model it cannot place fails rather than go missing.
    plain = open(rgs, encoding="utf-8").read()
    for block, want in (("{\nval 'ThreadingModel' = s 'Both'\n}", "Both"),
                        ("{\nVAL threadingmodel = s 'Free'\n}", "Free"),
                        ("{\nval ThreadingModel = s 'Apartment'\nSub { }\n}", 1),
                        ("{\nThreadingModel = s 'Apartment'\n}", 1)):
        with open(threaded, "w", encoding="utf-8") as f:
            f.write(plain.replace("InprocServer32 = s '%MODULE%'",
                                  "InprocServer32 = s '%MODULE%'\n" + block))
        status, text = manifest(["WexlCalc.dll", "x86", "1.0.0.0"], threaded)
        if want == 1:
            expect("refused: " + block, status, 1)
        elif status != 0:
            expect("status: " + block, status, 0)
        else:
            expect(block, ET.fromstring(text).find(ns + "file/" + ns + "comClass")
                   .get("threadingModel"), want)

for line in failures:
    print("FAIL " + line)
print("windows manifests: %d failures" % len(failures))
sys.exit(1 if failures else 0)
