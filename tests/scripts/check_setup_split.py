#!/usr/bin/env python3
"""The set-up's two package lists: `make run` and `make install` set up with the program's list only,
`make test`, `sanitize`, `clang-check` and `bench` with both; the lists share no package, and no
display server, window manager, notification daemon or sound server is on the program's list.
And what they build: `make run` and `make install` the `program` target alone (not the suites and
benchmarks), `make test` every target.

Usage: check_setup_split.py SOURCE_DIR
"""

import subprocess
import sys

# Servers and daemons a desktop has its own of: none of them may come with `make run`.
NEVER_FOR_THE_PROGRAM = {"xvfb", "openbox", "dunst", "pulseaudio", "trayer", "xdotool", "gnome-keyring",
                         "espeak-ng", "opencv-doc", "desktop-file-utils", "appstream"}


def setup_calls(root, target):
    # What `make -n` would run for the target, with the build itself left out.
    out = subprocess.run(["make", "-n", "-C", root, target, "BUILD=/nonexistent-build"], capture_output=True,
                         text=True).stdout
    return [line.strip() for line in out.splitlines() if "scripts/setup" in line]


def build_calls(root, target):
    # The build commands `make -n` would run for the target.
    out = subprocess.run(["make", "-n", "-C", root, target, "BUILD=/nonexistent-build"], capture_output=True,
                         text=True).stdout
    return [line.strip().split() for line in out.splitlines() if line.strip().startswith("cmake --build")]


def main():
    root = sys.argv[1]
    listed = lambda option: subprocess.run(["bash", root + "/scripts/setup", option], capture_output=True,
                                           text=True, check=True).stdout.split()
    program, tests = set(listed("--list")), set(listed("--list-test"))
    problems = []
    if not program or not tests:
        problems.append("a package list is empty")
    if program & tests:
        problems.append("on both lists: " + " ".join(sorted(program & tests)))
    if program & NEVER_FOR_THE_PROGRAM:
        problems.append("on the program's list: " + " ".join(sorted(program & NEVER_FOR_THE_PROGRAM)))
    missing = NEVER_FOR_THE_PROGRAM - tests
    if missing:
        problems.append("not on the tests' list: " + " ".join(sorted(missing)))
    for target, with_tests in [("run", False), ("install", False), ("test", True), ("sanitize", True),
                               ("clang-check", True), ("bench", True)]:
        calls = setup_calls(root, target)
        if len(calls) != 1:
            problems.append("make %s runs the set-up %d times: %s" % (target, len(calls), calls))
        elif ("--test" in calls[0].split()) != with_tests:
            problems.append("make %s: %s" % (target, calls[0]))
    for target, wanted in [("run", ["program"]), ("install", ["program"]), ("test", [])]:
        calls = build_calls(root, target)
        targets = [call[call.index("--target") + 1:] for call in calls if "--target" in call]
        if len(calls) != 1 or (targets[0] if targets else []) != wanted:
            problems.append("make %s builds %s, not %s" % (target, calls, wanted or "every target"))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
