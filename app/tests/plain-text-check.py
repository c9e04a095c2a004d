#!/usr/bin/env python3
"""Outside text (process, file, app and unit names, paths) reaches the screen only through
plain-text items. Two ways it could be drawn as markup are looked for in the QML:

- a Text or Label that does not state its text format: Qt guesses the format of a text it
  is not told about, so a name such as "<h1>BIG</h1>" would be drawn as markup;
- a control (a Button, MenuItem, CheckBox, Dialog... any type that is not a text item and
  not one of ours that draws its own text) whose own `text` or `title` is anything but
  interface text: a control's label guesses the format too, and "<img src=a.png>" there
  takes the application down. Interface text is a literal, a qsTr() call, or a choice
  between them; anything else goes in a plain Text (a `contentItem`, or a label beside).

    plain-text-check.py DIR...        lists every such place (exit 1)
    plain-text-check.py --fix DIR...  adds textFormat: Text.PlainText to each Text or Label
"""
import re, sys, os

OPEN = re.compile(r'(?<![\w.])(Text|Label)\s*\{')
ANY_OBJECT = re.compile(r'(?<![\w.])([A-Z]\w*(?:\.[A-Z]\w*)*)\s*\{')
INLINE_COMPONENT = re.compile(r'\bcomponent\s+([A-Z]\w*)\s*:\s*([A-Z]\w*(?:\.[A-Z]\w*)*)\s*\{')
# Items that draw their text as plain text once told so (the first rule sees to that), or
# that edit it as plain text.
TEXT_ITEMS = {'Text', 'Label', 'TextInput', 'TextField', 'TextEdit', 'TextArea'}
# Items that only measure text and never draw it.
MEASURES = {'TextMetrics', 'FontMetrics'}
CONTROL_TEXT = ('text', 'title')
TRANSLATED = re.compile(r'\bqsTr(?:Id|anslate)?\s*\(')


def mask(src):
    """`src` with strings and comments blanked (newlines kept), so braces in them do not count."""
    masked = list(src)
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i)
            j = n if j < 0 else j
            for k in range(i, j): masked[k] = ' '
            i = j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if masked[k] != '\n': masked[k] = ' '
            i = j
        elif c in '"\'`':
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == '\\' else 1
            for k in range(i + 1, min(j, n)):
                if masked[k] != '\n': masked[k] = ' '
            i = j + 1
        else:
            i += 1
    return ''.join(masked)


def close_of(m, brace):
    depth, j, n = 0, brace, len(m)
    while j < n:
        if m[j] == '{': depth += 1
        elif m[j] == '}':
            depth -= 1
            if depth == 0: return j
        j += 1
    return n


def direct_text(m, brace, close):
    """The object's own text: everything between its braces outside nested braces."""
    out, depth = [], 0
    for j in range(brace, close):
        ch = m[j]
        if ch == '{': depth += 1
        elif ch == '}': depth -= 1
        elif depth == 1: out.append(ch)
        if depth > 1 or ch in '{}': out.append(' ' if ch != '\n' else '\n')
    return ''.join(out)


def scan_objects(src):
    """Yields (start_of_type, brace_index, close_index, own_text) for each Text/Label object."""
    m = mask(src)
    for match in OPEN.finditer(m):
        brace = match.end() - 1
        close = close_of(m, brace)
        yield match.start(), brace, close, direct_text(m, brace, close)


def missing(src):
    out = []
    for start, brace, close, direct in scan_objects(src):
        if not re.search(r'(^|[\s;])textFormat\s*:', direct):
            out.append((start, brace, close))
    return out


def bindings(src, m, brace, close):
    """(name, value, offset) for each property the object sets itself; a value runs on over
    open brackets and over lines that continue an expression."""
    j, out = brace + 1, []
    depth = 0
    stmt_start = None
    bracket = 0
    while j < close:
        ch = m[j]
        if ch == '{' and bracket == 0:
            depth += 1
        elif ch == '}' and bracket == 0:
            depth -= 1
        elif depth == 0:
            if stmt_start is None and not ch.isspace() and ch != ';':
                stmt_start = j
            if ch in '([': bracket += 1
            elif ch in ')]': bracket -= 1
            end = ch == ';' or (ch == '\n' and bracket == 0 and not continues(m, stmt_start, j))
            if stmt_start is not None and end and bracket == 0:
                statement(src, m, stmt_start, j, out)
                stmt_start = None
        j += 1
    if stmt_start is not None: statement(src, m, stmt_start, close, out)
    return out


def continues(m, start, newline):
    if start is None: return True
    before = m[start:newline].rstrip()
    if before.endswith(('?', ':', '+', '&&', '||', '(', ',', '=', '.', '-', '*', '/')): return True
    nxt = m[newline + 1:newline + 200].lstrip()
    return nxt.startswith(('?', ':', '+', '&&', '||', '.', ')', ']'))


def statement(src, m, start, end, out):
    mm = re.match(r'([\w.]+)\s*:', m[start:end])
    if mm and m[start:start + len(mm.group(0))].strip():
        out.append((mm.group(1), src[start + mm.end():end].strip(), start))


def top_level_split(expr, ops):
    """`expr` cut at operators outside brackets and strings (`expr` is masked)."""
    parts, depth, last, i = [], 0, 0, 0
    while i < len(expr):
        ch = expr[i]
        if ch in '([{': depth += 1
        elif ch in ')]}': depth -= 1
        elif depth == 0:
            for op in ops:
                if expr.startswith(op, i):
                    parts.append((last, i))
                    last = i + len(op)
                    i += len(op) - 1
                    break
        i += 1
    parts.append((last, len(expr)))
    return parts


def interface_text(value):
    """True when every value `value` can take is a literal or a translation call."""
    m = mask(value)
    # A choice: the condition picks, the branches are what is shown.
    q = top_level_split(m, ['?'])
    if len(q) > 1:
        rest = value[q[1][0]:]
        rm = mask(rest)
        branches = top_level_split(rm, [':'])
        if len(branches) < 2: return False
        cut = branches[0][1]
        return interface_text(rest[:cut]) and interface_text(rest[cut + 1:])
    parts = top_level_split(m, ['+', '||'])
    if len(parts) > 1:
        return all(interface_text(value[a:b]) for a, b in parts)
    v = value.strip()
    while v.startswith('(') and v.endswith(')') and close_paren(mask(v), 0) == len(v) - 1:
        v = v[1:-1].strip()
    if re.fullmatch(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'', v, re.S): return True
    mt = TRANSLATED.match(v)
    if mt and close_paren(mask(v), mt.end() - 1) == len(v) - 1: return True
    return False


def close_paren(m, at):
    depth = 0
    for j in range(at, len(m)):
        if m[j] == '(': depth += 1
        elif m[j] == ')':
            depth -= 1
            if depth == 0: return j
    return -1


class Types:
    """What the tree's own QML types do with a `text` or `title` set on them."""

    def __init__(self, files):
        self.roots = {}
        for p, src in files:
            m = mask(src)
            name = os.path.splitext(os.path.basename(p))[0]
            root = ANY_OBJECT.search(m)
            if root and name[:1].isupper():
                self.roots[name] = (src, m, root)
            for ic in INLINE_COMPONENT.finditer(m):
                self.roots[ic.group(1)] = (src, m, ANY_OBJECT.search(m, ic.start(2)))

    def draws_plainly(self, type_name, prop, seen=()):
        """A type of ours takes outside text in `prop` when it declares that property itself
        (its own items show it, and are checked) or replaces the control's content item."""
        if type_name in TEXT_ITEMS: return True
        if type_name not in self.roots or type_name in seen: return False
        src, m, root = self.roots[type_name]
        brace = root.end() - 1
        own = direct_text(m, brace, close_of(m, brace))
        if re.search(r'\bproperty\s+[\w<>.]+\s+' + prop + r'\b', own): return True
        if re.search(r'(^|[\s;])contentItem\s*:', own): return True
        return self.draws_plainly(root.group(1), prop, seen + (type_name,))


def control_text(src, types):
    """(offset, type, property) of each control given text that may come from outside."""
    m = mask(src)
    out = []
    for match in ANY_OBJECT.finditer(m):
        type_name = match.group(1)
        if type_name in TEXT_ITEMS or type_name in MEASURES: continue
        brace = match.end() - 1
        close = close_of(m, brace)
        own = bindings(src, m, brace, close)
        if any(name == 'contentItem' for name, _, _ in own): continue
        for name, value, at in own:
            if name not in CONTROL_TEXT or interface_text(value): continue
            if types.draws_plainly(type_name, name): continue
            out.append((at, type_name, name))
    return out


def qml_files(roots):
    for root in roots:
        if root.endswith('.qml'):
            yield root
            continue
        for dirpath, dirnames, files in os.walk(root):
            # The checker's own fixture is read only when named.
            dirnames[:] = sorted(d for d in dirnames if d != 'plain-text-fixture')
            for f in sorted(files):
                if f.endswith('.qml'): yield os.path.join(dirpath, f)


def main():
    args = sys.argv[1:]
    do_fix = '--fix' in args
    roots = [a for a in args if a != '--fix']
    files = [(p, open(p, encoding='utf-8').read()) for p in qml_files(roots)]
    types = Types(files)
    bad = 0
    for p, src in files:
        found = missing(src)
        if found and do_fix:
            open(p, 'w', encoding='utf-8').write(fix(src))
        else:
            for start, _, _ in found:
                print(f'{p}:{src.count(chr(10), 0, start) + 1}: a Text or Label without textFormat')
                bad += 1
        for at, type_name, name in control_text(src, types):
            print(f'{p}:{src.count(chr(10), 0, at) + 1}: {type_name}.{name} takes text that is not interface text')
            bad += 1
    return 1 if bad else 0


def fix(src):
    for start, brace, close in reversed(missing(src)):
        line_end = src.find('\n', brace)
        if line_end < 0 or close < line_end:
            # One line: put it first inside the braces, after the id if there is one.
            at = brace + 1
            idm = re.match(r'\s*id:\s*\w+\s*;', src[at:])
            if idm: at += idm.end()
            src = src[:at] + ' textFormat: Text.PlainText;' + src[at:]
            continue
        rest = src[brace + 1:line_end].strip()
        # The indentation of the first property line.
        k = line_end + 1
        indent = None
        while k < len(src):
            e = src.find('\n', k)
            e = len(src) if e < 0 else e
            line = src[k:e]
            if line.strip():
                indent = line[:len(line) - len(line.lstrip())]
                break
            k = e + 1
        if indent is None: indent = '    '
        if rest and not rest.startswith('//'):
            # Properties follow the brace on its own line: add it in front of them.
            src = src[:brace + 1] + ' textFormat: Text.PlainText;' + src[brace + 1:]
        else:
            src = src[:line_end + 1] + indent + 'textFormat: Text.PlainText\n' + src[line_end + 1:]
    return src

if __name__ == '__main__':
    sys.exit(main())
