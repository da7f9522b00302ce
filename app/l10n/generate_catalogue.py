#!/usr/bin/env python3
"""Generates the C++ message catalogue from the message files in app/l10n/messages/.

    generate_catalogue.py --messages DIR --out DIR

Every *.json file of DIR is one group of messages; together they form the catalogue. A file holds one
JSON object keyed by message key; each entry gives the parameters once and one text per language:

    "filesImportedSkipped": {
        "params": ["imported:int", "skipped:int"],
        "en": "{imported} files imported, {skipped} skipped (format not supported)",
        ...one text for each of ar en es fr hi id ms nl pt zh
    }

"{name}" inserts a parameter, "{{" and "}}" stand for literal braces. Optional fields: "note" (a word
for translators, ignored here), "omits" ({"lang": ["param", ...]}: parameters that a language
leaves out on purpose) and "member" (the C++ member name when it differs from the key, so that two
keys can give two overloads of one member). A key that is a C++ keyword ("or") becomes the member
name with a trailing underscore ("or_"). A key whose name starts with "//" is a comment.
"desktop": true marks a text that the desktop shows, not the application (the launcher's names and
comment, written into the launcher and the AppStream entry by desktop/generate_desktop_files.py):
it is checked like every message but gets no member; it takes no parameters.

Fails (exit 1, one line per problem naming the key and the language) when a message lacks a language,
uses a parameter it does not declare, drops a declared one, when a key is defined twice (also across
files) or is not a usable C++ member name, and when an Arabic "(" follows a parameter without the
right-to-left mark U+200F before it. Writes only files whose content changed, so that a change
of messages recompiles no more than it must.
"""

import argparse
import json
import os
import re
import sys

LANGUAGES = ["ar", "en", "es", "fr", "hi", "id", "ms", "nl", "pt", "zh"]
TYPES = {"int": "qint64", "text": "const QString&"}
RESERVED = {"localeName", "of", "require", "AppLocalizations"}
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq signals slots emit""".split())
KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
PARAM_RE = re.compile(r"^([a-z][A-Za-z0-9]*):(int|text)$")
# A parameter inside a text is stored as one private-use character U+E000 + its position.
MARK_BASE = 0xE000


class Problems:
    def __init__(self):
        self.lines = []

    def add(self, where, text):
        self.lines.append(f"{where}: {text}")


def no_duplicates(pairs):
    seen = {}
    for k, v in pairs:
        if k in seen:
            raise DuplicateKey(k)
        seen[k] = v
    return seen


class DuplicateKey(Exception):
    pass


def parse_template(text, params, problems, where):
    """Returns (pieces, used) where pieces is the text with parameters as marks."""
    out = []
    used = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "{":
            if text.startswith("{{", i):
                out.append("{")
                i += 2
                continue
            end = text.find("}", i)
            if end < 0:
                problems.add(where, "unclosed '{'")
                return None, used
            name = text[i + 1:end]
            if name not in params:
                problems.add(where, f"parameter '{name}' is not declared by the key")
                return None, used
            out.append(chr(MARK_BASE + params.index(name)))
            used.append(name)
            i = end + 1
        elif c == "}":
            if text.startswith("}}", i):
                out.append("}")
                i += 2
                continue
            problems.add(where, "lone '}' (write '}}')")
            return None, used
        else:
            if 0xE000 <= ord(c) <= 0xF8FF:
                problems.add(where, "private-use character in text")
                return None, used
            out.append(c)
            i += 1
    return "".join(out), used


def load(messages_dir, problems):
    catalogue = {}
    origin = {}
    files = sorted(f for f in os.listdir(messages_dir) if f.endswith(".json"))
    for name in files:
        path = os.path.join(messages_dir, name)
        try:
            with open(path, encoding="utf-8") as fh:
                data = json.load(fh, object_pairs_hook=no_duplicates)
        except DuplicateKey as e:
            problems.add(f"{name}: {e.args[0]}", "defined twice in this file")
            continue
        except (ValueError, OSError) as e:
            problems.add(name, f"cannot read: {e}")
            continue
        if not isinstance(data, dict):
            problems.add(name, "must hold one JSON object")
            continue
        for key, entry in data.items():
            if key.startswith("//"):
                continue
            where = f"{name}: {key}"
            if key in origin:
                problems.add(where, f"defined twice (also in {origin[key]})")
                continue
            origin[key] = name
            member = entry.get("member", key) if isinstance(entry, dict) else key
            if not isinstance(member, str) or not KEY_RE.match(key) or not KEY_RE.match(member) \
                    or member in RESERVED:
                problems.add(where, "not a usable member name")
                continue
            if member in CPP_KEYWORDS:
                member += "_"
            if not isinstance(entry, dict):
                problems.add(where, "entry must be an object")
                continue
            params = []
            kinds = []
            bad = False
            for p in entry.get("params", []):
                m = PARAM_RE.match(p) if isinstance(p, str) else None
                if not m or m.group(1) in params:
                    problems.add(where, f"bad parameter declaration {p!r} (want 'name:int' or 'name:text', once each)")
                    bad = True
                    continue
                params.append(m.group(1))
                kinds.append(m.group(2))
            if bad:
                continue
            omits = entry.get("omits", {})
            for field in entry:
                if field not in LANGUAGES and field not in ("params", "note", "omits", "member", "desktop"):
                    problems.add(where, f"unknown field '{field}'")
            texts = {}
            for lang in LANGUAGES:
                lwhere = f"{where} [{lang}]"
                if lang not in entry:
                    problems.add(lwhere, "missing in this language")
                    continue
                text = entry[lang]
                if not isinstance(text, str):
                    problems.add(lwhere, "text must be a string")
                    continue
                pieces, used = parse_template(text, params, problems, lwhere)
                if pieces is None:
                    continue
                allowed_missing = set(omits.get(lang, []))
                for p in params:
                    if p not in used and p not in allowed_missing:
                        problems.add(lwhere, f"drops the declared parameter '{p}'")
                for p in allowed_missing:
                    if p in used:
                        problems.add(lwhere, f"uses '{p}' although 'omits' says it does not")
                if lang == "ar" and re.search(r"[\uE000-\uE0FF] ?\(", pieces):
                    problems.add(lwhere, "'(' after a parameter needs U+200F (right-to-left mark) before it")
                texts[lang] = pieces
            desktop = entry.get("desktop", False)
            if desktop not in (True, False) or (desktop and params):
                problems.add(where, "'desktop' must be true or false, and a desktop text takes no parameters")
                continue
            if desktop:
                continue
            catalogue[key] = {"params": list(zip(params, kinds)), "texts": texts, "member": member,
                              "file": name}
    # Keys sharing a member are overloads: their argument types must differ.
    seen = {}
    for key, entry in sorted(catalogue.items()):
        sig = (entry["member"], tuple(k for _, k in entry["params"]))
        if sig in seen:
            problems.add(f"{entry['file']}: {key}",
                         f"same member and argument types as '{seen[sig]}' (give one a 'member' of its own)")
        else:
            seen[sig] = key
    return catalogue


def cpp_u16(text):
    out = ['u"']
    for ch in text:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif o < 0x20 or o == 0x7F or o >= 0x80 or ch == "?":
            # Escapes keep the sources ASCII (no trigraph or encoding surprises).
            if o > 0xFFFF:
                out.append(f"\\U{o:08X}")
            else:
                out.append(f"\\u{o:04X}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def signature(params):
    return ", ".join(f"{TYPES[k]} {n}" for n, k in params)


HEADER = "// Generated by app/l10n/generate_catalogue.py from app/l10n/messages/*.json. Do not edit.\n"


def emit(catalogue, out_dir):
    keys = sorted(catalogue)
    files = {}

    h = [HEADER, "#pragma once\n",
         "#include <QString>\n#include <QtGlobal>\n#include <initializer_list>\n#include <memory>\n\n",
         "class QObject;\n\nnamespace cutloom {\n\n",
         "// The message catalogue: one member per message, one implementation per language\n",
         "// (AppLocalizationsAr ... AppLocalizationsZh, see app_localizations_languages.h). A catalogue is\n",
         "// immutable and cheap; lookups (app/l10n/localizations.h) make a new one each time.\n",
         "class AppLocalizations {\n",
         "public:\n",
         "    virtual ~AppLocalizations();\n",
         "    // The two-letter code of the language (\"id\").\n",
         "    const QString& localeName() const { return localeName_; }\n\n",
         "    // The catalogue of a screen: the one its nearest LocalizationScope holds, else Indonesian.\n",
         "    static std::shared_ptr<const AppLocalizations> of(const QObject* context);\n",
         "    // The same without fallback: throws NullValueError when no scope holds a catalogue.\n",
         "    static std::shared_ptr<const AppLocalizations> require(const QObject* context);\n\n",
         f"    static constexpr int messageCount = {len(keys)};\n\n"]
    for key in keys:
        params = catalogue[key]["params"]
        h.append(f"    QString {catalogue[key]['member']}({signature(params)}) const;\n")
    h.append("\nprotected:\n"
             "    AppLocalizations(QString localeName, const char16_t* const* texts);\n\n"
             "private:\n"
             "    QString plain_(int id) const;\n"
             "    QString format_(int id, std::initializer_list<QString> args) const;\n\n"
             "    QString localeName_;\n"
             "    const char16_t* const* texts_;\n"
             "};\n\n}  // namespace cutloom\n")
    files["app_localizations.h"] = "".join(h)

    c = [HEADER, '#include "app/l10n/app_localizations.h"\n\nnamespace cutloom {\n\n']
    for i, key in enumerate(keys):
        params = catalogue[key]["params"]
        if not params:
            c.append(f"QString AppLocalizations::{catalogue[key]['member']}() const {{ return plain_({i}); }}\n")
        else:
            args = ", ".join(n if k == "text" else f"QString::number({n})" for n, k in params)
            c.append(f"QString AppLocalizations::{catalogue[key]['member']}({signature(params)}) const "
                     f"{{ return format_({i}, {{{args}}}); }}\n")
    c.append("\n}  // namespace cutloom\n")
    files["app_localizations.cpp"] = "".join(c)

    lh = [HEADER, "#pragma once\n", '#include "app/l10n/app_localizations.h"\n\nnamespace cutloom {\n\n']
    for lang in LANGUAGES:
        cls = "AppLocalizations" + lang.capitalize()
        lh.append(f"class {cls} final : public AppLocalizations {{\npublic:\n    {cls}();\n}};\n\n")
    lh.append("}  // namespace cutloom\n")
    files["app_localizations_languages.h"] = "".join(lh)

    for lang in LANGUAGES:
        cls = "AppLocalizations" + lang.capitalize()
        s = [HEADER, '#include "app/l10n/app_localizations_languages.h"\n\nnamespace cutloom {\n\nnamespace {\n',
             f"// Message texts in key order; U+E000 + n marks parameter n.\nconst char16_t* const kTexts[{max(len(keys), 1)}] = {{\n"]
        for key in keys:
            s.append(f"    {cpp_u16(catalogue[key]['texts'][lang])},  // {key}\n")
        if not keys:
            s.append('    u"",\n')
        s.append("};\n}  // namespace\n\n")
        s.append(f'{cls}::{cls}() : AppLocalizations(QStringLiteral("{lang}"), kTexts) {{}}\n\n}}  // namespace cutloom\n')
        files[f"app_localizations_{lang}.cpp"] = "".join(s)

    os.makedirs(out_dir, exist_ok=True)
    for name, content in files.items():
        path = os.path.join(out_dir, name)
        try:
            with open(path, encoding="utf-8") as fh:
                if fh.read() == content:
                    continue
        except OSError:
            pass
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as fh:
            fh.write(content)
        os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--messages", required=True)
    ap.add_argument("--out")
    ap.add_argument("--check", action="store_true", help="only check the messages")
    a = ap.parse_args()
    problems = Problems()
    catalogue = load(a.messages, problems)
    if problems.lines:
        for line in problems.lines:
            print(f"message catalogue: {line}", file=sys.stderr)
        print(f"message catalogue: {len(problems.lines)} problem(s), nothing generated", file=sys.stderr)
        return 1
    if not a.check:
        if not a.out:
            ap.error("--out is required unless --check is given")
        emit(catalogue, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
