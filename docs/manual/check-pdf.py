#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The printed manual as a reader meets it, checked on the PDF that docs/manual/build.sh made:

    docs/manual/check-pdf.py HTML PDF [MARKDOWN]

1. No word broken at a line's end: a line that ends in a piece of a word and a line that begins
   with the rest of it (Korean words are whole between blanks; pdftotext gives the lines).
2. No page less than a third full, except a chapter's last (and the title page): the lowest mark
   of each page's body, on a rendering of the page.
3. A paragraph that leads into a picture, a table or a code block (print.lua marks it "lead")
   ends on the page where what it introduces begins.
4. A table of contents under the heading "차례".
5. Commands copyable as they stand: in the Markdown, every code block says what it holds (bat, sh,
   text, ini), and a command block holds commands only (no notes after them, no Korean prose);
   in the PDF, every command line stands whole on one line.
Prints what it finds; exit 1 when anything fails.
"""

import html.parser
import os
import re
import subprocess
import sys
import tempfile

HANGUL = re.compile("[\uac00-\ud7a3]")
FILL_LEAST = 1 / 3
# The body of an A4 page between the running header and the page number (manual.css: margins
# 20 mm top, 22 mm bottom), in millimetres.
PAGE_MM = 297.0
BODY_TOP_MM, BODY_BOTTOM_MM = 20.0, 297.0 - 22.0
COMMAND_CLASSES = {"bat", "sh"}
BLOCK_CLASSES = COMMAND_CLASSES | {"text", "ini"}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class Html(html.parser.HTMLParser):
    """The words of the text, the chapters' ids, the lead-ins with what follows each, the TOC."""

    def __init__(self):
        super().__init__()
        self.text = []
        self.chapters = []
        self.toc_title = ""
        self.leads = []  # [lead text, text of the next block]
        self.stack = []
        self.lead_depth = None
        self.after_lead = False  # looking for the first text of the block after a lead-in
        self.in_toc_title = False
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.stack.append(tag)
        if tag in ("style", "script"):
            self.skip += 1
        if tag == "section" and "level1" in a.get("class", "").split():
            self.chapters.append(a.get("id", ""))
        if tag == "h1" and a.get("id") and "title" not in a.get("class", ""):
            self.chapters.append(a["id"])
        if tag == "h2" and a.get("id") == "toc-title":
            self.in_toc_title = True
        if tag == "div" and "lead" in a.get("class", "").split():
            self.lead_depth = len(self.stack)
            self.leads.append(["", ""])

    def handle_endtag(self, tag):
        if tag in ("style", "script"):
            self.skip -= 1
        if self.lead_depth is not None and len(self.stack) == self.lead_depth and tag == "div":
            self.lead_depth = None
            self.after_lead = True
        if tag == "h2":
            self.in_toc_title = False
        while self.stack and self.stack.pop() != tag:
            pass
        self.text.append(" ")

    def handle_data(self, data):
        if self.skip:
            return
        self.text.append(data)
        if self.in_toc_title:
            self.toc_title += data
        if self.lead_depth is not None:
            self.leads[-1][0] += data
        elif self.after_lead and data.strip():
            # The first text after the lead-in: a figure's caption (after its picture), a table's
            # head, a code block's first line. Each stands on the page where its block begins
            # (figures are never cut).
            self.leads[-1][1] = data
            self.after_lead = False


def words_of(text):
    return set(text.split())


def broken_words(lines, words):
    """Pairs of lines where a word is cut: the end of one and the start of the next make a word
    of the text, and one of the two halves is no word of the text."""
    found = []
    for a, b in zip(lines, lines[1:]):
        if not a.strip() or not b.strip():
            continue
        tail, head = a.split()[-1], b.split()[0]
        if not (HANGUL.search(tail) and HANGUL.search(head)):
            continue
        if tail + head in words and (tail not in words or head not in words):
            found.append(f"{tail}|{head}")
    return found


def page_fill(pdf, pages, work):
    """How far down each page's body its lowest mark reaches (0 to 1), from a rendering."""
    run("pdftoppm", "-r", "24", "-gray", pdf, os.path.join(work, "p"))
    fills = []
    for n in range(1, pages + 1):
        name = next(f for f in sorted(os.listdir(work))
                    if re.fullmatch(rf"p-0*{n}\.pgm", f))
        with open(os.path.join(work, name), "rb") as f:
            data = f.read()
        m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height = int(m.group(1)), int(m.group(2))
        pixels = data[m.end():]
        top = int(height * BODY_TOP_MM / PAGE_MM)
        bottom = int(height * BODY_BOTTOM_MM / PAGE_MM)
        lowest = top
        for row in range(top, bottom):
            line = pixels[row * width:(row + 1) * width]
            if min(line) < 200:
                lowest = row
        fills.append((lowest - top) / (bottom - top))
    return fills


def squeeze(text):
    return re.sub(r"\s+", "", text)


def code_blocks(markdown):
    """(info string, lines) of each fenced code block."""
    blocks = []
    lines = markdown.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^(\s*)```(.*)$", lines[i])
        if m:
            indent, info = m.group(1), m.group(2).strip()
            body = []
            i += 1
            while i < len(lines) and not re.match(rf"^{indent}```\s*$", lines[i]):
                body.append(lines[i][len(indent):])
                i += 1
            blocks.append((info, body))
        i += 1
    return blocks


def main():
    html_path, pdf = sys.argv[1:3]
    markdown_path = sys.argv[3] if len(sys.argv) > 3 else None
    failures = []

    parsed = Html()
    with open(html_path, encoding="utf-8") as f:
        parsed.feed(f.read())
    words = words_of("".join(parsed.text))

    pages = int(re.search(r"Pages:\s+(\d+)", run("pdfinfo", pdf)).group(1))
    text = run("pdftotext", pdf, "-")
    page_texts = text.split("\f")[:pages]

    # 1. Words broken at a line's end.
    broken = []
    for n, page in enumerate(page_texts, 1):
        broken += [f"page {n}: {w}" for w in broken_words(page.split("\n"), words)]
    # A word broken after its hyphen ("tqm5150-" and "station"): pdftotext joins the two and drops
    # the hyphen, giving a word the text does not have.
    joined = {}
    for w in words:
        for i, c in enumerate(w):
            if c == "-" and 0 < i < len(w) - 1 and w[i - 1].isalnum() and w[i + 1].isalnum():
                joined[w[:i] + w[i + 1:]] = w
    for n, page in enumerate(page_texts, 1):
        for token in set(page.split()):
            if token in joined and token not in words:
                broken.append(f"page {n}: {joined[token].replace('-', '-|', 1)}")
    if broken:
        failures.append(f"{len(broken)} word(s) broken at a line's end: " + ", ".join(broken[:20]))

    # 2. Pages less than a third full, but a chapter's last. Where each chapter begins: its id's
    # page among the PDF's named destinations.
    starts = set()
    for line in run("pdfinfo", "-dests", pdf).splitlines():
        m = re.match(r'\s*(\d+)\s+\[.*\]\s+"(.*)"$', line)
        if m and m.group(2) in parsed.chapters + ["TOC"]:
            starts.add(int(m.group(1)))
    with tempfile.TemporaryDirectory() as work:
        fills = page_fill(pdf, pages, work)
    for n, fill in enumerate(fills, 1):
        last_of_chapter = n + 1 in starts or n == pages
        if n > 1 and not last_of_chapter and fill < FILL_LEAST:
            failures.append(f"page {n} is {fill:.0%} full (at least a third, but for a chapter's last)")

    # 3. Lead-ins on the page of what they introduce.
    squeezed = [squeeze(p) for p in page_texts]

    def page_of(needle, start):
        for n in range(start, pages + 1):
            if needle and needle in squeezed[n - 1]:
                return n
        return None

    cursor = 1
    for lead, follower in parsed.leads:
        tail, head = squeeze(lead)[-24:], squeeze(follower)[:16]
        lead_page = page_of(tail, cursor)
        if lead_page is None:
            continue  # a text pdftotext spells otherwise; the next one will do
        cursor = lead_page
        follower_page = page_of(head, lead_page)
        if follower_page is not None and follower_page != lead_page:
            failures.append(f"page {lead_page}: \"…{lead.strip()[-40:]}\" is cut from what it leads into "
                            f"(\"{follower.strip()[:30]}\", page {follower_page})")

    # 4. The table of contents' heading.
    if parsed.toc_title.strip() != "차례" or "차례" not in page_texts[1]:
        failures.append(f"no table of contents under \"차례\" (heading: \"{parsed.toc_title.strip()}\")")

    # 5. Commands copyable.
    if markdown_path:
        with open(markdown_path, encoding="utf-8") as f:
            blocks = code_blocks(f.read())
        pdf_lines = {line.strip() for line in text.split("\n")}
        for info, body in blocks:
            kind = info.split()[0] if info else ""
            shown = body[0] if body else ""
            if kind not in BLOCK_CLASSES:
                failures.append(f"a code block says not what it holds (```bat, sh, text or ini): {shown}")
                continue
            if kind not in COMMAND_CLASSES:
                continue
            for line in body:
                if re.search(r"\S\s{2,}\S", line) or (HANGUL.search(line) and not re.search(
                        r"[\uac00-\ud7a3][^\s\"]*\.(map|csv|txt)\b|\"[^\"]*[\uac00-\ud7a3][^\"]*\"", line)):
                    failures.append(f"a command line with a note in it, which would fail as it stands: {line}")
                elif line.strip() and line.strip() not in pdf_lines:
                    failures.append(f"a command that does not stand whole on one line of the PDF: {line}")

    for f in failures:
        print(f"check-pdf: FAIL: {f}", file=sys.stderr)
    if failures:
        return 1
    print(f"check-pdf: {pages} pages, no word broken, none under a third full but a chapter's last, "
          f"{len(parsed.leads)} lead-ins with what they introduce, 차례, commands whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
