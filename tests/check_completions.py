#!/usr/bin/env python3
"""Checks clustertool's shell completions (completions/) against its help.

usage: tests/check_completions.py --clustertool PATH --completions DIR
           --check lists|bash|zsh|fish [--shell PATH]

What clustertool offers: the commands of "clustertool --help", the options
of its "Options:" section, and for each command the options of
"clustertool COMMAND --help". Each check compares that, as sets, with what
a completion gives:

- lists: what the three scripts name, read from the lists each script's
  header describes (no shell needed);
- bash, zsh, fish: what the shell itself completes with the script loaded:
  "clustertool " (the commands), "clustertool -" (the program's options),
  "clustertool COMMAND -" (its options; "clustertool repack --" too), and
  files and folders for an operand ("clustertool COMMAND " in a folder that
  holds a file and a folder). zsh runs the completion function with
  _describe and _arguments stood in for by functions that print what they
  are given (the names, the argument descriptions), since only an interactive zsh completes.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_man_pages import help_commands, help_options, help_text  # noqa: E402
import check_man_pages  # noqa: E402

failures = []


def fail(text):
    failures.append(text)
    print(f"error: {text}", file=sys.stderr, flush=True)


def offered(clustertool):
    """The commands, the program's options and each command's options."""
    text = help_text([clustertool, "--help"])
    if text is None:
        return None
    commands = set(help_commands(text))
    section = re.search(r"^Options:\n((?:  .*\n)+)", text, re.MULTILINE)
    program = set(help_options(section.group(1))) if section else set()
    by_command = {}
    for command in commands:
        command_text = help_text([clustertool, command, "--help"])
        if command_text is not None:
            by_command[command] = set(help_options(command_text))
    if not commands or not program:
        fail(f"{clustertool} --help shows no commands or no options: has its text changed its form?")
    return commands, program, by_command


def compare(source, what, found, expected):
    for name in sorted(expected - found):
        fail(f"{source}: {what} lacks {name}")
    for name in sorted(found - expected):
        fail(f"{source}: {what} has {name}, which clustertool's help does not")


def compare_all(source, found, expected):
    commands, program, by_command = expected
    found_commands, found_program, found_by_command = found
    compare(source, "the commands", found_commands, commands)
    compare(source, "the program's options", found_program, program)
    for command in sorted(commands):
        compare(source, f"the options of {command}", found_by_command.get(command, set()),
                by_command.get(command, set()))


def read(path):
    """The script without its comment lines."""
    try:
        with open(path, encoding="utf-8") as file:
            return "\n".join(line for line in file.read().split("\n") if not line.lstrip().startswith("#"))
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror}")
        return ""


def words_of(text):
    return set(text.split())


def zsh_described_options(descriptions):
    """The options that zsh _arguments descriptions name: each description is an option
    ("--tsv[...]", "(-q --quiet)-q[...]") or a positional ("*:file:_files")."""
    options = set()
    for description in descriptions:
        match = re.match(r"(?:\([^)]*\))?\*?(--?[A-Za-z0-9][A-Za-z0-9-]*)", description)
        if match:
            options.add(match.group(1))
    return options


def expand_braces(text):
    """zsh's {a,b} in a word, as the shell expands it."""
    match = re.search(r"\{([^{}]*)\}", text)
    if not match:
        return [text]
    return [expanded for part in match.group(1).split(",")
            for expanded in expand_braces(text[:match.start()] + part + text[match.end():])]


def zsh_words(text):
    """The words of a zsh command line of quoted and unquoted pieces, with
    quotes removed and braces expanded; $name stays as it is."""
    words = []
    for word in re.findall(r"(?:'[^']*'|[^\s'])+", text):
        unquoted = re.sub(r"'([^']*)'", lambda m: m.group(1).replace("{", "\0").replace("}", "\1"), word)
        words += [w.replace("\0", "{").replace("\1", "}") for w in expand_braces(unquoted)]
    return words


def lists_bash(path):
    text = read(path)
    commands = re.search(r"^\s*local commands='([^']*)'", text, re.MULTILINE)
    program = re.search(r"compgen -W '([^']*)'", text)
    common = re.search(r'compgen -W "\$options ([^"]*)"', text)
    if not (commands and program and common):
        fail(f"{path}: no commands='...', compgen -W '...' or compgen -W \"$options ...\" line: "
             f"has the script changed its layout?")
        return set(), set(), {}
    by_command = {}
    for names, options in re.findall(r"^\s*([a-z][a-z0-9| -]*)\) options='([^']*)'", text, re.MULTILINE):
        for name in names.replace("|", " ").split():
            by_command[name] = words_of(options) | words_of(common.group(1))
    return words_of(commands.group(1)), words_of(program.group(1)), by_command


def zsh_array(text, name):
    match = re.search(r"local -a " + name + r"=\((.*?)\)\n", text, re.DOTALL)
    return zsh_words(match.group(1)) if match else None


def lists_zsh(path):
    text = read(path)
    commands = zsh_array(text, "commands")
    program = zsh_array(text, "program_options")
    help_specs = zsh_array(text, "help")
    if commands is None or program is None or help_specs is None:
        fail(f"{path}: no commands=(...), program_options=(...) or help=(...): has the script changed its layout?")
        return set(), set(), {}
    by_command = {}
    for names, descriptions in re.findall(r"^\s*\(([a-z][a-z0-9| -]*)\) _arguments (.*?) ;;", text, re.MULTILINE):
        words = zsh_words(descriptions)
        options = zsh_described_options(w for w in words if not w.startswith("$"))
        if "$help" in words:
            options |= zsh_described_options(help_specs)
        for name in names.replace("|", " ").split():
            by_command[name] = options
    return ({entry.split(":", 1)[0] for entry in commands}, {entry.split(":", 1)[0] for entry in program},
            by_command)


def lists_fish(path):
    text = read(path)
    names = re.search(r"^set -l commands (.*)$", text, re.MULTILINE)
    if not names:
        fail(f"{path}: no 'set -l commands ...' line: has the script changed its layout?")
        return set(), set(), {}
    all_commands = names.group(1).split()
    commands, program, by_command = set(), set(), {}
    for line in text.split("\n"):
        condition = re.search(r'-n "([^"]*)"', line)
        if not line.startswith("complete ") or not condition:
            continue
        options = {"-" + s for s in re.findall(r" -s (\S+)", line)} | {"--" + l for l in re.findall(r" -l (\S+)", line)}
        if condition.group(1).startswith("not __fish_seen_subcommand_from"):
            commands |= set(re.findall(r" -a (\S+)", line))
            program |= options
            continue
        seen = re.match(r"__fish_seen_subcommand_from (.*)$", condition.group(1))
        if not seen:
            fail(f"{path}: a condition the check does not know: {condition.group(1)}")
            continue
        for name in seen.group(1).replace("$commands", " ".join(all_commands)).split():
            by_command.setdefault(name, set()).update(options)
    missing = set(all_commands) - commands
    if missing:
        fail(f"{path}: the commands {', '.join(sorted(missing))} of 'set -l commands' are never offered")
    return commands, program, by_command


def run(command, cwd):
    shown = " ".join(command[:3])
    try:
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        fail(f"{shown} did not run: {error}")
        return []
    if result.returncode != 0:
        fail(f"{shown} gave status {result.returncode}: {result.stderr.decode('utf-8', 'replace')}")
    return [line for line in result.stdout.decode("utf-8", "replace").split("\n") if line]


BASH_QUERY = r'''
source "$1"
shift
function=$(complete -p clustertool | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "no completion function for clustertool" >&2; exit 1; }
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" clustertool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''

ZSH_QUERY = r'''
_describe() { local name=${@[-1]}; print -rl -- ${${(P)name}%%:*} }
_arguments() { print -rl -- "$@" }
script=$1
shift
words=("$@")
CURRENT=$#
PREFIX=${words[-1]}
source $script
'''


def shell_completer(shell, script, path):
    """A function that gives what the shell completes for a command line's
    words (the last one being completed) in a folder."""
    if shell == "bash":
        return lambda words, cwd: run([path, "--norc", "--noprofile", "-c", BASH_QUERY, "bash", script] + words, cwd)
    if shell == "zsh":
        return lambda words, cwd: run([path, "-f", "-c", ZSH_QUERY, "zsh", script] + words, cwd)

    def fish(words, cwd):
        line = " ".join(words)
        lines = run([path, "--no-config", "-c", 'source $argv[1]; complete -C"$argv[2]"', script, line], cwd)
        return [entry.split("\t", 1)[0] for entry in lines]
    return fish


def check_shell(shell, script, path, expected):
    complete = shell_completer(shell, script, path)
    commands, program, by_command = expected
    with tempfile.TemporaryDirectory() as empty, tempfile.TemporaryDirectory() as holding:
        open(os.path.join(holding, "a.rif"), "w").close()
        os.mkdir(os.path.join(holding, "sub"))
        found_commands = set(complete(["clustertool", ""], empty))
        found_program = set(complete(["clustertool", "-"], empty))
        found_by_command = {}
        for command in sorted(commands):
            answer = complete(["clustertool", command, "-"], empty)
            found_by_command[command] = zsh_described_options(answer) if shell == "zsh" else set(answer)
            operands = complete(["clustertool", command, ""], holding)
            if shell == "zsh":  # a positional description that completes with _files
                files = any(re.match(r"\*?:[^:]*:_files$", entry) for entry in operands)
            else:
                files = {"a.rif", "sub"} <= {entry.rstrip("/") for entry in operands}
            if not files:
                fail(f"{shell}: 'clustertool {command} ' offers no files and folders: {operands}")
        double = complete(["clustertool", "repack", "--"], empty)
        double = zsh_described_options(double) if shell == "zsh" else set(double)
        compare(f"{shell} on 'clustertool repack --'", "the completions", double,
                {o for o in by_command.get("repack", set()) if o.startswith("--")}
                if shell != "zsh" else by_command.get("repack", set()))
    compare_all(f"{shell} with {script}", (found_commands, found_program, found_by_command), expected)
    print(f"{shell}: completes the commands {', '.join(sorted(found_commands))} and their options")


def main():
    parser = argparse.ArgumentParser(description="Checks clustertool's shell completions against its help.")
    parser.add_argument("--clustertool", required=True, help="the clustertool whose help the completions follow")
    parser.add_argument("--completions", required=True, help="the folder of the completion scripts")
    parser.add_argument("--check", required=True, choices=["lists", "bash", "zsh", "fish"])
    parser.add_argument("--shell", help="the shell to run (bash, zsh, fish): its path")
    args = parser.parse_args()
    # The shells run in folders of their own.
    args.clustertool = os.path.abspath(args.clustertool)
    args.completions = os.path.abspath(args.completions)
    scripts = {"bash": os.path.join(args.completions, "clustertool.bash"),
               "zsh": os.path.join(args.completions, "_clustertool"),
               "fish": os.path.join(args.completions, "clustertool.fish")}

    expected = offered(args.clustertool)
    failures.extend(check_man_pages.failures)
    if expected is not None:
        if args.check == "lists":
            for shell, read_lists in (("bash", lists_bash), ("zsh", lists_zsh), ("fish", lists_fish)):
                compare_all(scripts[shell], read_lists(scripts[shell]), expected)
            print(f"the scripts name the commands {', '.join(sorted(expected[0]))} and their options")
        else:
            check_shell(args.check, scripts[args.check], args.shell or args.check, expected)
    if failures:
        print(f"{len(failures)} differences between the completions and clustertool's help", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
