#!/usr/bin/env python3
"""Runs desktop-file-validate on the launcher and fails on any error, warning or hint it prints, or
on a non-zero exit: the launcher must pass the validator of the system it is built for as it is.

Usage: check_desktop_entry.py DESKTOP_FILE_VALIDATE LAUNCHER
"""

import subprocess
import sys


def main():
    tool, launcher = sys.argv[1], sys.argv[2]
    result = subprocess.run([tool, launcher], capture_output=True, text=True)
    problems = [line for line in (result.stdout + result.stderr).splitlines() if line.strip()]
    if result.returncode != 0 and not problems:
        problems.append(launcher + ": desktop-file-validate failed without saying why")
    for problem in problems:
        print(problem)
    return 1 if problems or result.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
