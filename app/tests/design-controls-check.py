#!/usr/bin/env python3
"""Every screen draws its switches, pop-up menus, push buttons and text fields with the
design system's controls (app/design/qml), never with the style's bare ones, which look
like another program beside the cards. Lists each bare Qt Quick Controls control of a
role the design system draws (`Switch`, `ComboBox`, `Button`, `TextField`, `BusyIndicator`,
`ToolButton`, `CheckBox`, `RadioButton`, `Menu`, `MenuItem`, `MenuSeparator`, `ProgressBar`,
`ItemDelegate`, `Dialog`, `ScrollBar`, `ScrollIndicator`, `ScrollView`, whose own bars are the
style's, and the Qt Quick Dialogs `FileDialog` and `FolderDialog`, which the desktop's chooser
or the design system's save sheet stand in for; plain or through an import qualifier) outside the design system's
own QML folder, and every render-thread animator (`XAnimator`,
`RotationAnimator`, ...) anywhere: the style's spinner and such animators stop only at the
next frame's sync, which a window closed before that frame never reaches, so they keep
waking an unseen application sixty times a second; and every design-system text field
given a background of its own, which takes its keyboard focus ring away (a button's
background of its own must hold a FocusRing). Two keyboard
rules too: a file whose right-click opens a menu opens as many by the Menu key
(`popupAt`, `openForKey`, `openForRowKey`; ZelkorMenuRow does both), and a modal Popup of
a screen gives its first control the focus when it opens (`focusFirstWithin`) and keeps Tab
inside (`moveFocusWithin`). Exit 1 when there is one.

    design-controls-check.py DIR...
"""
import importlib.util, os, re, sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('plain_text_check', os.path.join(here, 'plain-text-check.py'))
plain = importlib.util.module_from_spec(spec)
spec.loader.exec_module(plain)

REPLACEMENT = {'Switch': 'ZelkorSwitch', 'ComboBox': 'ZelkorMenuButton', 'Button': 'ZelkorButton',
               'TextField': 'ZelkorTextField', 'BusyIndicator': 'ZelkorBusyIndicator',
               'ToolButton': 'ZelkorToolButton', 'CheckBox': 'ZelkorCheckBox', 'RadioButton': 'ZelkorRadioButton',
               'Menu': 'ZelkorMenu', 'MenuItem': 'ZelkorMenuItem', 'MenuSeparator': 'ZelkorMenuSeparator',
               'ProgressBar': 'ZelkorProgressBar', 'ItemDelegate': 'ZelkorListRow', 'Dialog': 'ConfirmPopup',
               'ScrollBar': 'ZelkorScrollBar', 'ScrollIndicator': 'ZelkorScrollBar', 'ScrollView': 'ZelkorScrollView',
               'FileDialog': 'SaveChooser', 'FolderDialog': 'SaveChooser'}
BARE = re.compile(r'(?<![\w.])(?:[A-Z]\w*\.)?(' + '|'.join(sorted(REPLACEMENT, key=len, reverse=True)) + r')\s*\{')
FIELD = re.compile(r'(?<![\w.])ZelkorTextField\s*\{')
OWN_BACKGROUND = re.compile(r'(?<![\w.])background\s*:')
RIGHT_CLICK = re.compile(r'\bQt\.RightButton\b')
KEY_OPENING = re.compile(r'\.(?:popupAt|openForKey|openForRowKey)\s*\(')
POPUP = re.compile(r'(?<![\w.])Popup\s*\{')
MODAL = re.compile(r'(?<![\w.])modal\s*:\s*true\b')
ANIMATOR = re.compile(r'(?<![\w.])(?:[A-Z]\w*\.)?([A-Z]\w*Animator)\b(?=\s*(?:on\s+\w+\s*)?\{)')


def own_backgrounds(masked, opener):
    """The `background:` bindings given directly to each control that `opener` finds."""
    for m in opener.finditer(masked):
        depth, i = 1, m.end()
        while i < len(masked) and depth:
            c = masked[i]
            if c in '{[(': depth += 1
            elif c in '}])': depth -= 1
            elif depth == 1 and OWN_BACKGROUND.match(masked, i) and not masked[i - 1].isalnum() and masked[i - 1] != '.':
                yield i
            i += 1


def replaced_backgrounds(masked):
    """Where a ZelkorTextField is given a background of its own: its focus ring lives in
    the design system's background, so a field without it never shows the keyboard focus
    (a search field is `search: true`, not a bare field in a box)."""
    return own_backgrounds(masked, FIELD)


def block(masked, m):
    """The text of the `{...}` block that `m` opens, its own braces included."""
    depth, i = 1, m.end()
    while i < len(masked) and depth:
        if masked[i] == '{': depth += 1
        elif masked[i] == '}': depth -= 1
        i += 1
    return masked[m.end() - 1:i]


def unfocused_dialogs(masked):
    """Where a modal Popup neither takes the keyboard for its first control when it opens
    nor keeps Tab to itself: the screen behind would go on taking the keys."""
    for m in POPUP.finditer(masked):
        body = block(masked, m)
        if MODAL.search(body) and not ('focusFirstWithin' in body and 'moveFocusWithin' in body):
            yield m.start()


BACKGROUND_BLOCK = re.compile(r'background\s*:\s*[A-Z][\w.]*\s*\{')
BUTTON = re.compile(r'(?<![\w.])(?:ZelkorButton|ZelkorToolButton|PlainButton|DestructiveButton)\s*\{')


def ringless_backgrounds(masked):
    """Where a design-system button is given a background of its own without a FocusRing
    in it: the ring lives in the background it replaced."""
    for at in own_backgrounds(masked, BUTTON):
        given = BACKGROUND_BLOCK.match(masked, at)
        if not given or 'FocusRing' not in block(masked, given):
            yield at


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
            found += [(at, 'a ZelkorTextField with a background of its own, which drops its focus ring')
                      for at in replaced_backgrounds(masked)]
            found += [(at, 'a design-system button with a background of its own and no FocusRing in it')
                      for at in ringless_backgrounds(masked)]
            found += [(at, 'a modal Popup that leaves the keyboard behind it; focusFirstWithin when opened, moveFocusWithin on Tab')
                      for at in unfocused_dialogs(masked)]
        clicks = list(RIGHT_CLICK.finditer(masked))
        if len(clicks) > len(KEY_OPENING.findall(masked)):
            found += [(clicks[0].start(), 'a right-click menu the Menu key does not open; ZelkorMenu.openForKey or ZelkorMenuRow')]
        for start, what in sorted(found):
            print(f'{p}:{src.count(chr(10), 0, start) + 1}: {what}')
            bad += 1
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main())
