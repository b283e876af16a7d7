#!/usr/bin/env python3
"""Checks that the manual pages (man/PROGRAM.1), README.md and the docs do not drift apart.

usage: tests/check_man_pages.py --man-dir man --programs Varnock,Tollwen,clustertool
           [--documents README.md docs/clustertool.md... [--required Varnock,...]]
           [--clustertool PATH] [--version VERSION]

- The message lines of each page (every .It line of its MESSAGES section) are
  the lines of the documents' message tables for that program: the tables
  whose first heading cell is "line" (or "message") in a section of the
  program, one whose heading starts with "## PROGRAM", or any section of a
  document whose title starts with "# PROGRAM"; the lines are the code spans
  of their first column. A program in --required must have such a table.
- Given --clustertool, every command and option that "clustertool --help"
  shows is in clustertool's page (a .Cm in SYNOPSIS, a .Ss in COMMANDS, a
  .Fl), and every one-word .Ss of COMMANDS is a command of the help. Each
  command's own help ("clustertool COMMAND --help") is read too: its options
  are in the page, and those that the general help does not show are in the
  command's .Ss of COMMANDS.
- Given --clustertool, each command's usage line, as "clustertool COMMAND
  --help" prints it, is what the page shows for the command: its own line
  of SYNOPSIS (each starting with .Nm) and the lines under its .Ss of
  COMMANDS; an option's other names (-q for --quiet) may stand beside the
  one the usage line shows. The lines of a block marked "<!-- usage -->" in
  a document are the usage lines, exactly, and name every command.
- Given --clustertool, a sentence of the page or of a document that says
  which commands "take one or more masks" names exactly the commands whose
  usage line shows 'MASK'... (a .Cm of the page, a code span of a document).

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


def names_program(heading, level, program):
    return re.match("#" * level + r" +" + re.escape(program) + r"([ :,(]|$)", heading) is not None


def document_messages(document, lines, program):
    """The first-column code spans of the message tables in the document's
    sections of the program, and how many such tables there are."""
    messages = []
    tables = 0
    whole = bool(lines) and names_program(lines[0], 1, program)
    inside = whole
    state = "outside"  # outside, heading, rows, other: where in a table the line is
    for line in lines:
        if line.startswith("## "):
            inside = whole or names_program(line, 2, program)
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
                fail(f"{document}, {program}: a message table row without a code span: {line}")
            messages += [span.replace("\0", "|") for span in spans]
    return messages, tables


def check_messages(args, documents, program):
    page = f"{args.man_dir}/{program}.1"
    from_page = page_messages(page, read_lines(page))
    from_documents = []
    tables = 0
    for document, lines in documents.items():
        messages, found = document_messages(document, lines, program)
        from_documents += messages
        tables += found
    named = " and ".join(documents)
    if not from_page:
        fail(f"{page} has no message lines (.It lines in its MESSAGES section)")
    if tables == 0:
        if program in args.required:
            fail(f"{named}: no message table (first heading cell 'line') in a section '## {program}' "
                 f"or a document '# {program}'")
        else:
            status(f"{program}: {named} have no message table for it yet; only its page lists its messages")
        return
    for text in from_page:
        if text not in from_documents:
            fail(f"{program}: '{text}' is a message line of {page} but not of a table of {named}")
    for text in from_documents:
        if text not in from_page:
            fail(f"{program}: '{text}' is a message line of a table of {named} but not of {page}")
    status(f"{program}: {len(from_page)} message lines in the page, {len(from_documents)} in {named}")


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


def help_usage(text):
    """The usage line at the top of a command's help, its wrapped lines joined."""
    lines = text.split("\n")
    if not lines or not lines[0].startswith("usage: "):
        return None
    usage = lines[0][len("usage: "):]
    for line in lines[1:]:
        if not line.startswith(" "):
            break
        usage += " " + line.strip()
    return usage


def help_aliases(text):
    """Each option name of the help's option lines ("  -q, --quiet  ...")
    mapped to the last name of its line, the one a usage line writes."""
    aliases = {}
    for line in text.split("\n"):
        match = re.match(r"  (-[^ ,]+(?: [^ ,]+)?(?:, -[^ ,]+(?: [^ ,]+)?)*)(?:  |$)", line)
        if match:
            names = [name.split()[0] for name in match.group(1).split(", ")]
            for name in names:
                aliases[name] = names[-1]
    return aliases


def usage_tokens(text, aliases):
    """A usage line as words and the marks [ ] | ..., quotes dropped, each
    option by the name the usage writes, and alternatives that are one option
    ("-q | --quiet") as that one name."""
    text = text.replace("'", "").replace("...", " ... ")
    tokens = [aliases.get(token, token) for token in re.findall(r"\[|\]|\||[^\s\[\]|]+", text)]
    merged = []
    i = 0
    while i < len(tokens):
        if tokens[i] == "|" and merged and i + 1 < len(tokens) and tokens[i + 1] == merged[-1]:
            i += 2
            continue
        merged.append(tokens[i])
        i += 1
    return merged


SYNOPSIS_MACROS = {"Nm", "Cm", "Op", "Oo", "Oc", "Ar", "Fl", "No", "Ns", "Pa"}


def synopsis_lines(lines):
    """The usage lines the page shows, as (where, text): each line of
    SYNOPSIS that starts with a bare .Nm, and the one that starts the .Ss of
    a command in COMMANDS; each as mdoc renders it (the macros of
    SYNOPSIS_MACROS), up to the first line that is no such macro."""
    found = []
    section = None
    just_titled = False
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.match(r"\.Sh[ \t]", line):
            section = section_title(line)
        starts = line.strip() == ".Nm" and (section == "SYNOPSIS" or (section == "COMMANDS" and just_titled))
        just_titled = re.match(r"\.Ss[ \t]", line) is not None
        if not starts:
            i += 1
            continue
        where = i + 1
        words = []
        glue = False
        i += 1
        while i < len(lines) and lines[i].startswith(".") and lines[i][1:3].strip() in SYNOPSIS_MACROS:
            if lines[i].strip() == ".Nm":
                break
            flag = False
            closing = 0  # the brackets of .Op, closed at the end of the line
            for _, word in split_arguments(lines[i][1:]):
                if word in ("Op", "Oo"):
                    words.append("[")
                    glue, flag = True, False
                    closing += word == "Op"
                    continue
                if word == "Oc":
                    words.append("]")
                    continue
                if word == "Ns":
                    glue = True
                    continue
                if word in SYNOPSIS_MACROS:
                    flag = word == "Fl"
                    continue
                shown = unescape_roff(word)
                if flag and shown not in ("|", ","):
                    shown = "-" + shown
                if glue and words:
                    words[-1] += shown
                else:
                    words.append(shown)
                glue = False
            words += ["]"] * closing
            i += 1
        text = " ".join(words).replace("[ ", "[").replace(" ]", "]")
        found.append((where, text))
    return found


def check_synopsis(page, lines, usages, aliases):
    """Each command's usage line against the page's lines for it."""
    shown_for = {}
    for where, text in synopsis_lines(lines):
        words = text.split()
        if not words or words[0] not in usages:
            continue
        shown_for.setdefault(words[0], []).append(where)
        expected = usage_tokens(usages[words[0]], aliases.get(words[0], {}))
        if usage_tokens(" ".join(words[1:]), aliases.get(words[0], {})) != expected:
            fail(f"clustertool: {page}:{where} shows 'clustertool {text}', but the usage line of "
                 f"'{words[0]} --help' is 'clustertool {words[0]} {usages[words[0]]}'"
                 " (a .Nm missing before a .Cm, or an option or operand changed)")
    for command in usages:
        if len(shown_for.get(command, [])) < 2:
            fail(f"clustertool: {page} shows the usage of '{command}' in {len(shown_for.get(command, []))} of "
                 "its two places: a line of its own in SYNOPSIS (from .Nm) and the first lines of its .Ss")


def check_usage_blocks(documents, usages):
    """The lines of each block marked <!-- usage -->: the usage lines."""
    for document, lines in documents.items():
        for i, line in enumerate(lines):
            if not re.match(r"^<!--\s*usage\s*-->\s*$", line):
                continue
            block = []
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            j += 1
            while j < len(lines) and not lines[j].startswith("```"):
                block.append((j + 1, lines[j]))
                j += 1
            named = set()
            for number, shown in block:
                words = shown.split()
                if len(words) < 2 or words[0] != "clustertool" or words[1] not in usages:
                    continue
                named.add(words[1])
                expected = f"clustertool {words[1]} {usages[words[1]]}"
                if shown != expected:
                    fail(f"clustertool: {document}:{number} shows '{shown}', the usage line is '{expected}'")
            for command in usages:
                if command not in named:
                    fail(f"clustertool: the usage lines of {document}:{i + 1} leave out '{command}'")


def mask_sentences(document, lines):
    """The sentences of a page or document that say which commands take one
    or more masks, each with the commands it names (.Cm arguments in a page,
    code spans in a document)."""
    found = []
    if document.endswith(".md"):
        text = "\n".join(lines)
        for paragraph in re.split(r"\n\s*\n", text):
            for sentence in re.split(r"(?<=[.;:])\s+", paragraph.replace("\n", " ")):
                if "take one or more masks" in sentence:
                    found.append((sentence, set(re.findall(r"`([a-z][a-z0-9-]*)`", sentence))))
        return found
    sentence = []
    for line in lines:
        if line.startswith((".Pp", ".Sh", ".Ss", ".It", ".Bl", ".El")):
            sentence = []
            continue
        sentence.append(line)
        if "take one or more masks" in line:
            named = set()
            for part in sentence:
                match = re.match(r"\.Cm[ \t]+(\S+)", part)
                if match:
                    named.add(match.group(1))
            found.append((" ".join(sentence), named))
        if re.search(r"[.;]$", line) and not line.startswith("."):
            sentence = []
    return found


def check_mask_sentences(files, usages):
    several = {command for command, usage in usages.items() if "'MASK'..." in usage}
    for document, lines in files.items():
        for sentence, named in mask_sentences(document, lines):
            if named != several:
                fail(f"clustertool: {document}: the sentence '{sentence.strip()}' names {sorted(named)}, "
                     f"but the commands that take one or more masks are {sorted(several)}")


def check_help(args, documents):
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
    usages = {}
    aliases = {}
    for command in commands:
        command_text = help_text([args.clustertool, command, "--help"])
        if command_text is None:
            continue
        usage = help_usage(command_text)
        prefix = f"clustertool {command} "
        if usage is None or not usage.startswith(prefix):
            fail(f"clustertool: '{command} --help' does not start with 'usage: {prefix}...'")
        else:
            usages[command] = usage[len(prefix):]
        aliases[command] = help_aliases(command_text)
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
    check_synopsis(page, lines, usages, aliases)
    check_usage_blocks(documents, usages)
    check_mask_sentences({page: lines, **documents}, usages)
    status(f"clustertool: the page covers the commands {', '.join(commands)} "
           f"and the options {', '.join(shown)}, and shows their usage lines")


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


def check_warnings(args, program):
    """The page formats without a warning of groff's mdoc macros, as the
    package's check of the installed pages demands; skipped without groff."""
    page = f"{args.man_dir}/{program}.1"
    try:
        run = subprocess.run(["groff", "-ww", "-z", "-mandoc", page], stderr=subprocess.PIPE, timeout=60)
    except FileNotFoundError:
        return
    warnings = run.stderr.decode("utf-8", "replace").strip()
    if warnings:
        fail(f"{page}: groff warns: {warnings}")


def main():
    parser = argparse.ArgumentParser(description="Checks the manual pages against README.md, the docs and clustertool --help.")
    parser.add_argument("--documents", nargs="+", default=[],
                        help="README.md and the docs, whose message tables the pages' MESSAGES must be")
    parser.add_argument("--man-dir", required=True, help="the folder of the pages PROGRAM.1")
    parser.add_argument("--programs", required=True, help="the programs whose pages are checked, comma-separated")
    parser.add_argument("--required", default="", help="the programs that must have a message table in the documents")
    parser.add_argument("--clustertool", help="the clustertool whose --help the page must cover")
    parser.add_argument("--version", help="the version each page must show")
    args = parser.parse_args()
    args.required = [name for name in args.required.split(",") if name]
    programs = [name for name in args.programs.split(",") if name]

    documents = {document: read_lines(document) for document in args.documents}
    if documents:
        for program in programs:
            check_messages(args, documents, program)
    if args.version:
        for program in programs:
            check_version(args, program, args.version)
    for program in programs:
        check_warnings(args, program)
    if args.clustertool:
        check_help(args, documents)
    if failures:
        print(f"{len(failures)} differences between the manual pages and the documents, --help or the version",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
