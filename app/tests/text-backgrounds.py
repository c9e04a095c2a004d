#!/usr/bin/env python3
"""Which text colour is drawn on which background, read from the screens' QML.

Every `color:` given in a text (Text, Label, a text field...) from a palette role or a
DesignStyle text colour is paired with the background it sits on: the colour of the nearest
enclosing element that fills itself (a Rectangle's `color`, a control's `background`), or
"window" where nothing in its file fills under it (a screen draws on the window, a card's
content on the card's tint of it, which the palette test also checks).

A text is measured as drawn: the `opacity` of the text and of every element around it in
its file multiply into its colour, which the pair then names as
`DesignStyle.withOpacity(<colour>, <opacity>)`. An opacity that only hides or shows
(`shown ? 1 : 0`) draws the text at full strength or not at all; one that fades a disabled
control (`enabled ? 1 : 0.5`) is left out, as WCAG leaves disabled controls out. An opacity
the check cannot read as a number fails, so no faded text escapes the measure.

Usage: text-backgrounds.py <app folder> [<known pairs file>]
Prints every pair as "<text colour><TAB><background>". With the file of known pairs (the one
the palette test measures; a third column there gives what a background naming a screen's own
items is measured as) it fails on a pair the file lacks, so a text put on a new background
is measured before it ships."""
import os
import re
import sys

TEXT_COLOURS = re.compile(r"\b(palette\.(placeholderText|windowText|text|buttonText|toolTipText|brightText|link)"
                          r"|DesignStyle\.(primary|secondary|tertiary|dimmed))\b(?!\s*[.(])")
COLOUR = re.compile(r"^\s*color\s*:\s*(.+?)\s*$")


def text_like(kind):
    return kind is not None and re.search(r"(Text|Label|TextField|TextArea|TextEdit)$", kind) is not None


def statements(text):
    """The file as a stream of ("open", head), ("close", None) and ("say", statement), with
    comments dropped and an expression continued over lines joined into one statement."""
    out, buffer, i, quote = [], "", 0, None
    joined = re.sub(r"(\?|:|\(|,|\|\||&&)[ \t]*\n\s*", r"\1 ", text)
    joined = re.sub(r"\n\s*(?=\?|:(?!\s*\w+\s*\{)|\|\||&&)", " ", joined)
    while i < len(joined):
        c = joined[i]
        if quote:
            buffer += c
            if c == "\\":
                buffer += joined[i + 1:i + 2]
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            buffer += c
        elif joined.startswith("//", i):
            end = joined.find("\n", i)
            i = len(joined) if end < 0 else end
            continue
        elif joined.startswith("/*", i):
            end = joined.find("*/", i)
            i = len(joined) if end < 0 else end + 2
            continue
        elif c == "{":
            out.append(("open", buffer.strip()))
            buffer = ""
        elif c == "}":
            if buffer.strip():
                out.append(("say", buffer.strip()))
            out.append(("close", None))
            buffer = ""
        elif c in ";\n":
            if buffer.strip():
                out.append(("say", buffer.strip()))
            buffer = ""
        else:
            buffer += c
        i += 1
    return out


NUMBER = r"\s*(\d+(?:\.\d*)?|\.\d+)\s*"
CHOICE = re.compile(r"^(.+?)\?" + NUMBER + ":" + NUMBER + "$")


def opacity_of(expression):
    """The opacity an `opacity:` expression draws a text at, or None when it cannot be read."""
    expression = expression.strip()
    if re.fullmatch(NUMBER, expression):
        return float(expression)
    choice = CHOICE.match(expression)
    if not choice:
        return None
    condition, values = choice.group(1), [float(choice.group(2)), float(choice.group(3))]
    if "enabled" in condition:
        return max(values)
    shown = [v for v in values if v > 0]
    return min(shown) if shown else 0.0


def faded_by(blocks, path, faults):
    """The product of the opacities of the blocks, an unreadable one named as a fault."""
    product = 1.0
    for block in blocks:
        for expression in block[3]:
            value = opacity_of(expression)
            if value is None:
                faults.append(f"{path}: a text drawn at opacity \"{expression}\", which the palette test "
                              f"cannot compose; give the text a palette colour that reads as drawn")
                continue
            product *= value
    return product


def composed(text_colour, product):
    """The text colour as drawn at the product of the opacities around it."""
    if product >= 1.0 or product <= 0.0:
        return text_colour
    return f"DesignStyle.withOpacity({text_colour}, {round(product, 3):g})"


def fill_around(stack):
    for outer in reversed(stack):
        if outer[1]:
            return outer[1]
    return None


def read_file(path, components):
    """The texts of a file and the uses in it of the app's own components (a type named
    after one of its QML files): for a text, its colour, the fill under it in the file (None
    where nothing fills) and its blocks; whether the file is a glyph (a text item the
    accessibility tree ignores, an icon whose colour each use picks: a picture, not a text);
    for a use, the component, the fill around it and
    the blocks from the file's root to the use, the use's own included."""
    texts, uses, glyph = [], [], False
    # Each open block: [type (None for script and grouped properties), its fill, role, opacities].
    stack = []
    with open(path, encoding="utf-8") as source:
        events = statements(source.read())
    for kind, value in events:
        if kind == "open":
            head = re.search(r"(?:^|[\s:])(?:([a-zA-Z_][\w.]*)\s*:\s*)?([A-Z][\w.]*)$", value)
            if head and not value.startswith(("function", "if", "for", "else", "on")) or (head and ":" in value):
                stack.append([head.group(2), None, head.group(1), []])
                if head.group(2) in components:
                    uses.append((head.group(2), fill_around(stack[:-1]), list(stack)))
            else:
                stack.append([None, None, None, []])
        elif kind == "close":
            if stack:
                closed = stack.pop()
                if closed[2] == "background" and stack and closed[1]:
                    stack[-1][1] = closed[1]
        else:
            if len(stack) == 1 and text_like(stack[0][0]) and re.fullmatch(r"Accessible\.ignored\s*:\s*true", value):
                glyph = True
            fade = re.match(r"^\s*opacity\s*:\s*(.+?)\s*$", value)
            if fade and stack and stack[-1][0] is not None:
                stack[-1][3].append(" ".join(fade.group(1).split()))
                continue
            colour = COLOUR.match(value)
            if not colour or not stack or stack[-1][0] is None:
                continue
            expression = " ".join(colour.group(1).split())
            block = stack[-1]
            if text_like(block[0]):
                for role in TEXT_COLOURS.finditer(expression):
                    texts.append((role.group(0), fill_around(stack[:-1]), list(stack)))
            elif (block[0] == "Rectangle" or block[2] == "background") and \
                    expression not in ('"transparent"', "'transparent'"):
                block[1] = expression
    return texts, uses, glyph


def pairs_in(path, faults=None):
    """The pairs of one file read on its own, as if nothing used it from outside."""
    faults = [] if faults is None else faults
    texts, _, _ = read_file(path, set())
    return {(composed(colour, faded_by(blocks, path, faults)), fill or "window") for colour, fill, blocks in texts}


def scan(app, faults=None):
    """Every pair of the screens. A component's texts are drawn wherever the component is
    used, so each one is measured on its own (a file loaded as a screen draws on the window)
    and, besides, through every use in another file: the opacity of the use and of the
    elements around it there multiplies into the text's, and where the component fills
    nothing under the text, the fill around the use is its background. Uses of uses are
    followed to the file at the top. A glyph is not followed: it is a picture, and its
    uses give it their own colours."""
    faults = [] if faults is None else faults
    paths = {}
    for root, dirs, files in os.walk(app):
        dirs[:] = [d for d in dirs if d != "tests"]
        for name in files:
            if name.endswith(".qml"):
                paths.setdefault(name[:-4], []).append(os.path.join(root, name))
    components = set(paths)
    read = {path: read_file(path, components) for group in paths.values() for path in group}
    users = {}
    glyphs = {os.path.basename(path)[:-4] for path, (_, _, glyph) in read.items() if glyph}
    for path, (_, uses, _) in read.items():
        for component, fill, blocks in uses:
            users.setdefault(component, []).append((path, fill, blocks))

    contexts = {}

    def contexts_of(component, seen):
        """(opacity, fill or None) each use of the component draws it at, (1, None) first."""
        if component in contexts:
            return contexts[component]
        found = {(1.0, None)}
        if component in glyphs:
            return found
        for path, fill, blocks in users.get(component, []):
            outer = os.path.basename(path)[:-4]
            local = faded_by(blocks, path, faults)
            around = contexts_of(outer, seen | {component}) if outer not in seen | {component} else {(1.0, None)}
            for factor, background in around:
                found.add((round(local * factor, 3), fill or background))
        contexts[component] = found
        return found

    found = set()
    for path, (texts, _, _) in read.items():
        around = contexts_of(os.path.basename(path)[:-4], frozenset())
        for colour, fill, blocks in texts:
            local = faded_by(blocks, path, faults)
            for factor, background in around:
                found.add((composed(colour, local * factor), fill or background or "window"))
    return found


def main():
    app = sys.argv[1]
    faults = []
    found = scan(app, faults)
    for fault in sorted(set(faults)):
        print(fault)
    if len(sys.argv) < 3:
        for text, background in sorted(found):
            print(f"{text}\t{background}")
        return 1 if faults else 0
    with open(sys.argv[2], encoding="utf-8") as known_file:
        known = {tuple(line.split("\t")[:2]) for line in known_file.read().splitlines()
                 if line and not line.startswith("#")}
    new = sorted(found - known)
    for text, background in new:
        print(f"{text} on {background}: a text colour on a background the palette test does not measure; "
              f"add the line to {sys.argv[2]}")
    return 1 if new or faults else 0


if __name__ == "__main__":
    sys.exit(main())
