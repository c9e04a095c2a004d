#!/usr/bin/env python3
"""Every Text and Label of the application's QML states its text format. Qt guesses the
format of a text it is not told about, so a process, file or device name that looks like
markup ("<h1>BIG</h1>") would be drawn as markup; names from outside are shown as written.

    plain-text-check.py DIR...        lists every Text or Label without textFormat (exit 1)
    plain-text-check.py --fix DIR...  adds textFormat: Text.PlainText to each of them
"""
import re, sys, os

OPEN = re.compile(r'(?<![\w.])(Text|Label)\s*\{')

def scan_objects(src):
    """Yields (start_of_type, brace_index, close_index, depth_props_text) for each Text/Label object."""
    # Mask strings and comments so braces in them do not count.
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
    m = ''.join(masked)
    for match in OPEN.finditer(m):
        brace = match.end() - 1
        depth, j = 0, brace
        direct = []
        while j < n:
            ch = m[j]
            if ch == '{': depth += 1
            elif ch == '}':
                depth -= 1
                if depth == 0: break
            elif depth == 1: direct.append(ch)
            if depth == 1 and ch != '{': pass
            j += 1
        yield match.start(), brace, j, ''.join(direct)

def missing(src):
    out = []
    for start, brace, close, direct in scan_objects(src):
        if not re.search(r'(^|[\s;])textFormat\s*:', direct):
            out.append((start, brace, close))
    return out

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

def main():
    args = sys.argv[1:]
    do_fix = '--fix' in args
    roots = [a for a in args if a != '--fix']
    bad = 0
    for root in roots:
        for dirpath, dirnames, files in os.walk(root):
            # The checker's own fixture is read only when named.
            dirnames[:] = sorted(d for d in dirnames if d != 'plain-text-fixture')
            for f in sorted(files):
                if not f.endswith('.qml'): continue
                p = os.path.join(dirpath, f)
                src = open(p, encoding='utf-8').read()
                found = missing(src)
                if not found: continue
                if do_fix:
                    open(p, 'w', encoding='utf-8').write(fix(src))
                else:
                    for start, _, _ in found:
                        line = src.count('\n', 0, start) + 1
                        print(f'{p}:{line}: a Text or Label without textFormat')
                        bad += 1
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main())
