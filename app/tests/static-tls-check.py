#!/usr/bin/env python3
"""Fails when a program's static thread-local block is large.

glibc zero-fills the whole static TLS block in every thread it starts, so each byte of a
thread_local object in the program stays resident once per thread, whether the thread
ever uses it or not: a 64 KiB thread_local buffer costs 64 KiB in each of some sixty
threads. A large per-thread buffer belongs on the heap, made on the thread's first use.
Usage: static-tls-check.py <program> [limit in bytes, 4096]."""
import subprocess
import sys


def main() -> int:
    program = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    headers = subprocess.run(["readelf", "-lW", program], capture_output=True, text=True, check=True).stdout
    size = 0
    for line in headers.splitlines():
        fields = line.split()
        if fields and fields[0] == "TLS":
            size = int(fields[5], 16)
    if size <= limit:
        print(f"static TLS of {program}: {size} bytes (limit {limit})")
        return 0
    symbols = subprocess.run(["readelf", "-sW", "-C", program], capture_output=True, text=True, check=True).stdout
    largest = []
    for line in symbols.splitlines():
        fields = line.split(None, 7)
        if len(fields) == 8 and fields[3] == "TLS" and fields[2].isdigit():
            largest.append((int(fields[2]), fields[7]))
    largest.sort(reverse=True)
    print(f"static TLS of {program}: {size} bytes, over the limit of {limit}; the largest objects:")
    for bytes_, name in largest[:5]:
        print(f"  {bytes_} {name}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
