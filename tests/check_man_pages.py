#!/usr/bin/env python3
"""Checks that the manual pages (man/PROGRAM.1) and README.md do not drift apart.

usage: tests/check_man_pages.py --man-dir man --programs Varnock,Tollwen,clustertool
           [--readme README.md [--required Varnock,...]] [--clustertool PATH]
           [--version VERSION]

- The message lines of each page (every .It line of its MESSAGES section) are
  the lines of README.md's message tables for that program: the tables whose
  first heading cell is "line" (or "message") in the README section that
  starts with "## PROGRAM"; the lines are the code spans of their first
  column. A program in --required must have such a table.
- Given --clustertool, every command and option that "clustertool --help"
  shows is in clustertool's page (a .Cm in SYNOPSIS, a .Ss in COMMANDS, a
  .Fl), and every one-word .Ss of COMMANDS is a command of the help. Each
  command's own help ("clustertool COMMAND --help") is read too: its options
  are in the page, and those that the general help does not show are in the
  command's .Ss of COMMANDS.

- Given --version, each page's .Os line shows it: the page holds the
  version, so that "man -l man/PROGRAM.1" shows the right one from the tree.

Message lines are read from a subset of mdoc: words, quoted words, the font
macros (Li, Ar, Sy, Em, Cm, Pa, No), Ns, and single-character punctuation,
spaced as mdoc spaces them.
"""
import argparse
import re
import subprocess
import sys

FONT_MACROS = {"Li", "Ar", "Sy", "Em", "Cm", "Pa", "No"}
OTHER_MACROS = {"Ql", "Dq", "Sq", "Pq", "Qq", "Op", "Fl", "Xr", "Sx", "Nm", "Dv", "Ev", "Va", "Fa",
                "Fn", "Ic", "Pf", "Ap", "Aq", "Bq", "Brq", "Eo", "Ec", "Xo", "Xc"}
CLOSING = set(".,:?!);]")  # glued to the word before
OPENING = set("([")        # glued to the word after

failures = []


def fail(text):
    failures.append(text)
    print(f"error: {text}", file=sys.stderr, flush=True)


def status(text):
    print(text, flush=True)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read().replace("\r", "").split("\n")
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror}")
        return []


def unescape_roff(text):
    for escape, plain in (("\\&", ""), ("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'),
                          ("\\ ", " "), ("\\e", "\\")):
        text = text.replace(escape, plain)
    return text


def split_arguments(line):
    """The arguments of a macro line, each as (quoted, text)."""
    arguments = []
    for match in re.finditer(r'"((?:[^"]|"")*)"|[^ \t]+', line):
        if match.group(1) is not None:
            arguments.append((True, match.group(1).replace('""', '"')))
        else:
            arguments.append((False, match.group(0)))
    return arguments


def message_text(page, line):
    """The text an .It line of a message list prints."""
    text = ""
    glue = False  # no space before the next word
    for quoted, word in split_arguments(line):
        if not quoted:
            if word in FONT_MACROS:
                continue
            if word == "Ns":
                glue = True
                continue
            if word in OTHER_MACROS:
                fail(f"{page}: the message line '.It {line}' uses {word}; message lines take only words, "
                     f"quoted words, {', '.join(sorted(FONT_MACROS))}, Ns and punctuation")
                continue
            if word in CLOSING:
                text += word
                glue = False
                continue
            if word in OPENING:
                if text and not glue:
                    text += " "
                text += word
                glue = True
                continue
        if text and not glue:
            text += " "
        text += unescape_roff(word)
        glue = False
    return text


def section_title(line):
    """The title of a .Sh or .Ss line, or None for other lines."""
    match = re.match(r"\.S[hs][ \t]+(.*)$", line)
    return match.group(1).strip().replace('"', "") if match else None


def section_lines(lines, section, prefix):
    """The lines of the page's section (.Sh SECTION) that start with the
    pattern prefix, with the prefix cut off."""
    found = []
    inside = False
    for line in lines:
        if re.match(r"\.Sh[ \t]", line):
            inside = section_title(line) == section
        elif inside:
            match = re.match(prefix + "(.*)$", line)
            if match:
                found.append(match.group(1))
    return found


def page_messages(page, lines):
    return [message_text(page, item) for item in section_lines(lines, "MESSAGES", r"\.It[ \t]+")]


def readme_messages(readme, lines, program):
    """The first-column code spans of the message tables in README's section
    of the program, and how many such tables there are."""
    messages = []
    tables = 0
    inside = False
    state = "outside"  # outside, heading, rows, other: where in a table the line is
    for line in lines:
        if line.startswith("## "):
            inside = re.match(r"## +" + re.escape(program) + r"([ :,(]|$)", line) is not None
            state = "outside"
            continue
        if not inside:
            continue
        if not re.match(r" *\|", line):
            state = "outside"
            continue
        row = re.sub(r"^ *\|", "", line.replace("\\|", "\0"))
        first = row.split("|", 1)[0].strip()
        if state == "outside":
            if first.lower() in ("line", "message"):
                state = "heading"
                tables += 1
            else:
                state = "other"
        elif state == "heading":
            state = "rows"  # the |---| line
        elif state == "rows":
            spans = re.findall(r"`([^`]+)`", first)
            if not spans:
                fail(f"{readme}, {program}: a message table row without a code span: {line}")
            messages += [span.replace("\0", "|") for span in spans]
    return messages, tables


def check_messages(args, readme_lines, program):
    page = f"{args.man_dir}/{program}.1"
    from_page = page_messages(page, read_lines(page))
    from_readme, tables = readme_messages(args.readme, readme_lines, program)
    if not from_page:
        fail(f"{page} has no message lines (.It lines in its MESSAGES section)")
    if tables == 0:
        if program in args.required:
            fail(f"{args.readme} has no message table (first heading cell 'line') in a section '## {program}'")
        else:
            status(f"{program}: {args.readme} has no message table for it yet; only its page lists its messages")
        return
    for text in from_page:
        if text not in from_readme:
            fail(f"{program}: '{text}' is a message line of {page} but not of {args.readme}'s table")
    for text in from_readme:
        if text not in from_page:
            fail(f"{program}: '{text}' is a message line of {args.readme}'s table but not of {page}")
    status(f"{program}: {len(from_page)} message lines in the page, {len(from_readme)} in {args.readme}")


def help_text(command):
    """What the command prints on standard output, or None when it fails."""
    shown = " ".join(command)
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        fail(f"{shown} did not run: {error}")
        return None
    if run.returncode != 0:
        fail(f"{shown} gave status {run.returncode}")
        return None
    return run.stdout.decode("utf-8", "replace").replace("\r", "")


def help_commands(text):
    """The commands the help lists: the lines under a heading "Commands..."
    that start with two spaces and a name."""
    commands = []
    inside = False
    for line in text.split("\n"):
        if line.startswith("Commands"):
            inside = True
        elif re.match(r"[^ ]", line):
            inside = False
        elif inside:
            match = re.match(r"  ([a-z][a-z0-9-]*)( |$)", line)
            if match and match.group(1) not in commands:
                commands.append(match.group(1))
    return commands


def help_options(text):
    """The options the help shows, in order, each once."""
    found = re.findall(r"(?:^|(?<=[ \t,\[|(]))(--?[A-Za-z][A-Za-z0-9-]*)", text, re.MULTILINE)
    return list(dict.fromkeys(found))


def page_options(lines):
    """The options of the page, all of them and by the .Ss subsection of
    COMMANDS they stand in: every argument that follows Fl, up to the next
    macro."""
    everywhere = set()
    by_command = {}
    section = subsection = None
    for line in lines:
        if not line.startswith("."):
            continue
        if re.match(r"\.Sh[ \t]", line):
            section, subsection = section_title(line), None
        elif re.match(r"\.Ss[ \t]", line):
            subsection = section_title(line)
        flag = False
        # Without its dot, the line's own macro counts too: ".Fl x" flags x.
        for _, word in split_arguments(line[1:]):
            if word == "Fl":
                flag = True
            elif re.fullmatch(r"[A-Z][a-z][a-z]?", word) or word.startswith("."):
                flag = False
            elif flag and word not in ("|", ","):
                option = unescape_roff("-" + word)
                everywhere.add(option)
                if section == "COMMANDS" and subsection:
                    by_command.setdefault(subsection, set()).add(option)
    return everywhere, by_command


def check_help(args):
    page = f"{args.man_dir}/clustertool.1"
    text = help_text([args.clustertool, "--help"])
    if text is None:
        return
    commands = help_commands(text)
    options = help_options(text)
    if not commands or not options:
        fail(f"{args.clustertool} --help shows no commands or no options: has its text changed its form?")

    lines = read_lines(page)
    synopsis_commands = [entry.strip() for entry in section_lines(lines, "SYNOPSIS", r"\.Cm[ \t]+")]
    sections = [entry.strip() for entry in section_lines(lines, "COMMANDS", r"\.Ss[ \t]+")]
    documented, documented_by_command = page_options(lines)

    for command in commands:
        if command not in synopsis_commands:
            fail(f"clustertool: the command '{command}' of --help has no '.Cm {command}' in the SYNOPSIS of {page}")
        if command not in sections:
            fail(f"clustertool: the command '{command}' of --help has no '.Ss {command}' in the COMMANDS of {page}")
    for section in sections:
        if re.fullmatch(r"[a-z0-9-]+", section) and section not in commands:
            fail(f"clustertool: {page} describes the command '{section}', which --help does not show")
    for option in options:
        if option not in documented:
            fail(f"clustertool: the option '{option}' of --help is not in {page} (as .Fl)")

    # A command's own help may show options that the general one leaves out:
    # those belong to the command's subsection.
    shown = list(options)
    for command in commands:
        command_text = help_text([args.clustertool, command, "--help"])
        if command_text is None:
            continue
        for option in help_options(command_text):
            if option in options:
                continue
            if option not in shown:
                shown.append(option)
            if option not in documented:
                fail(f"clustertool: the option '{option}' of '{command} --help' is not in {page} (as .Fl)")
            elif option not in documented_by_command.get(command, set()):
                fail(f"clustertool: the option '{option}' of '{command} --help' is not in '.Ss {command}' "
                     f"of the COMMANDS of {page} (as .Fl)")
    status(f"clustertool: the page covers the commands {', '.join(commands)} "
           f"and the options {', '.join(shown)}")


def check_version(args, program, version):
    page = f"{args.man_dir}/{program}.1"
    shown = [line for line in read_lines(page) if re.match(r"\.Os([ \t]|$)", line)]
    if len(shown) != 1:
        fail(f"{page} has {len(shown)} .Os lines, not one")
        return
    words = [word for _, word in split_arguments(shown[0][3:])]
    if not words or words[-1] != version:
        fail(f"{page}: '{shown[0]}' does not end with the version {version} of project(VERSION)")
        return
    status(f"{program}: the page shows version {version}")


def main():
    parser = argparse.ArgumentParser(description="Checks the manual pages against README.md and clustertool --help.")
    parser.add_argument("--readme", help="README.md, whose message tables the pages' MESSAGES must be")
    parser.add_argument("--man-dir", required=True, help="the folder of the pages PROGRAM.1")
    parser.add_argument("--programs", required=True, help="the programs whose pages are checked, comma-separated")
    parser.add_argument("--required", default="", help="the programs that must have a README message table")
    parser.add_argument("--clustertool", help="the clustertool whose --help the page must cover")
    parser.add_argument("--version", help="the version each page must show")
    args = parser.parse_args()
    args.required = [name for name in args.required.split(",") if name]
    programs = [name for name in args.programs.split(",") if name]

    if args.readme:
        readme_lines = read_lines(args.readme)
        for program in programs:
            check_messages(args, readme_lines, program)
    if args.version:
        for program in programs:
            check_version(args, program, args.version)
    if args.clustertool:
        check_help(args)
    if failures:
        print(f"{len(failures)} differences between the manual pages and README.md, --help or the version",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
