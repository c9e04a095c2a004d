#!/usr/bin/env python3
"""Every interface text of the application has its translation in every catalogue (in the
Chinese one, every text written in English).

Refreshes a copy of each app/translations/*.ts from the QML and C++ as it is now
(scripts/translations) and fails on a message without a finished translation, or with
Chinese left in an English one. Usage: translations-check.py <repository root>"""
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


def main(root):
    folder = os.path.join(root, "app", "translations")
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".ts"):
                continue
            copy = os.path.join(scratch, name)
            shutil.copy(os.path.join(folder, name), copy)
            subprocess.run([os.path.join(root, "scripts", "translations"), copy], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            catalogue = ET.parse(copy).getroot()
            language = catalogue.get("language", "")
            latin = not language.startswith(("zh", "ja", "ko"))
            for message in catalogue.iter("message"):
                source = message.findtext("source")
                # The Chinese catalogue translates only the texts written in English; a
                # Chinese source is its own text there.
                if language.startswith("zh") and CHINESE.search(source):
                    continue
                translation = message.find("translation")
                texts = [form.text or "" for form in translation.iter("numerusform")] or [translation.text or ""]
                if translation.get("type") == "unfinished" or not all(texts):
                    problems.append(f"{name}: not translated: {source}")
                elif latin and source not in OWN_NAMES and any(CHINESE.search(text) for text in texts):
                    problems.append(f"{name}: Chinese left in the translation of: {source}")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} untranslated interface text(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
