#!/usr/bin/env python3
"""Checks that the built program and library carry Debian's hardening: full RELRO (a GNU_RELRO
segment and immediate binding), the stack protector, checked libc calls (_FORTIFY_SOURCE) and, for
the program, a position-independent executable. Usage: check_hardening.py READELF FILE [FILE ...]
(the first FILE is the executable). Prints what is missing and exits 1."""

import subprocess
import sys


def readelf(tool, *args):
    return subprocess.run([tool, "-W", *args], check=True, capture_output=True, text=True).stdout


def missing(tool, path, executable):
    problems = []
    header = readelf(tool, "-h", path)
    segments = readelf(tool, "-l", path)
    dynamic = readelf(tool, "-d", path)
    symbols = readelf(tool, "--dyn-syms", path)
    if "GNU_RELRO" not in segments:
        problems.append("no GNU_RELRO segment (RELRO)")
    if "BIND_NOW" not in dynamic and not any("FLAGS_1" in line and " NOW" in line for line in dynamic.splitlines()):
        problems.append("no immediate binding (BIND_NOW: only partial RELRO)")
    if "__stack_chk_fail" not in symbols:
        problems.append("no __stack_chk_fail (stack protector)")
    checked = [line for line in symbols.split() if line.endswith("_chk") or "_chk@" in line]
    if not any("__stack_chk_fail" not in name for name in checked):
        problems.append("no checked libc call such as __memcpy_chk (_FORTIFY_SOURCE)")
    if executable and "DYN" not in next((l for l in header.splitlines() if "Type:" in l), ""):
        problems.append("not a position-independent executable (PIE)")
    return problems


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failed = False
    for index, path in enumerate(files):
        for problem in missing(tool, path, index == 0):
            print(f"{path}: {problem}")
            failed = True
    if not failed:
        print("hardened: " + ", ".join(files))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
