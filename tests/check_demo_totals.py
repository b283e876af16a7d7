#!/usr/bin/env python3
"""Checks the line of totals under the tables of list and speech-list in the
demo's transcripts: it adds up the rows above it, and gives the totals of
the demo archive that the sample writer makes (testdata/make_samples.cpp).

usage: tests/check_demo_totals.py --transcripts DIR

The rows are read from the table itself: every line between the heading
and the line of totals, its cells split at runs of spaces, the mark '*'
dropped. Status 0 when both totals hold; else each difference on a line
of its own, status 1.
"""
import argparse
import os
import re
import sys

# The demo's archive: demo.rif names 7 entries (30 + 16 + 70000 + 0 + 4096 +
# 65536 + 42 bytes); voices.clu has 4 slots, one of them empty.
KNOWN = {
    "list": "7 entries, 139720 bytes",
    "speech-list": "4 slots, 94352 bytes stored, 132432 bytes decoded",
}


def counted(count, one, many):
    return f"{count} {one if count == 1 else many}"


def table(path):
    """The heading's cells, the rows' cells and the line after the rows."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().replace("\r", "").split("\n")
    heading = lines[0].split()
    rows = []
    for line in lines[1:]:
        cells = re.split(r" {2,}", line.strip())
        if len(cells) != len(heading):
            return heading, rows, line
        rows.append([cell.rstrip("*") for cell in cells])
    return heading, rows, ""


def number(cell):
    return 0 if cell == "-" else int(cell)


def totals_of(step, heading, rows):
    if step == "list":
        size = heading.index("SIZE")
        return counted(len(rows), "entry", "entries") + ", " + counted(
            sum(number(row[size]) for row in rows), "byte", "bytes")
    stored, decoded = heading.index("STORED"), heading.index("DECODED")
    return (counted(len(rows), "slot", "slots") + ", " +
            counted(sum(number(row[stored]) for row in rows), "byte", "bytes") + " stored, " +
            counted(sum(number(row[decoded]) for row in rows), "byte", "bytes") + " decoded")


def main():
    parser = argparse.ArgumentParser(description="Checks the totals lines of the demo's listings.")
    parser.add_argument("--transcripts", required=True, help="the demo's transcripts folder (DEMO_DIR/transcripts)")
    args = parser.parse_args()
    failures = 0
    for step, known in KNOWN.items():
        path = os.path.join(args.transcripts, step + ".txt")
        try:
            heading, rows, shown = table(path)
        except OSError as error:
            print(f"error: cannot read {path}: {error.strerror}; run the demo first", file=sys.stderr)
            return 1
        added = totals_of(step, heading, rows)
        for what, expected in (("the rows above it add up to", added), ("the demo archive's totals are", known)):
            if shown != expected:
                print(f"error: {path}: the line under the table is '{shown}', but {what} '{expected}'",
                      file=sys.stderr)
                failures += 1
    if failures == 0:
        print("the totals of list and speech-list add up their tables, as the demo archive has them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
