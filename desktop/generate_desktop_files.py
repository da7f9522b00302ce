#!/usr/bin/env python3
"""Writes the desktop launcher (<component id>.desktop) and the AppStream metainfo file from the message
catalogue, so that menus and software centres show the same texts as the application, in its ten
languages.

  generate_desktop_files.py --messages DIR --desktop OUT --metainfo OUT --component-id ID
                            --homepage URL --screenshot URL --screenshot-size WxH
                            --wm-class CLASS --version X.Y.Z --release-date YYYY-MM-DD

The launcher opens the application only: it takes no file arguments and claims no file types.
"""

import argparse
import glob
import json
import os
import sys
from xml.sax.saxutils import escape

LANGUAGES = ["ar", "en", "es", "fr", "hi", "id", "ms", "nl", "pt", "zh"]


def load_messages(folder):
    messages = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path, encoding="utf-8") as f:
            for key, value in json.load(f).items():
                if isinstance(value, dict):
                    messages[key] = value
    return messages


def texts(messages, key):
    entry = messages.get(key)
    if entry is None or entry.get("params"):
        sys.exit("generate_desktop_files: the catalogue has no plain message %s" % key)
    missing = [lang for lang in LANGUAGES if not entry.get(lang)]
    if missing:
        sys.exit("generate_desktop_files: %s lacks %s" % (key, ", ".join(missing)))
    return {lang: entry[lang] for lang in LANGUAGES}


def desktop_value(text):
    # The desktop entry's string escapes; a value never starts with a space.
    out = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    return "\\s" + out[1:] if out.startswith(" ") else out


def localised_keys(name, values):
    lines = ["%s=%s" % (name, desktop_value(values["en"]))]
    for lang in LANGUAGES:
        if lang != "en" and values[lang] != values["en"]:
            lines.append("%s[%s]=%s" % (name, lang, desktop_value(values[lang])))
    return lines


def desktop_entry(messages, wm_class):
    lines = ["[Desktop Entry]", "Type=Application", "Version=1.4"]
    lines += localised_keys("Name", texts(messages, "launcherName"))
    lines += localised_keys("GenericName", texts(messages, "launcherGenericName"))
    lines += localised_keys("Comment", texts(messages, "launcherComment"))
    lines += [
        "Exec=cutloom",
        "Icon=cutloom",
        "Terminal=false",
        "StartupNotify=true",
        "StartupWMClass=" + wm_class,
        "Categories=AudioVideo;Video;AudioVideoEditing;",
        "X-GNOME-SingleWindow=true",
    ]
    return "\n".join(lines) + "\n"


def xml_localised(tag, values, indent, wrap=None):
    # The untranslated element first, then one per language that says it otherwise.
    lines = []
    for lang in ["en"] + [lang for lang in LANGUAGES if lang != "en"]:
        text = escape(values[lang])
        if wrap:
            text = "<%s>%s</%s>" % (wrap, text, wrap)
        attribute = "" if lang == "en" else ' xml:lang="%s"' % lang
        if lang != "en" and values[lang] == values["en"]:
            continue
        lines.append('%s<%s%s>%s</%s>' % (indent, tag, attribute, text, tag))
    return lines


def metainfo(messages, args):
    width, height = args.screenshot_size.split("x")
    description = texts(messages, "aboutDescription")
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<component type="desktop-application">',
        "  <id>%s</id>" % escape(args.component_id),
        "  <metadata_license>CC0-1.0</metadata_license>",
        "  <project_license>LicenseRef-proprietary</project_license>",
    ]
    lines += xml_localised("name", texts(messages, "launcherName"), "  ")
    lines += xml_localised("summary", texts(messages, "launcherComment"), "  ")
    lines.append("  <description>")
    lines += xml_localised("p", description, "    ")
    lines.append("  </description>")
    lines += [
        "  <developer_name>Velmora Digital</developer_name>",
        '  <launchable type="desktop-id">%s.desktop</launchable>' % escape(args.component_id),
        '  <url type="homepage">%s</url>' % escape(args.homepage),
        "  <provides>",
        "    <binary>cutloom</binary>",
    ]
    lines += [
        "  </provides>",
        "  <screenshots>",
        '    <screenshot type="default">',
    ]
    lines += xml_localised("caption", texts(messages, "launcherComment"), "      ")
    lines += [
        '      <image type="source" width="%s" height="%s">%s</image>' % (width, height, escape(args.screenshot)),
        "    </screenshot>",
        "  </screenshots>",
        "  <releases>",
        '    <release version="%s" date="%s"/>' % (escape(args.version), escape(args.release_date)),
        "  </releases>",
        '  <content_rating type="oars-1.1"/>',
        "</component>",
    ]
    return "\n".join(lines) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", required=True)
    parser.add_argument("--desktop", required=True)
    parser.add_argument("--metainfo", required=True)
    parser.add_argument("--component-id", required=True)
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--screenshot-size", required=True)
    parser.add_argument("--wm-class", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--release-date", required=True)
    args = parser.parse_args()
    messages = load_messages(args.messages)
    write(args.desktop, desktop_entry(messages, args.wm_class))
    write(args.metainfo, metainfo(messages, args))


if __name__ == "__main__":
    main()
