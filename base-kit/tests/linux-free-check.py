#!/usr/bin/env python3
"""The base Kit knows no Linux: none of its files (headers, sources, tests) names the
kernel's file trees, calls ioctl or syscall, or includes a header only Linux has (linux/,
asm/, a sys/ header POSIX does not define, sd-bus, GIO). Comments count as well, so that
what belongs in platform/ cannot hide in the Kit as prose.

    linux-free-check.py DIR...          lists every such line as path:line: why (exit 1)
    linux-free-check.py --probe DIR     writes a small file of such lines into DIR, then checks DIR
"""
import os
import re
import sys

POSIX_SYS = {"types", "stat", "time", "times", "wait", "socket", "un", "mman", "resource", "select",
             "uio", "utsname", "statvfs", "ipc", "msg", "sem", "shm"}
RULES = [
    (re.compile(r"/proc\b"), "names /proc"),
    (re.compile(r"/sys\b"), "names /sys"),
    (re.compile(r"\bioctl\b"), "calls ioctl"),
    (re.compile(r"\bsyscall\b"), "calls syscall"),
    (re.compile(r"\b(getdents64|statx|FIEMAP\w*|FIDEDUPERANGE|FICLONE\w*)\b"), "uses a Linux-only call"),
    (re.compile(r"#\s*include\s*[<\"](linux|asm|asm-generic)/"), "includes a Linux header"),
    (re.compile(r"#\s*include\s*[<\"](systemd|gio|glib|libsecret|dbus)[/-]"), "includes a desktop or systemd library"),
]
SYS_HEADER = re.compile(r"#\s*include\s*[<\"]sys/(\w+)\.h[>\"]")
SOURCES = {".cpp", ".hpp", ".h", ".c", ".cc", ".ipp", ".inl"}


def findings(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            for pattern, why in RULES:
                if pattern.search(line):
                    yield number, why
            m = SYS_HEADER.search(line)
            if m and m.group(1) not in POSIX_SYS:
                yield number, f"includes <sys/{m.group(1)}.h>, which POSIX does not define"


# One line of each kind refused, and lines that only look alike.
PROBE = ("#include <sys/types.h>\n#include <sys/inotify.h>\n#include <linux/fs.h>\n"
         "// reads /proc/self/stat\nint f(int fd) { return ioctl(fd, 0) + syscall(1); }\n"
         "const char* sysfs = \"/sys/class\";\nconst char* fine = \"/system/procedure\";\n")


def main(folders):
    found = 0
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if os.path.splitext(name)[1] not in SOURCES:
                    continue
                path = os.path.join(root, name)
                for number, why in findings(path):
                    print(f"{path}:{number}: {why}")
                    found += 1
    if found:
        print(f"{found} line(s) of the base Kit know Linux: such code belongs in platform/")
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) < 2 or (sys.argv[1] == "--probe" and len(sys.argv) != 3):
        sys.exit(__doc__)
    if sys.argv[1] == "--probe":
        os.makedirs(sys.argv[2], exist_ok=True)
        with open(os.path.join(sys.argv[2], "Probe.cpp"), "w", encoding="utf-8") as f:
            f.write(PROBE)
        sys.exit(main(sys.argv[2:]))
    sys.exit(main(sys.argv[1:]))
