#!/usr/bin/env python3
"""Checks that the example sessions in README.md, docs/*.md and the manual
pages are what the demo really prints, and can write the demo's output into
them.

usage: tests/check_demo_examples.py --transcripts DIR [--update] FILE...

The demo (cmake/RunDemo.cmake) keeps each step's standard output in
DIR/NAME.txt and its command, as shown, in DIR/NAME.command. An example
names the steps it shows by a mark just before it:

  Markdown (README.md, docs/*.md):  <!-- demo: NAME NAME... -->  before a ``` block
  a manual page (mdoc):             .\\" demo: NAME NAME...      before a .Bd -literal block

In the block, a line that starts with "$ " is a command line. Each step
named must be shown, in the order named, by a command line that ends with
the step's command (after "$ ", and after the last " && " when there is
one: "$ cd out && Varnock ..."), followed by the step's output: all its
lines, or its first lines and then a line "...". Other command lines (cd,
mkdir, steps the mark does not name) and their lines are left alone, and
blocks without a mark are no examples of the demo. Line ends are compared
without CR; mdoc escapes (\\(aq, \\-, \\&, \\e) are read as what they show.

With --update the named steps' commands and output are written into the
files in place of what the blocks show (a shortened output keeps as many
lines as it showed), after e.g.
  cmake --build build --target demo
  tests/check_demo_examples.py --transcripts build/demo/transcripts --update README.md docs/clustertool.md man/*.1
A command line is found for updating by the step's first two words
("clustertool check"), so a step whose arguments changed is updated too.
"""
import argparse
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_man_pages import unescape_roff  # noqa: E402

SHORTENED = "..."
failures = []


def fail(text):
    failures.append(text)
    print(f"error: {text}", file=sys.stderr, flush=True)


def read_text(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


class Steps:
    """The demo's steps, read from the transcripts folder when asked for."""

    def __init__(self, folder):
        self.folder = folder

    def get(self, name):
        try:
            command = read_text(os.path.join(self.folder, name + ".command")).strip()
            output = read_text(os.path.join(self.folder, name + ".txt")).replace("\r", "").split("\n")
        except OSError:
            return None
        if output and output[-1] == "":
            output.pop()
        return command, output


def escape_roff(line):
    """A line of a literal block as mdoc shows it."""
    line = line.replace("\\", "\\e").replace("'", "\\(aq").replace("-", "\\-")
    return "\\&" + line if line.startswith((".", "'")) else line


class Format:
    def __init__(self, mark, start, end, shown, written):
        self.mark, self.start, self.end = mark, start, end
        self.shown, self.written = shown, written


MARKDOWN = Format(re.compile(r"^<!--\s*demo:\s*(.*?)\s*-->\s*$"), re.compile(r"^```"), re.compile(r"^```\s*$"),
                  lambda line: line, lambda line: line)
ROFF = Format(re.compile(r'^\.\\"\s*demo:\s*(.*?)\s*$'), re.compile(r"^\.Bd\s+-literal"), re.compile(r"^\.Ed\b"),
              unescape_roff, escape_roff)


def command_of(line):
    return line[2:].split(" && ")[-1]


def command_lines(shown, start):
    return [i for i in range(start, len(shown)) if shown[i].startswith("$ ")]


def check_block(where, names, shown, steps, update):
    """Checks (or updates) a block's lines as shown; gives the new lines."""
    shown = list(shown)
    position = 0
    for name in names:
        step = steps.get(name)
        if step is None:
            fail(f"{where}: the demo has no step {name} (no {name}.txt and {name}.command in {steps.folder})")
            continue
        command, output = step
        candidates = command_lines(shown, position)
        found = next((i for i in candidates if command_of(shown[i]) == command), None)
        if found is None:
            key = " ".join(command.split()[:2])
            found = next((i for i in candidates if command_of(shown[i]).split()[:2] == key.split()), None)
            if found is None or not update:
                seen = command_of(shown[found]) if found is not None else None
                fail(f"{where}: step {name}: the demo ran '{command}'" +
                     (f", the example shows '{seen}'" if seen else ", which the example shows nowhere"))
                if found is None:
                    continue
            else:
                shown[found] = shown[found][:len(shown[found]) - len(command_of(shown[found]))] + command
        following = command_lines(shown, found + 1)
        end = following[0] if following else len(shown)
        lines = shown[found + 1:end]
        if lines and lines[-1] == SHORTENED:
            kept = len(lines) - 1
            expected = output[:kept] + [SHORTENED] if len(output) > kept else output
        else:
            expected = output
        if lines != expected and update:
            shown[found + 1:end] = expected
            end = found + 1 + len(expected)
        elif lines != expected:
            diff = "\n".join(difflib.unified_diff(lines, expected, "the example", "the demo", lineterm=""))
            fail(f"{where}: step {name} ('{command}') shows other output than the demo's:\n{diff}")
        position = end
    return shown


def process(path, steps, update):
    """Checks the file's marked blocks, or writes the demo's output into them;
    gives how many there are."""
    text = read_text(path)
    crlf = "\r\n" in text
    lines = text.replace("\r\n", "\n").split("\n")
    form = MARKDOWN if path.endswith(".md") else ROFF
    blocks = 0
    i = 0
    while i < len(lines):
        mark = form.mark.match(lines[i])
        i += 1
        if not mark:
            continue
        where = f"{path}:{i}"
        names = mark.group(1).split()
        # The block is the next one, after blank lines.
        while i < len(lines) and lines[i].strip() == "":
            i += 1
        if i >= len(lines) or not form.start.match(lines[i]):
            fail(f"{where}: the mark 'demo: {' '.join(names)}' is not followed by a block")
            continue
        first = i + 1
        last = first
        while last < len(lines) and not form.end.match(lines[last]):
            last += 1
        if last == len(lines):
            fail(f"{where}: the block after the mark does not end")
            break
        blocks += 1
        shown = [form.shown(line) for line in lines[first:last]]
        new = check_block(where, names, shown, steps, update)
        if update and new != shown:
            # Lines that did not change keep their own spelling.
            written = [lines[first + shown.index(line)] if line in shown else form.written(line) for line in new]
            lines[first:last] = written
            last = first + len(written)
        i = last + 1
    if update:
        new_text = "\n".join(lines)
        if crlf:
            new_text = new_text.replace("\n", "\r\n")
        if new_text != text:
            with open(path, "w", encoding="utf-8", newline="") as file:
                file.write(new_text)
            print(f"{path}: updated")
    return blocks


def main():
    parser = argparse.ArgumentParser(description="Checks the examples of the demo against its real output.")
    parser.add_argument("--transcripts", required=True, help="the demo's transcripts folder (DEMO_DIR/transcripts)")
    parser.add_argument("--update", action="store_true", help="write the demo's output into the files")
    parser.add_argument("files", nargs="+", help="README.md, docs/*.md, manual pages")
    args = parser.parse_args()
    if not os.path.isdir(args.transcripts):
        fail(f"no transcripts folder {args.transcripts}: run the demo first")
        return 1
    steps = Steps(args.transcripts)
    for path in args.files:
        try:
            blocks = process(path, steps, args.update)
        except OSError as error:
            fail(f"cannot read or write {path}: {error.strerror}")
            continue
        if blocks == 0:
            fail(f"{path} has no example marked as the demo's")
        else:
            print(f"{path}: {blocks} example{'' if blocks == 1 else 's'} of the demo")
    if failures:
        print(f"{len(failures)} examples differ from the demo's output; to write its output into them:\n"
              f"  tests/check_demo_examples.py --transcripts {args.transcripts} --update {' '.join(args.files)}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
