#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Every Korean text the programs show has its entry in the user manual.

    docs/manual/check-messages.py [--root DIR] [--manual FILE] [--list]

Reads the C++ sources of the programs as the tree holds them now (every folder with a
CMakeLists.txt, except those below), takes every string literal that holds Hangul, and looks each
one up in the manual's text. A text with placeholders (%1, %2, %p) is found when its fixed pieces
stand in the manual in order, close together, whatever stands for the placeholders ("포트 *X*을(를)
열 수 없습니다: ..." or a real example). Access-key marks (&) count for nothing, nor do the
manual's emphasis and code marks. Exit 1, naming file, line and text of each one without an entry.
--list prints every text found and where, and what was left out and why.

Left out, by where a text stands (not by a list of texts):
  - comments;
  - tests/, bench/, fuzz/, sim/ (the simulator is a developer's tool), build folders;
  - guide/: the designed guidance and version windows, shown whole in the manual's pictures;
  - what a screen reader says (setAccessibleName, setAccessibleDescription): docs/windows.md lists
    those, and tst_a11y_names checks them;
  - font names (designFont, insertSubstitutions);
  - the --help texts (option descriptions and what is added to helpText()): the help explains itself.
"""

import argparse
import os
import re
import sys

HANGUL = re.compile("[\uac00-\ud7a3]")
SKIPPED_FOLDERS = {"tests", "bench", "fuzz", "sim", "guide", "packaging", "docs", "scripts", "samples"}
# Calls whose arguments are no message: a11y, fonts, the command line's help.
SKIPPED_CALLS = {
    "setAccessibleName": "screen reader",
    "setAccessibleDescription": "screen reader",
    "designFont": "font name",
    "insertSubstitutions": "font name",
    "setApplicationDescription": "--help",
    "addPositionalArgument": "--help",
    "QCommandLineOption": "--help",
    "addOptions": "--help",
    "addOption": "--help",
}
CONTROL_WORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "decltype"}


class Literal:
    def __init__(self, path, line, text, calls, statement):
        self.path = path
        self.line = line
        self.text = text
        self.calls = calls  # the calls it is an argument of, innermost first
        self.statement = statement  # the statement it stands in, as source

    def skipped_because(self):
        for call in self.calls:
            if call in SKIPPED_CALLS:
                return SKIPPED_CALLS[call]
        if "helpText(" in self.statement:
            return "--help"
        return None


ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "'": "'", "\\": "\\", "?": "?", "0": "\0"}


def unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n in ESCAPES:
                out.append(ESCAPES[n])
                i += 2
                continue
            if n == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            if n in "uU":
                size = 4 if n == "u" else 8
                out.append(chr(int(body[i + 2:i + 2 + size], 16)))
                i += 2 + size
                continue
            out.append(n)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def literals(path, source):
    """The string literals of a C++ source, adjacent ones joined, with the calls around each."""
    found = []
    stack = []  # open brackets: (char, name of the call for "(")
    i = 0
    n = len(source)
    line = 1
    statement_start = 0
    pending = None  # a literal being joined with the next adjacent one: [line, text, calls, start]

    def flush():
        nonlocal pending
        if pending is not None:
            found.append(pending)
            pending = None

    def names_before(pos):
        """The call's name, and for a declaration "Type name(" the type too."""
        m = re.search(r"(?:([A-Za-z_][A-Za-z_0-9:]*)\s*(?:<[^<>()]*>)?\s+)?([A-Za-z_][A-Za-z_0-9]*)\s*(?:<[^<>()]*>)?\s*$",
                      source[max(0, pos - 200):pos])
        if not m or m.group(2) in CONTROL_WORDS:
            return []
        return [m.group(2)] + ([m.group(1).split("::")[-1]] if m.group(1) else [])

    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
            continue
        if c.isspace():
            i += 1
            continue
        if source.startswith("//", i):
            end = source.find("\n", i)
            i = n if end < 0 else end
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
            continue
        if c == "#" and source[source.rfind("\n", 0, i) + 1:i].strip() == "":
            # A preprocessor line (with its continuations): no literal joins across it.
            end = i
            while True:
                end = source.find("\n", end)
                if end < 0 or source[end - 1] != "\\":
                    break
                end += 1
            end = n if end < 0 else end
            line += source.count("\n", i, end)
            i = end
            flush()
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', source[i:i + 24])
        plain = re.match(r'(?:u8|u|U|L)?"', source[i:i + 3])
        if raw or plain:
            start_line = line
            if raw:
                close = ")" + raw.group(1) + '"'
                body_start = i + raw.end()
                end = source.find(close, body_start)
                text = source[body_start:end]
                stop = end + len(close)
            else:
                j = i + plain.end()
                while source[j] != '"':
                    j += 2 if source[j] == "\\" else 1
                text = unescape(source[i + plain.end():j])
                stop = j + 1
            line += source.count("\n", i, stop)
            if pending is not None:
                pending[1] += text
            else:
                calls = [name for kind, names in reversed(stack) if kind == "(" for name in names]
                pending = [start_line, text, calls, statement_start]
            i = stop
            continue
        if c == "'" and not re.match(r"[0-9A-Fa-f]", source[i - 1] if i else ""):
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            flush()
            continue
        flush()
        if c == "(":
            stack.append(("(", names_before(i)))
        elif c in "[{":
            stack.append((c, []))
            if c == "{":
                statement_start = i + 1
        elif c in ")]}":
            if stack:
                stack.pop()
            if c == "}":
                statement_start = i + 1
        elif c == ";":
            statement_start = i + 1
        i += 1
    flush()

    result = []
    for start_line, text, calls, start in found:
        if not HANGUL.search(text):
            continue
        end = source.find(";", start)
        result.append(Literal(path, start_line, text, calls, source[start:end if end >= 0 else n]))
    return result


def program_sources(root):
    for folder in sorted(os.listdir(root)):
        top = os.path.join(root, folder)
        if (folder in SKIPPED_FOLDERS or folder.startswith((".", "build")) or
                not os.path.isfile(os.path.join(top, "CMakeLists.txt"))):
            continue
        for here, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(here, name)


def normalise(text):
    """What is compared: no access-key marks, emphasis or code marks; blanks as one space."""
    text = re.sub(r"&(.)", r"\1", text)
    text = text.replace("*", "").replace("`", "").replace("\\|", "|")
    return re.sub(r"\s+", " ", text).strip()


def pieces(text):
    """The fixed pieces of a text between its placeholders, each with Hangul or of some length."""
    parts = re.split(r"%[0-9p]", text)
    return [p for p in (normalise(part) for part in parts) if HANGUL.search(p) or len(p) >= 4]


def manual_text(path):
    with open(path, encoding="utf-8") as f:
        md = f.read()
    md = re.sub(r"<!--.*?-->", "", md, flags=re.S)
    return normalise(md)


def has_entry(text, manual, gap=90):
    """The pieces in the manual, in order, each within `gap` characters of the one before."""
    wanted = pieces(text)
    if not wanted:
        return True
    starts = [m.start() for m in re.finditer(re.escape(wanted[0]), manual)]
    for start in starts:
        pos = start + len(wanted[0])
        for piece in wanted[1:]:
            nxt = manual.find(piece, pos)
            if nxt < 0 or nxt - pos > gap:
                break
            pos = nxt + len(piece)
        else:
            return True
    return False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--manual", default=os.path.join(here, "tqm5150-manual.md"))
    parser.add_argument("--list", action="store_true", help="print every text found and where")
    args = parser.parse_args()

    manual = manual_text(args.manual)
    checked = missing = 0
    skipped = {}
    for path in program_sources(args.root):
        with open(path, encoding="utf-8") as f:
            source = f.read()
        rel = os.path.relpath(path, args.root)
        for lit in literals(rel, source):
            why = lit.skipped_because()
            shown = lit.text.replace("\n", "\\n")
            if why:
                skipped[why] = skipped.get(why, 0) + 1
                if args.list:
                    print(f"  ({why}) {rel}:{lit.line}: {shown}")
                continue
            checked += 1
            found = has_entry(lit.text, manual)
            if args.list:
                print(f"{'ok' if found else 'NO ENTRY'} {rel}:{lit.line}: {shown}")
            elif not found:
                print(f"{rel}:{lit.line}: no entry in the manual: {shown}", file=sys.stderr)
            missing += not found
    left_out = ", ".join(f"{count} {why}" for why, count in sorted(skipped.items()))
    if missing:
        print(f"check-messages: {missing} of {checked} texts the programs show have no entry in "
              f"{os.path.relpath(args.manual, args.root)}; write each one there, word for word, with "
              f"what it means and what to do (placeholders such as %1 may stand as *n* or an example)",
              file=sys.stderr)
        return 1
    print(f"check-messages: all {checked} texts the programs show have an entry in the manual "
          f"(left out: {left_out})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
