#!/usr/bin/env python3
"""Checks that the includes of app/ run one way.

  - only app/shell/ itself and app/app_entry.cpp include app/shell/ (the shell is the roof);
  - app/core/ includes no other app/ folder, app/model/ only app/core/ (the floors);
  - nothing under app/core, app/model, app/platform or app/data reaches a widget header, directly or
    through the app headers it includes (services know no widgets).

Usage: check_layers.py <source dir> [<QtWidgets include dir> ...]
Prints each violation as file:line: text and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FLOORS = {"app/core": {"app/core"}, "app/model": {"app/core", "app/model"}}
NO_WIDGETS = ("app/core/", "app/model/", "app/platform/", "app/data/")


def app_files(root):
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes_of(root, path, cache={}):
    if path not in cache:
        found = []
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        found.append((number, m.group(1), m.group(2)))
        except OSError:
            pass
        cache[path] = found
    return cache[path]


def widget_headers(dirs):
    names = set()
    for d in dirs:
        # The Widgets target also lists the Qt include root; only the QtWidgets folder names widgets.
        if os.path.isdir(d) and os.path.basename(os.path.normpath(d)) == "QtWidgets":
            for name in os.listdir(d):
                names.add(name)
                names.add("QtWidgets/" + name)
    return names


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    widgets = widget_headers(sys.argv[2:])
    if sys.argv[2:] and not widgets:
        print("check_layers: no widget headers found in " + " ".join(sys.argv[2:]))
        return 2
    problems = []
    files = sorted(app_files(root))
    for path in files:
        folder = "/".join(path.split("/")[:2])
        for number, kind, target in includes_of(root, path):
            if kind != '"' or not target.startswith("app/"):
                continue
            target_folder = "/".join(target.split("/")[:2])
            if target_folder == "app/shell" and folder != "app/shell" and path != "app/app_entry.cpp":
                problems.append(f"{path}:{number}: includes the shell: {target}")
            if folder in FLOORS and target_folder not in FLOORS[folder]:
                problems.append(f"{path}:{number}: {folder} may not include {target}")
        if path.startswith(NO_WIDGETS):
            # Walk the app headers this file reaches and look for a widget header or app/ui.
            seen, chain = set(), [(path, [path])]
            while chain:
                current, trail = chain.pop()
                for number, kind, target in includes_of(root, current):
                    if kind == '"' and target.startswith("app/ui/"):
                        problems.append(f"{path}: reaches a widget view through {' -> '.join(trail + [target])}")
                    elif kind == '"' and target.startswith("app/"):
                        if target not in seen:
                            seen.add(target)
                            chain.append((target, trail + [target]))
                    elif target in widgets:
                        problems.append(f"{path}: reaches the widget header <{target}> through {' -> '.join(trail)}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"check_layers: {len(files)} files, includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
