#!/usr/bin/env python3
"""Checks that the includes of app/ run one way and that no source file grows too long.

  - only app/shell/ itself and app/app_entry.cpp include app/shell/ (the shell is the roof);
  - app/core/ includes no other app/ folder, app/model/ only app/core/ (the ground);
  - nothing under app/core, app/model, app/platform, app/data or app/editor/edits reaches a widget
    header, directly or through the app headers it includes (they know no widgets);
  - no two folders of app/ include each other, directly or around a longer ring;
  - a service file (one that reaches no widget header and no app/ui view) includes no folder of a
    higher floor than its own, in the floor order below;
  - no source file (.h, .cpp) under app/, host/, programs/, bench/, fuzz/ or tests/ has more than
    MAX_LINES lines;
  - the program reads and writes JSON with one library, nlohmann's (app/model/json_io.h): nothing
    under app/ or host/ includes Qt's JSON classes.

Usage: check_layers.py <source dir> [<QtWidgets include dir> ...]
Prints each violation as file:line: text and exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
GROUND = {"app/core": {"app/core"}, "app/model": {"app/core", "app/model"}}
NO_WIDGETS = ("app/core/", "app/model/", "app/platform/", "app/data/", "app/editor/edits/")
# The floors from the ground up. A folder not listed takes the floor of its nearest listed parent.
FLOORS = [
    "app/core", "app/model", "app/l10n", "app/platform", "app/data",
    "app/tools", "app/player", "app/captions", "app/analysis", "app/render", "app/ai", "app/publish",
    "app/sources",
    "app/ui",
    "app/projects",
    "app/editor/edits", "app/editor/preview", "app/editor/panels", "app/editor/timeline",
    "app/settings",
    "app/shell",
]
MAX_LINES = 1000
LENGTH_ROOTS = ("app", "host", "programs", "bench", "fuzz", "tests")
ONE_JSON_ROOTS = ("app", "host")
QT_JSON = re.compile(r"^QJson[A-Za-z]*$")


def source_files(root, top):
    for folder, _, names in os.walk(os.path.join(root, top)):
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes_of(root, path, cache={}):
    key = (root, path)
    if key not in cache:
        found = []
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        found.append((number, m.group(1), m.group(2)))
        except OSError:
            pass
        cache[key] = found
    return cache[key]


def widget_headers(dirs):
    names = set()
    for d in dirs:
        # The Widgets target also lists the Qt include root; only the QtWidgets folder names widgets.
        if os.path.isdir(d) and os.path.basename(os.path.normpath(d)) == "QtWidgets":
            for name in os.listdir(d):
                names.add(name)
                names.add("QtWidgets/" + name)
    return names


def folder_of(path):
    return path.rsplit("/", 1)[0]


def floor_of(folder):
    while folder:
        if folder in FLOORS:
            return FLOORS.index(folder)
        folder = folder.rsplit("/", 1)[0] if "/" in folder else ""
    return None


def widget_trail(root, path, widgets, memo):
    """The include trail from `path` to a widget header or app/ui view, or None when there is none."""
    if path in memo:
        return memo[path]
    memo[path] = None  # a ring of includes adds nothing
    for _, kind, target in includes_of(root, path):
        if kind == '"' and target.startswith("app/ui/"):
            memo[path] = [path, target]
            return memo[path]
        if kind == "<" and target in widgets:
            memo[path] = [path, "<" + target + ">"]
            return memo[path]
    for _, kind, target in includes_of(root, path):
        if kind == '"' and target.startswith("app/"):
            trail = widget_trail(root, target, widgets, memo)
            if trail:
                memo[path] = [path] + trail
                return memo[path]
    return None


def folder_cycles(edges):
    """Strongly connected groups of more than one folder (Tarjan), each sorted."""
    graph = {}
    for (a, b) in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def ring_in(group, edges):
    """One ring of folders through the group's first folder, by a breadth-first walk."""
    start = group[0]
    members = set(group)
    previous = {start: None}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for (a, b) in sorted(edges):
            if a != v or b not in members:
                continue
            if b == start:
                ring = [v]
                while previous[ring[-1]] is not None:
                    ring.append(previous[ring[-1]])
                return list(reversed(ring)) + [start]
            if b not in previous:
                previous[b] = v
                queue.append(b)
    return group


def check(root, widgets):
    problems = []
    files = sorted(source_files(root, "app"))
    edges = {}  # (folder, folder) -> first "file:line: target"
    memo = {}
    for path in files:
        folder = folder_of(path)
        top = "/".join(path.split("/")[:2])
        service = widget_trail(root, path, widgets, memo) is None
        for number, kind, target in includes_of(root, path):
            if kind != '"' or not target.startswith("app/"):
                continue
            target_folder = folder_of(target)
            target_top = "/".join(target.split("/")[:2])
            if target_top == "app/shell" and top != "app/shell" and path != "app/app_entry.cpp":
                problems.append(f"{path}:{number}: includes the shell: {target}")
            if top in GROUND and target_top not in GROUND[top]:
                problems.append(f"{path}:{number}: {top} may not include {target}")
            if folder == "app" or target_folder == folder:
                continue
            edges.setdefault((folder, target_folder), f"{path}:{number}: {target}")
            mine, theirs = floor_of(folder), floor_of(target_folder)
            if service and mine is not None and theirs is not None and theirs > mine:
                problems.append(f"{path}:{number}: the service file of {folder} includes {target} of a higher "
                                f"floor ({target_folder})")
        if path.startswith(NO_WIDGETS):
            trail = widget_trail(root, path, widgets, memo)
            if trail:
                what = "a widget view" if trail[-1].startswith("app/ui/") else "the widget header " + trail[-1]
                problems.append(f"{path}: reaches {what} through {' -> '.join(trail)}")
    for group in folder_cycles(edges):
        ring = ring_in(group, edges)
        steps = "; ".join(edges[(ring[i], ring[i + 1])] for i in range(len(ring) - 1))
        problems.append(f"folders include each other: {' -> '.join(ring)} ({steps})")
    for top in ONE_JSON_ROOTS:
        for path in sorted(source_files(root, top)):
            for number, kind, target in includes_of(root, path):
                if kind == "<" and QT_JSON.match(target.split("/")[-1]):
                    problems.append(f"{path}:{number}: includes {target}: JSON goes through nlohmann (app/model/json_io.h)")
    for top in LENGTH_ROOTS:
        for path in sorted(source_files(root, top)):
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                count = sum(1 for _ in f)
            if count > MAX_LINES:
                problems.append(f"{path}: {count} lines, more than {MAX_LINES}: split it along its seams")
    return files, edges, problems


def main():
    args = sys.argv[1:]
    graph = "--graph" in args
    args = [a for a in args if a != "--graph"]
    if not args:
        print(__doc__)
        return 2
    root = args[0]
    widgets = widget_headers(args[1:])
    if args[1:] and not widgets:
        print("check_layers: no widget headers found in " + " ".join(args[1:]))
        return 2
    files, edges, problems = check(root, widgets)
    if graph:
        # The folder graph: each pair of folders with its count of includes, one way per line.
        counts = {}
        for path in files:
            for _, kind, target in includes_of(root, path):
                a, b = folder_of(path), folder_of(target)
                if kind == '"' and target.startswith("app/") and a != b and a != "app":
                    counts[(a, b)] = counts.get((a, b), 0) + 1
        for (a, b), n in sorted(counts.items()):
            back = counts.get((b, a), 0)
            print(f"{a} -> {b}: {n}" + (f"  (and back: {back})" if back else ""))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"check_layers: {len(files)} files, includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
