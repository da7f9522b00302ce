#!/usr/bin/env python3
"""The include check catches what it is there to catch: each rule on a small planted tree, and the real
app/ tree passing as it is and failing once an upward include is planted in a copy of it.

Usage: test_check_layers.py <source dir> [<QtWidgets include dir> ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
QT_DIRS = []
SCRIPT = None


def run_check(root, widget_dirs):
    done = subprocess.run([sys.executable, SCRIPT, root] + widget_dirs, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class PlantedTree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check_layers_")
        self.widgets = os.path.join(self.root, "qt", "QtWidgets")
        os.makedirs(self.widgets)
        for name in ("QWidget", "QLabel"):
            open(os.path.join(self.widgets, name), "w").close()
        # A small clean house: a service on each of three floors, a screen using ui, the shell.
        self.write("app/core/ids.h", "#pragma once\n#include <QString>\n")
        self.write("app/model/reel.h", '#pragma once\n#include "app/core/ids.h"\n')
        self.write("app/tools/runner.h", '#pragma once\n#include "app/model/reel.h"\n')
        self.write("app/render/command.h", '#pragma once\n#include "app/tools/runner.h"\n')
        self.write("app/ui/theme.h", "#pragma once\n#include <QWidget>\n")
        self.write("app/tools/setup_card.cpp", '#include "app/ui/theme.h"\n#include "app/tools/runner.h"\n')
        self.write("app/editor/edits/controller.h", '#pragma once\n#include "app/render/command.h"\n')
        self.write("app/editor/timeline/view.cpp", '#include "app/editor/edits/controller.h"\n#include "app/ui/theme.h"\n')
        self.write("app/shell/root.cpp", '#include "app/editor/timeline/view.cpp"\n')
        self.write("app/app_entry.cpp", '#include "app/shell/root.cpp"\n')

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def check(self):
        return run_check(self.root, [self.widgets])

    def assertFails(self, *fragments):
        code, out = self.check()
        self.assertEqual(code, 1, out)
        for fragment in fragments:
            self.assertIn(fragment, out)
        return out

    def test_clean_tree_passes(self):
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertIn("includes run one way", out)

    def test_service_including_a_higher_floor(self):
        self.write("app/tools/runner.h", '#pragma once\n#include "app/model/reel.h"\n#include "app/render/command.h"\n')
        self.assertFails("app/tools/runner.h:3: the service file of app/tools includes app/render/command.h")

    def test_screen_may_use_ui_but_not_close_a_ring(self):
        # The screen's include of ui passes; ui including the tools' screen back makes a pair.
        self.write("app/ui/theme.h", '#pragma once\n#include <QWidget>\n#include "app/tools/setup_card.cpp"\n')
        out = self.assertFails("folders include each other:")
        self.assertIn("app/tools -> app/ui -> app/tools", out)

    def test_longer_ring_of_screens(self):
        self.write("app/ai/panel.cpp", '#include "app/ui/theme.h"\n#include "app/publish/dialog.cpp"\n')
        self.write("app/publish/dialog.cpp", '#include "app/ui/theme.h"\n#include "app/sources/picker.cpp"\n')
        self.write("app/sources/picker.cpp", '#include "app/ui/theme.h"\n#include "app/ai/panel.cpp"\n')
        out = self.assertFails("folders include each other: app/ai -> app/publish -> app/sources -> app/ai")
        self.assertIn("app/sources/picker.cpp:2: app/ai/panel.cpp", out)

    def test_editor_folders_form_a_ring(self):
        self.write("app/editor/edits/controller.h",
                   '#pragma once\n#include "app/render/command.h"\n#include "app/editor/timeline/view.cpp"\n')
        self.assertFails("app/editor/edits -> app/editor/timeline -> app/editor/edits")

    def test_shell_is_the_roof(self):
        self.write("app/editor/timeline/view.cpp", '#include "app/shell/root.cpp"\n')
        self.assertFails("app/editor/timeline/view.cpp:1: includes the shell: app/shell/root.cpp")

    def test_ground_includes_nothing_above(self):
        self.write("app/core/ids.h", '#pragma once\n#include "app/model/reel.h"\n')
        self.assertFails("app/core/ids.h:2: app/core may not include app/model/reel.h")

    def test_edits_reach_no_widget(self):
        self.write("app/editor/edits/controller.h", '#pragma once\n#include "app/render/command.h"\n#include <QLabel>\n')
        self.assertFails("app/editor/edits/controller.h: reaches the widget header <QLabel>")

    def test_edits_reach_no_widget_through_another_header(self):
        self.write("app/render/command.h", '#pragma once\n#include "app/tools/runner.h"\n#include <QWidget>\n')
        self.assertFails("app/editor/edits/controller.h: reaches the widget header <QWidget> through "
                         "app/editor/edits/controller.h -> app/render/command.h")

    def test_one_json_library(self):
        self.write("app/settings/feed.cpp", '#include "app/core/ids.h"\n#include <QJsonDocument>\n')
        self.write("host/plugins/update.cpp", "#include <QtCore/QJsonObject>\n")
        out = self.assertFails("app/settings/feed.cpp:2: includes QJsonDocument: JSON goes through nlohmann")
        self.assertIn("host/plugins/update.cpp:1: includes QtCore/QJsonObject", out)

    def test_long_file(self):
        self.write("app/tools/long.cpp", "// line\n" * 1001)
        self.assertFails("app/tools/long.cpp: 1001 lines, more than 1000")
        self.write("app/tools/long.cpp", "// line\n" * 1000)
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_long_test_file(self):
        self.write("tests/tools/tst_long.cpp", "// line\n" * 1200)
        self.assertFails("tests/tools/tst_long.cpp: 1200 lines")


class RealTree(unittest.TestCase):
    def test_passes_and_fails_on_a_planted_upward_include(self):
        code, out = run_check(SOURCE, QT_DIRS)
        self.assertEqual(code, 0, out)
        copy = tempfile.mkdtemp(prefix="check_layers_app_")
        try:
            shutil.copytree(os.path.join(SOURCE, "app"), os.path.join(copy, "app"),
                            ignore=shutil.ignore_patterns("*.txt", "*.json", "*.py"))
            target = os.path.join(copy, "app", "tools", "process_runner.h")
            with open(target, encoding="utf-8") as f:
                text = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(text.replace("#pragma once\n", '#pragma once\n#include "app/render/reel_command.h"\n', 1))
            code, out = run_check(copy, QT_DIRS)
            self.assertEqual(code, 1, out)
            self.assertIn("app/tools/process_runner.h:2: the service file of app/tools includes "
                          "app/render/reel_command.h", out)
            self.assertIn("folders include each other:", out)
        finally:
            shutil.rmtree(copy)


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    QT_DIRS = sys.argv[2:]
    SCRIPT = os.path.join(SOURCE, "scripts", "check_layers.py")
    unittest.main(argv=[sys.argv[0], "-v"])
