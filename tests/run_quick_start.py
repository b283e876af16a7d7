#!/usr/bin/env python3
"""Runs README's quick start as a user types it, one command line at a time.

usage: tests/run_quick_start.py [--blocks NAME,...] [--in DIR] [--programs-under DIR] [--print] README.md

The quick start's blocks are marked by name, as the demo's examples are:

  <!-- quick-start: NAME -->   before a ``` block

The blocks named (all marked blocks without --blocks) run in README's order
in one bash, from DIR (the current folder without --in), so that a cd or
an export of one line holds for the next: each line but blank lines and
comments is one command line, printed before it runs; the first that ends
with a status other than 0 ends the run with status 1. A line that starts
"clustertool serve" serves until Ctrl+C: it is stopped after a few seconds
with SIGINT, as Ctrl+C would stop it, and must then end with status 0.

With --programs-under DIR, Varnock, Tollwen and clustertool must be found on
PATH below DIR once the blocks have run: the quick start put them there,
not an earlier install. CI runs the quick start in a fresh clone with HOME
and PATH of a new user (.ci/run).
"""
import argparse
import re
import shlex
import subprocess
import sys

MARK = re.compile(r"^<!--\s*quick-start:\s*(\S+)\s*-->\s*$")
SERVE = "clustertool serve"
SERVE_SECONDS = 5
PROGRAMS = ("Varnock", "Tollwen", "clustertool")


def read_blocks(path):
    """The marked blocks, in order, each as (name, line number, lines)."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        mark = MARK.match(lines[i])
        i += 1
        if not mark:
            continue
        where = i
        while i < len(lines) and lines[i].strip() == "":
            i += 1
        if i >= len(lines) or not lines[i].startswith("```"):
            sys.exit(f"{path}:{where}: the mark 'quick-start: {mark.group(1)}' is not followed by a block")
        first = i + 1
        i = first
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        if i == len(lines):
            sys.exit(f"{path}:{where}: the block after the mark does not end")
        blocks.append((mark.group(1), first + 1, lines[first:i]))
        i += 1
    return blocks


def script_of(blocks, folder, programs_under):
    """One bash script that runs every command line and stops at the first
    that fails."""
    script = ["cd " + shlex.quote(folder) + " || exit 1"]
    for name, first, lines in blocks:
        for number, line in enumerate(lines, first):
            if line.strip() == "" or line.lstrip().startswith("#"):
                continue
            command = line
            if line.startswith(SERVE + " "):
                command = f"timeout --preserve-status -s INT {SERVE_SECONDS} {line}"
            shown = shlex.quote(f"{name}, line {number}: {line}")
            script += [
                f"printf '== quick start, %s\\n' {shown}",
                command,
                "status=$?",
                f"[ $status -eq 0 ] || {{ printf 'quick start, %s: status %s\\n' {shown} $status >&2; exit 1; }}",
            ]
    if programs_under:
        under = shlex.quote(programs_under.rstrip("/") + "/")
        for program in PROGRAMS:
            script += [
                f"found=$(command -v {program}) || {{ echo 'quick start: {program} is not on PATH' >&2; exit 1; }}",
                f'case "$found" in {under}*) ;; *) echo "quick start: {program} on PATH is $found, '
                f'not the one the quick start put below "{under} >&2; exit 1;; esac',
            ]
    return "\n".join(script) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Runs README's quick start, one command line at a time.")
    parser.add_argument("--blocks", help="the marked blocks to run, comma-separated (all without it)")
    parser.add_argument("--in", dest="folder", default=".", help="the folder the first block starts in")
    parser.add_argument("--programs-under", help="the folder below which PATH must then find the programs")
    parser.add_argument("--print", action="store_true", help="print the script instead of running it")
    parser.add_argument("readme", help="README.md")
    args = parser.parse_args()
    blocks = read_blocks(args.readme)
    if args.blocks:
        wanted = args.blocks.split(",")
        missing = [name for name in wanted if name not in [block[0] for block in blocks]]
        if missing:
            sys.exit(f"{args.readme} has no block marked quick-start: {', '.join(missing)}")
        blocks = [block for block in blocks if block[0] in wanted]
    if not blocks:
        sys.exit(f"{args.readme} has no block marked quick-start")
    script = script_of(blocks, args.folder, args.programs_under)
    if args.print:
        print(script, end="")
        return 0
    run = subprocess.run(["bash", "-c", script])
    if run.returncode != 0:
        return 1
    print(f"quick start: {', '.join(block[0] for block in blocks)}: every command line ran", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
