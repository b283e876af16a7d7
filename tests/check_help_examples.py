#!/usr/bin/env python3
"""Runs the example of each command's own help in a copy of the demo's folder.

usage: tests/check_help_examples.py --clustertool PATH --demo DIR --scratch DIR

"clustertool help COMMAND" ends with an example, a command line that works
in the demo's folder (cmake/RunDemo.cmake makes it). For every command of
"clustertool --help", its example is run in a fresh copy of DIR under the
scratch folder: it must end with status 0; serve, which serves until it is
stopped, must print its address, and then end with status 0 on SIGINT.
Status 0 when every example works; else each failure on a line of its own.
"""
import argparse
import os
import selectors
import shlex
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_man_pages import help_commands  # noqa: E402

HEADING = "Example, in the demo's folder (build/demo):"
# How long a server may take to print its address, or a command to end,
# before it is taken for hung: a bound on the test, not a measurement.
HANG = 60

failures = []


def fail(text):
    failures.append(text)
    print(f"error: {text}", file=sys.stderr, flush=True)


def example_of(clustertool, command):
    """The words of the command's example, or None."""
    text = subprocess.run([clustertool, "help", command], stdout=subprocess.PIPE, check=True,
                          timeout=HANG).stdout.decode("utf-8")
    lines = text.replace("\r", "").split("\n")
    if HEADING not in lines:
        fail(f"'clustertool help {command}' has no line '{HEADING}'")
        return None
    words = shlex.split(lines[lines.index(HEADING) + 1])
    if words[:2] != ["clustertool", command]:
        fail(f"the example of {command} is no {command} command: {' '.join(words)}")
        return None
    return words


def run_server(command, cwd, shown):
    """Starts the server, waits for its address, stops it with SIGINT."""
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        with selectors.DefaultSelector() as selector:
            selector.register(process.stdout, selectors.EVENT_READ)
            if not selector.select(HANG):
                fail(f"{shown}: printed nothing in {HANG} s")
                return
        first = process.stdout.readline().decode("utf-8", "replace")
        if not first.startswith("Serving at http://127.0.0.1:"):
            fail(f"{shown}: printed {first!r}, not its address; standard error: "
                 f"{process.stderr.read().decode('utf-8', 'replace')!r}")
            return
        process.send_signal(signal.SIGINT)
        status = process.wait(HANG)
        if status != 0:
            fail(f"{shown}: status {status} after SIGINT")
        else:
            print(f"{shown}: served, and ended on SIGINT")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description="Runs each command's help example in a copy of the demo.")
    parser.add_argument("--clustertool", required=True)
    parser.add_argument("--demo", required=True, help="the demo's folder, as cmake/RunDemo.cmake left it")
    parser.add_argument("--scratch", required=True, help="a folder for the copies, made anew")
    args = parser.parse_args()
    clustertool = os.path.abspath(args.clustertool)
    shutil.rmtree(args.scratch, ignore_errors=True)
    whole = subprocess.run([clustertool, "--help"], stdout=subprocess.PIPE, check=True, timeout=HANG)
    commands = help_commands(whole.stdout.decode("utf-8").replace("\r", ""))
    if not commands:
        fail("clustertool --help shows no commands")
    for command in commands:
        words = example_of(clustertool, command)
        if words is None:
            continue
        shown = " ".join(shlex.quote(word) for word in words)
        folder = os.path.join(args.scratch, command)
        shutil.copytree(args.demo, folder, symlinks=True)
        if command == "serve":
            run_server([clustertool] + words[1:], folder, shown)
            continue
        run = subprocess.run([clustertool] + words[1:], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=HANG)
        if run.returncode != 0:
            fail(f"{shown}: status {run.returncode}; standard error: {run.stderr.decode('utf-8', 'replace')!r}")
        else:
            print(f"{shown}: status 0")
    if failures:
        print(f"{len(failures)} help examples do not work in the demo", file=sys.stderr)
        return 1
    print(f"the help examples of {len(commands)} commands work in the demo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
