#!/usr/bin/env python3
"""Runs the README's quick start as typed and checks what each command prints.

Usage: readme_quick_start.py SOURCE_DIR BUILD_DIR WORK_DIR

The quick start is the first ```console block after the "## Quick start" heading: lines
starting with "$ " are commands, the lines up to the next command what it prints. The commands
run one after another in one bash, in WORK_DIR, where build/ is BUILD_DIR and examples/ the
tree's own, as on a fresh clone after its first build; the make commands are the build itself
and are skipped.
"""
import os
import re
import shutil
import subprocess
import sys


def quick_start(readme):
    m = re.search(r'^## Quick start\n.*?^```console\n(.*?)^```', readme, re.M | re.S)
    if not m:
        sys.exit('README.md has no ```console block under "## Quick start"')
    steps = []
    for line in m.group(1).splitlines():
        if line.startswith('$ '):
            steps.append([line[2:], []])
        elif steps:
            steps[-1][1].append(line)
        else:
            sys.exit('README.md quick start: output before the first command: ' + line)
    return steps


def main():
    source, build, work = sys.argv[1:4]
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        steps = quick_start(f.read())
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(os.path.abspath(build), os.path.join(work, 'build'))
    os.symlink(os.path.join(os.path.abspath(source), 'examples'), os.path.join(work, 'examples'))
    failures = 0
    marker = '--- wexlcalc quick start step ---'
    script = []
    for command, _ in steps:
        if re.match(r'make\b', command):
            continue
        script.append("printf '%%s\\n' '%s'" % marker)
        script.append(command + ' 2>&1 || echo "exit status $?"')
    env = dict(os.environ, PATH=os.environ.get('PATH', '/usr/bin:/bin'))
    env.pop('LD_LIBRARY_PATH', None)
    out = subprocess.run(['bash', '-c', '\n'.join(script)], cwd=work, env=env,
                         capture_output=True, text=True).stdout
    outputs = out.split(marker + '\n')[1:]
    ran = [s for s in steps if not re.match(r'make\b', s[0])]
    if len(outputs) != len(ran):
        print('the quick start stopped early:\n' + out)
        return 1
    for (command, want), got in zip(ran, outputs):
        want_text = ''.join(line + '\n' for line in want)
        if got != want_text:
            failures += 1
            print('$ %s\n  printed:\n%s  the README shows:\n%s' % (command, got, want_text))
    print('%d of %d quick start commands as the README shows' % (len(ran) - failures, len(ran)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
