#!/usr/bin/env python3
"""Runs `appstreamcli validate --pedantic --no-net` on the AppStream entry and fails on a non-zero
exit or on anything it reports, pedantic notes included: the only line allowed is its success line.

Usage: check_appstream.py APPSTREAMCLI METAINFO
"""

import subprocess
import sys


def main():
    tool, metainfo = sys.argv[1], sys.argv[2]
    result = subprocess.run([tool, "validate", "--pedantic", "--no-net", "--no-color", metainfo],
                            capture_output=True, text=True)
    lines = [line for line in (result.stdout + result.stderr).splitlines() if line.strip()]
    problems = [line for line in lines if line.strip().lstrip("\u2714 ") != "Validation was successful."]
    if result.returncode != 0 and not problems:
        problems.append(metainfo + ": appstreamcli failed without saying why")
    for problem in problems:
        print(problem)
    return 1 if problems or result.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
