#!/usr/bin/env python3
"""Every screen draws its switches, pop-up menus, push buttons and text fields with the
design system's controls (app/design/qml), never with the style's bare ones, which look
like another program beside the cards. Lists each bare Qt Quick Controls `Switch`,
`ComboBox`, `Button` or `TextField` (plain or through an import qualifier) outside the
design system's own QML folder; exit 1 when there is one.

    design-controls-check.py DIR...
"""
import importlib.util, os, re, sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('plain_text_check', os.path.join(here, 'plain-text-check.py'))
plain = importlib.util.module_from_spec(spec)
spec.loader.exec_module(plain)

BARE = re.compile(r'(?<![\w.])(?:[A-Z]\w*\.)?(Switch|ComboBox|Button|TextField)\s*\{')
REPLACEMENT = {'Switch': 'ZelkorSwitch', 'ComboBox': 'ZelkorMenuButton', 'Button': 'ZelkorButton',
               'TextField': 'ZelkorTextField'}


def in_design_system(path):
    parts = os.path.normpath(path).split(os.sep)
    return any(parts[i:i + 2] == ['design', 'qml'] for i in range(len(parts) - 1))


def qml_files(roots):
    for root in roots:
        for dirpath, dirnames, files in os.walk(root):
            # Checker fixtures hold bare controls on purpose; they are read only when named.
            dirnames[:] = sorted(d for d in dirnames if not d.endswith('-fixture'))
            for f in sorted(files):
                if f.endswith('.qml'): yield os.path.join(dirpath, f)


def main():
    bad = 0
    for p in qml_files(sys.argv[1:]):
        if in_design_system(p): continue
        src = open(p, encoding='utf-8').read()
        for match in BARE.finditer(plain.mask(src)):
            line = src.count('\n', 0, match.start()) + 1
            kind = match.group(1)
            print(f'{p}:{line}: a bare {kind}; use {REPLACEMENT[kind]}')
            bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
