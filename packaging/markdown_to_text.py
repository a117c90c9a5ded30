#!/usr/bin/env python3
"""Turns one of the project's Markdown documents into plain text for the
Notepad of a shop's PC: CR LF line ends, UTF-8 with a byte-order mark (so
that Notepad on XP and 7 knows it is UTF-8), and none of Markdown's marks:
headings underlined, code blocks indented, tables laid out in columns (or,
where they would not fit 79 columns, one block a row), inline marks removed.

A line `<!-- include FILE: HEADING -->` stands for the section of FILE (a
path beside INPUT, or from the source tree's root) under that heading, its
subsections included: one text serves two documents. `<!-- include-text
FILE: HEADING -->` takes the section's own text alone, without its
subsections. Lines between `<!-- not for Windows -->` and `<!-- end -->`
are left out: what a Windows PC's reader has no use for.

Inline code is set in quotes ("..."; with --russian, «...»), so that a
code span of punctuation alone still reads as what it is.

    markdown_to_text.py INPUT.md OUTPUT.txt [SOURCE_ROOT] [--russian]
"""
import os
import re
import sys
import textwrap

WIDTH = 79


QUOTES = ['"', '"']


def inline(text):
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", lambda m: m.group(1) if m.group(1) == m.group(2)
                  else "%s (%s)" % (m.group(1), m.group(2)), text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    return re.sub(r"`([^`]+)`", lambda m: QUOTES[0] + m.group(1) + QUOTES[1], text)


def cells(line):
    return [inline(cell.strip()) for cell in line.strip().strip("|").split("|")]


def table(rows):
    header, body = rows[0], [row for row in rows[1:] if not re.fullmatch(r"[-: ]*", "".join(row))]
    columns = len(header)
    widths = [max(len(row[i]) if i < len(row) else 0 for row in [header] + body) for i in range(columns)]
    if sum(widths) + 2 * (columns - 1) <= WIDTH:
        def line(row):
            return "  ".join((row[i] if i < len(row) else "").ljust(widths[i]) for i in range(columns)).rstrip()
        return [line(header), "  ".join("-" * w for w in widths)] + [line(row) for row in body]
    out = []
    for row in body:
        # Each row a block that reads on its own: every value under its
        # column's name, the first one too.
        first = "%s: %s" % (header[0], row[0]) if header[0] and row[0] else row[0]
        out += textwrap.wrap(first, WIDTH, initial_indent="* ", subsequent_indent="  ") or ["*"]
        for i in range(1, columns):
            value = row[i] if i < len(row) else ""
            if value:
                out += textwrap.wrap("%s: %s" % (header[i], value), WIDTH, initial_indent="    ",
                                     subsequent_indent="      ")
    return out


def convert(lines):
    out, rows, code = [], [], False
    for line in lines + [""]:
        if line.startswith("```"):
            code = not code
            continue
        if code:
            out.append(("    " + line).rstrip())
            continue
        if line.startswith("|"):
            rows.append(cells(line))
            continue
        if rows:
            out += table(rows)
            rows = []
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            title = inline(heading.group(2))
            out += [title, ("=" if len(heading.group(1)) == 1 else "-") * len(title)]
            continue
        out.append(inline(line).rstrip())
    while out and out[-1] == "":
        out.pop()
    return out


def section(path, heading, subsections=True):
    """The lines of the section under `heading`, down to the next heading of
    its level or above (with `subsections` false, of any level)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        found = re.match(r"(#+) (.*)", line)
        if found and found.group(2) == heading:
            level = len(found.group(1))
            end = i + 1
            while end < len(lines):
                other = re.match(r"(#+) ", lines[end])
                if other and (len(other.group(1)) <= level or not subsections):
                    break
                end += 1
            while end > i + 1 and lines[end - 1] == "":
                end -= 1
            return lines[i:end]
    sys.exit("%s: no section %r" % (path, heading))


def for_windows(lines):
    out, skipping = [], False
    for line in lines:
        if line.strip() == "<!-- not for Windows -->":
            skipping = True
        elif line.strip() == "<!-- end -->":
            skipping = False
        elif not skipping:
            out.append(line)
    return out


def included(lines, roots):
    out = []
    for line in lines:
        found = re.match(r"<!-- include(-text)? (.+?): (.+) -->$", line)
        if not found:
            out.append(line)
            continue
        candidates = [os.path.join(root, found.group(2)) for root in roots]
        path = next((c for c in candidates if os.path.exists(c)), None)
        if path is None:
            sys.exit("no file %r to include" % found.group(2))
        out += section(path, found.group(3), subsections=not found.group(1))
    return for_windows(out)


def main():
    arguments = [a for a in sys.argv[1:] if a != "--russian"]
    if "--russian" in sys.argv[1:]:
        QUOTES[:] = ["«", "»"]
    source, target = arguments[0], arguments[1]
    roots = [os.path.dirname(source)] + arguments[2:]
    with open(source, encoding="utf-8") as f:
        lines = included(f.read().splitlines(), roots)
    with open(target, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(convert(lines)) + "\n")


if __name__ == "__main__":
    main()
