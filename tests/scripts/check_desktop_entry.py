#!/usr/bin/env python3
"""Runs desktop-file-validate on the launcher and fails on any error or warning it prints.

The launcher carries SingleMainWindow=true, a key of version 1.5 of the Desktop Entry format.
desktop-file-utils before 0.27 (Debian 12 ships 0.26) knows only version 1.4 and reports that one
key as an unknown extension; with such a validator that single report is accepted, and the key's
value is checked here instead. Anything else the validator says fails the check.

Usage: check_desktop_entry.py DESKTOP_FILE_VALIDATE LAUNCHER
"""

import re
import subprocess
import sys


def validator_version(tool):
    out = subprocess.run([tool, "--help-all"], capture_output=True, text=True).stdout
    match = re.search(r"Desktop Entry \w+ (\d+)\.(\d+)\.?$", out, re.M)
    return (int(match.group(1)), int(match.group(2))) if match else (0, 0)


def main():
    tool, launcher = sys.argv[1], sys.argv[2]
    result = subprocess.run([tool, launcher], capture_output=True, text=True)
    lines = [line for line in (result.stdout + result.stderr).splitlines() if line.strip()]
    knows_single_main_window = validator_version(tool) >= (1, 5)
    unknown_key = re.compile(r': error: file contains key "SingleMainWindow" in group "Desktop Entry", '
                             r'but keys extending the format should start with "X-"$')
    problems = [line for line in lines if knows_single_main_window or not unknown_key.search(line)]
    with open(launcher, encoding="utf-8") as f:
        entry = f.read().splitlines()
    if "SingleMainWindow=true" not in entry:
        problems.append(launcher + ": no SingleMainWindow=true")
    if result.returncode != 0 and not lines:
        problems.append(launcher + ": desktop-file-validate failed without saying why")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
