#!/usr/bin/env python3
"""Every screen draws its switches, pop-up menus, push buttons and text fields with the
design system's controls (app/design/qml), never with the style's bare ones, which look
like another program beside the cards. Lists each bare Qt Quick Controls `Switch`,
`ComboBox`, `Button`, `TextField` or `BusyIndicator` (plain or through an import qualifier)
outside the design system's own QML folder, and every render-thread animator (`XAnimator`,
`RotationAnimator`, ...) anywhere: the style's spinner and such animators stop only at the
next frame's sync, which a window closed before that frame never reaches, so they keep
waking an unseen application sixty times a second. Exit 1 when there is one.

    design-controls-check.py DIR...
"""
import importlib.util, os, re, sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('plain_text_check', os.path.join(here, 'plain-text-check.py'))
plain = importlib.util.module_from_spec(spec)
spec.loader.exec_module(plain)

BARE = re.compile(r'(?<![\w.])(?:[A-Z]\w*\.)?(Switch|ComboBox|Button|TextField|BusyIndicator)\s*\{')
REPLACEMENT = {'Switch': 'ZelkorSwitch', 'ComboBox': 'ZelkorMenuButton', 'Button': 'ZelkorButton',
               'TextField': 'ZelkorTextField', 'BusyIndicator': 'ZelkorBusyIndicator'}
ANIMATOR = re.compile(r'(?<![\w.])(?:[A-Z]\w*\.)?([A-Z]\w*Animator)\b(?=\s*(?:on\s+\w+\s*)?\{)')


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
        src = open(p, encoding='utf-8').read()
        masked = plain.mask(src)
        found = [(m.start(), f'an animator, {m.group(1)}; use the matching Animation, which stops when hidden')
                 for m in ANIMATOR.finditer(masked)]
        if not in_design_system(p):
            found += [(m.start(), f'a bare {m.group(1)}; use {REPLACEMENT[m.group(1)]}')
                      for m in BARE.finditer(masked)]
        for start, what in sorted(found):
            print(f'{p}:{src.count(chr(10), 0, start) + 1}: {what}')
            bad += 1
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main())
