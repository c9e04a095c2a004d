#!/usr/bin/env python3
"""Every interface text of the application has its translation in every catalogue (in the
Chinese one, every text written in English).

Refreshes a copy of each app/translations/*.ts from the QML and C++ as it is now
(scripts/translations) and fails on a message without a finished translation, or with
Chinese left in an English one. lupdate's extraction alone can be fooled: a text marked
for translation but handed through a wrapper it does not know (a local lambda named tr
around QT_TRANSLATE_NOOP) is read by nobody and shows untranslated. So the sources are
read here as well, and every literal they mark (QT_TRANSLATE_NOOP, QT_TR_NOOP, qsTr,
qsTranslate, tr, translate, the run-time sentence marker, the catalogue script's wrapper
names) must be a message of every refreshed catalogue, under the context the call names.
The run-time catalogue knows a text by its source alone, so one source must mean one thing
in every context: never a count text in one and a plain text in another, never two
translations.
Usage: translations-check.py <repository root> [<tree>]  (the tree defaults to the root;
a small tree with app/ and app/translations/ shows that the check sees what it must)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The language picker names each language in its own script, whatever the interface's.
OWN_NAMES = {"简体中文", "繁體中文", "日本語", "한국어"}
CHINESE = re.compile("[\u2e80-\u2fdf\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]")

# Calls whose literal arguments are interface texts, with the position of the text among
# the call's leading literals (the context comes first where there is one).
MARKERS = {
    "QT_TRANSLATE_NOOP": 1, "QT_TRANSLATE_NOOP3": 1, "QT_TRANSLATE_N_NOOP": 1, "QT_TRANSLATE_N_NOOP3": 1,
    "QT_TR_NOOP": 0, "QT_TR_N_NOOP": 0, "qsTr": 0, "qsTranslate": 1, "tr": 0, "translate": 1,
    # scripts/translations reads these file-local wrappers as tr.
    "text": 0, "uiText": 0, "localized": 0, "ht": 0, "translated": 0,
}
# In Kit and platform files only the run-time sentence marker names interface texts.
RUN_TIME_MARKER = "marked"

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", "'": "'", '"': '"', "0": "\0", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v", "?": "?"}


def plural_forms(language):
    """How many forms a count text takes: Chinese, Japanese and Korean one, English two."""
    return 1 if language.startswith(("zh", "ja", "ko")) else 2


def tokens(source):
    """Identifiers, string literals and single punctuation characters of C++ or QML, with
    their line numbers; comments dropped. A string token is ("str", text, line)."""
    i, line, n = 0, 1, len(source)
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif source.startswith("//", i):
            end = source.find("\n", i)
            i = n if end < 0 else end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
        elif c in "\"'`":
            start_line, quote, text = line, c, []
            i += 1
            while i < n and source[i] != quote:
                if source[i] == "\\" and i + 1 < n:
                    nxt = source[i + 1]
                    if nxt == "x":
                        digits = re.match(r"[0-9a-fA-F]+", source[i + 2:])
                        text.append(chr(int(digits.group(0), 16)) if digits else "x")
                        i += 2 + (len(digits.group(0)) if digits else 0)
                        continue
                    if nxt == "u" and re.match(r"[0-9a-fA-F]{4}", source[i + 2:i + 6]):
                        text.append(chr(int(source[i + 2:i + 6], 16)))
                        i += 6
                        continue
                    if nxt == "\n":
                        line += 1
                    text.append(ESCAPES.get(nxt, nxt))
                    i += 2
                    continue
                if source[i] == "\n":
                    line += 1
                text.append(source[i])
                i += 1
            i += 1
            yield ("str", "".join(text), start_line)
        elif c == "R" and source.startswith('R"', i):
            match = re.match(r'R"([^(\s]*)\(', source[i:])
            if not match:
                yield ("punct", c, line)
                i += 1
                continue
            close = ")" + match.group(1) + '"'
            end = source.find(close, i + match.end())
            end = n if end < 0 else end
            text = source[i + match.end():end]
            yield ("str", text, line)
            line += text.count("\n")
            i = end + len(close)
        elif c.isalnum() or c == "_":
            match = re.match(r"[A-Za-z0-9_]+", source[i:])
            word = match.group(0)
            i += len(word)
            # Encoding prefixes of a literal (u8"...", L"...") belong to the literal.
            if word in ("u8", "u", "U", "L") and i < n and source[i] == '"':
                continue
            yield ("word", word, line)
        else:
            yield ("punct", c, line)
            i += 1


def marked_literals(path, markers):
    """(text, line, context) of every literal that `path` passes to one of `markers`; the
    context is None where the call leaves it to its class (tr, the wrappers)."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        toks = list(tokens(handle.read()))
    found = []
    for k, (kind, value, line) in enumerate(toks):
        if kind != "word" or value not in markers or k + 1 >= len(toks) or toks[k + 1][1] != "(":
            continue
        if k > 0 and toks[k - 1][0] == "punct" and toks[k - 1][1] in ".>" and value not in ("translate", "tr"):
            continue  # a member of something else (item.text(...)), not the wrapper
        # The call's leading literal arguments, adjacent literals joined (C++ "a" "b" and
        # QML "a" + "b").
        args, current, j = [], None, k + 2
        while j < len(toks):
            kind_j, value_j, _ = toks[j]
            if kind_j == "str":
                current = (current or "") + value_j
            elif kind_j == "punct" and value_j == "+" and current is not None and toks[j + 1][0] == "str":
                pass
            elif kind_j == "punct" and value_j in ",)" and current is not None:
                args.append(current)
                current = None
                if value_j == ")":
                    break
            else:
                break
            j += 1
        position = markers[value]
        if len(args) > position:
            # The context the call names; a QML qsTr's is its file's name.
            context = args[0] if position == 1 else None
            if value == "qsTr" and path.endswith(".qml"):
                context = os.path.splitext(os.path.basename(path))[0]
            found.append((args[position], line, context))
    return found


def source_files(tree):
    """The files scripts/translations reads, each with the markers that name texts in it."""
    app = os.path.join(tree, "app")
    files = []
    for entry in sorted(os.listdir(app)):
        full = os.path.join(app, entry)
        if entry in ("tests", "translations", "packaging"):
            continue
        if os.path.isdir(full):
            for folder, _, names in os.walk(full):
                files += [os.path.join(folder, name) for name in sorted(names) if name.endswith((".cpp", ".hpp", ".qml"))]
        elif entry.endswith(".cpp"):
            files.append(full)
    listed = [(path, MARKERS) for path in files]
    for entry in sorted(os.listdir(tree)):
        if not (entry.endswith("-kit") or entry == "platform") or not os.path.isdir(os.path.join(tree, entry)):
            continue
        for folder, _, names in os.walk(os.path.join(tree, entry)):
            if "/tests" in folder[len(tree):]:
                continue
            for name in sorted(names):
                if name.endswith((".cpp", ".hpp")):
                    listed.append((os.path.join(folder, name), {RUN_TIME_MARKER: 0}))
    return listed


def main(root, tree):
    folder = os.path.join(tree, "app", "translations")
    problems = []
    literals = []
    for path, markers in source_files(tree):
        for text, line, context in marked_literals(path, markers):
            literals.append((text, context, f"{os.path.relpath(path, tree)}:{line}"))
    with tempfile.TemporaryDirectory() as scratch:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".ts"):
                continue
            copy = os.path.join(scratch, name)
            shutil.copy(os.path.join(folder, name), copy)
            subprocess.run([os.path.join(root, "scripts", "translations"), copy], check=True,
                           env=dict(os.environ, ZELKOR_TRANSLATIONS_TREE=tree),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            catalogue = ET.parse(copy).getroot()
            language = catalogue.get("language", "")
            latin = not language.startswith(("zh", "ja", "ko"))
            sources = set()
            keys = set()
            # The run-time catalogue knows a text by its source alone, whatever the context
            # asking: what one source is in each context must agree, a count text in one
            # and a plain one in another, or two translations, cannot both show.
            uses = {}
            for context in catalogue.iter("context"):
                context_name = context.findtext("name")
                for message in context.iter("message"):
                    source = message.findtext("source")
                    translation = message.find("translation")
                    if translation is not None and translation.get("type") in ("obsolete", "vanished"):
                        continue
                    sources.add(source)
                    keys.add((context_name, source))
                    # The Chinese catalogue translates only the texts written in English; a
                    # Chinese source is its own text there.
                    if language.startswith("zh") and CHINESE.search(source):
                        continue
                    forms = tuple(form.text or "" for form in translation.iter("numerusform"))
                    use = (message.get("numerus") == "yes", forms or (translation.text or ""))
                    first = uses.setdefault(source, (context_name, use))
                    if first[1][0] != use[0]:
                        counted, plain = (first[0], context_name) if first[1][0] else (context_name, first[0])
                        problems.append(f"{name}: a count text in {counted} and a plain one in {plain}: {source}")
                    elif first[1][1] != use[1] and translation.get("type") != "unfinished" and first[1][1]:
                        problems.append(f"{name}: translated one way in {first[0]} and another in {context_name}: "
                                        f"{source}")
                    forms = list(translation.iter("numerusform"))
                    texts = [form.text or "" for form in forms] or [translation.text or ""]
                    if message.get("numerus") == "yes" and len(forms) != plural_forms(language):
                        problems.append(f"{name}: {len(forms)} plural form(s), not {plural_forms(language)}: {source}")
                    elif translation.get("type") == "unfinished" or not all(texts):
                        problems.append(f"{name}: not translated: {source}")
                    elif latin and source not in OWN_NAMES and any(CHINESE.search(text) for text in texts):
                        problems.append(f"{name}: Chinese left in the translation of: {source}")
            reported = set()
            for text, context, where in literals:
                known = (context, text) in keys if context is not None else text in sources
                if known or (context, text) in reported:
                    continue
                reported.add((context, text))
                problems.append(f"{name}: marked in {where} but no message of the catalogue: {text}"
                                + (f" (in {context})" if context is not None and text in sources else ""))
    for problem in problems:
        print(problem)
    print(f"{len(problems)} untranslated interface text(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else sys.argv[1])))
