#!/usr/bin/env python3
"""Transcripts of everything the programs show their users, to compare two builds.

  transcripts.py record --clustertool PATH --varnock PATH --tollwen PATH
                        --make-samples PATH [--scratch DIR] [--keep-scratch] OUT_DIR
  transcripts.py compare A_DIR B_DIR

`record` runs a fixed suite of command lines of clustertool, Varnock and
Tollwen, each case in a fresh scratch folder holding the demo archive that
make_samples writes (under archive/) and what the case sets up beside it,
and writes into OUT_DIR (made; it must not hold anything yet) a manifest,
manifest.json, and the bytes it names: for each step of each case its
command line, standard output, standard error and exit status, and for
each case every file, folder and link that its steps added, changed or
removed in its scratch folder (bytes, mode, link target). `clustertool
serve` is run on the demo archive too, and the answers to a set of
requests (status, headers, body) are recorded.

`compare` prints every difference between two transcripts, case by case
(stdout, stderr, status, a file added, removed or changed, a server's
answer), with a short diff of text; status 0 when they are the same, 1
when not, 2 when a transcript cannot be read.

What varies between two runs of one build is kept out: the programs run
under their plain names as argv[0], with a fixed environment (LC_ALL=C,
TZ=UTC, umask 022, TMPDIR in the scratch root), on relative paths; the
scratch folder's path, the server's port and its token are replaced by
<SCRATCH>, <ROOT>, <PORT> and <TOKEN>, and a Date-like header's value by
<VOLATILE>. So two records of one build compare equal, and a change that
a user can see shows as a difference. The programs list a folder's files
in the order the file system gives them, and that order is part of what
they print: make both records on one file system (the default scratch
place, or the same --scratch). A typical use, before and after a
refactor:

  B=build; tests/transcripts.py record --clustertool $B/clustertool/clustertool \
      --varnock $B/resource_extractor/Varnock --tollwen $B/speech_extractor/Tollwen \
      --make-samples $B/testdata/make_samples /tmp/t-before
  (the refactor; cmake --build build; the same record into /tmp/t-after)
  tests/transcripts.py compare /tmp/t-before /tmp/t-after
"""

import argparse
import difflib
import hashlib
import http.client
import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading

FORMAT = 1
TIMEOUT = 60  # seconds a step may take before it is stopped and recorded as such

# --- the demo archive's paths, as the cases give them (relative to the scratch folder)

RIF = "archive/demo.rif"
MASK = "archive/*.clu"
MORE = "archive/more/*.clu"
VOICES = "archive/speech/voices.clu"
SPEECH = "archive/speech/*.clu"
EDITS = "archive/speech-edits"
COMMANDS = ("list", "check", "extract", "repack", "speech-list", "speech-check", "speech-extract", "speech-repack",
            "serve")

# --- steps of a case


class Run:
    """One command line: a program (clustertool, Varnock or Tollwen) and its arguments, in cwd."""

    def __init__(self, program, *args, cwd="."):
        self.program = program
        self.args = list(args)
        self.cwd = cwd

    def describe(self):
        return command_line(self.cwd, [self.program] + self.args)


class Do:
    """A change made by the script between two command lines (an edit of a file a program wrote)."""

    def __init__(self, what, action):
        self.what = what
        self.action = action

    def describe(self):
        return "# " + self.what


class Serve:
    """clustertool serve with these arguments, the requests sent to it, then SIGINT."""

    def __init__(self, args, requests, cwd="."):
        self.args = list(args)
        self.requests = requests
        self.cwd = cwd

    def describe(self):
        return command_line(self.cwd, ["clustertool", "serve"] + self.args)


class Case:
    def __init__(self, name, *steps, setup=()):
        self.name = name
        self.steps = list(steps)
        self.setup = list(setup)


def command_line(cwd, words):
    """The command line as a shell would take it, for the manifest and the report."""
    line = " ".join(shell_quote(word) for word in words)
    return line if cwd == "." else "(cd %s && %s)" % (cwd, line)


def shell_quote(text):
    if text and all(c.isalnum() or c in "-_./=:,+@%" for c in text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


# --- set-up helpers: each takes the scratch folder


def write(path, data):
    def make(scratch):
        full = os.path.join(scratch, path)
        os.makedirs(os.path.dirname(full) or ".", exist_ok=True)
        with open(full, "wb") as file:
            file.write(data if isinstance(data, bytes) else data.encode())
    return make


def append(path, data):
    def make(scratch):
        with open(os.path.join(scratch, path), "ab") as file:
            file.write(data)
    return make


def mkdir(path):
    return lambda scratch: os.makedirs(os.path.join(scratch, path), exist_ok=True)


def remove(path):
    return lambda scratch: os.remove(os.path.join(scratch, path))


def truncate(path, size):
    return lambda scratch: os.truncate(os.path.join(scratch, path), size)


def symlink(target, path):
    return lambda scratch: os.symlink(target, os.path.join(scratch, path))


def copy(source, path):
    def make(scratch):
        full = os.path.join(scratch, path)
        os.makedirs(os.path.dirname(full) or ".", exist_ok=True)
        shutil.copyfile(os.path.join(scratch, source), full)
    return make


def rif(clusters):
    """An index: clusters as (name, [[(id, offset, size), ...] for each section])."""
    out = struct.pack("<I", len(clusters)) + b"".join(struct.pack("<I", 10 + i) for i in range(len(clusters)))
    for name, sections in clusters:
        out += name.encode().ljust(32, b"\0")
        out += struct.pack("<I", len(sections)) + b"".join(struct.pack("<I", 1 + i) for i in range(len(sections)))
        for entries in sections:
            out += struct.pack("<I", len(entries))
            out += b"".join(struct.pack("<I", e[0]) for e in entries)
            out += b"".join(struct.pack("<II", e[1], e[2]) for e in entries)
    return out


# Two clusters that write the same name 0000002A.0 (the table's *).
REPEATED_RIF = rif([("MAPS", [[(0x2A, 0, 30), (0x2B, 30, 16)]]), ("Sounds", [[(0x2A, 37, 16)]])])
# An entry at 2^31 and one past the end of maps.clu (70046 bytes).
FAR_RIF = rif([("MAPS", [[(0x2A, 0, 30), (0x2B, 0x80000000, 4), (0x2C, 70000, 100)]])])


def journal_line(body):
    checksum = 2166136261
    for byte in body.encode():
        checksum = ((checksum ^ byte) * 16777619) & 0xFFFFFFFF
    return "%s #%08X\n" % (body, checksum)


def journal(folder, kind="header"):
    """A journal of a stopped repack in folder: 'header' (stopped after its first record, so it
    is rolled back), 'torn' (its first record cut short), 'damaged' (an unreadable record before
    a readable one), 'foreign' (written for another folder)."""
    def make(scratch):
        full = os.path.join(scratch, folder)
        os.makedirs(full, exist_ok=True)
        st = os.stat(full)
        inode = st.st_ino + (1 if kind == "foreign" else 0)
        header = journal_line("clustertool-journal 2 0 %d %d" % (st.st_dev, inode))
        text = {"header": header, "foreign": header, "torn": header[:15],
                "damaged": header + "not a record\n" + journal_line("D")}[kind]
        with open(os.path.join(full, ".clustertool-journal"), "w") as file:
            file.write(text)
    return make


def wave_chunks(data):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("no RIFF WAVE file")
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        yield tag, at + 8, size
        at += 8 + size + (size & 1)


def negated_wave(data):
    """The same WAVE file with every 16-bit sample negated: an edit that keeps the format."""
    out = bytearray(data)
    for tag, start, size in wave_chunks(data):
        if tag == b"data":
            for at in range(start, start + size - 1, 2):
                value = struct.unpack_from("<h", data, at)[0]
                struct.pack_into("<h", out, at, max(-32768, min(32767, -value)))
    return bytes(out)


def rate_changed_wave(data, rate):
    out = bytearray(data)
    for tag, start, _ in wave_chunks(data):
        if tag == b"fmt ":
            block = struct.unpack_from("<H", data, start + 12)[0]
            struct.pack_into("<II", out, start + 4, rate, rate * block)
    return bytes(out)


def transform(source, path, how):
    def make(scratch):
        with open(os.path.join(scratch, source), "rb") as file:
            data = file.read()
        full = os.path.join(scratch, path)
        os.makedirs(os.path.dirname(full) or ".", exist_ok=True)
        with open(full, "wb") as file:
            file.write(how(data))
    return make


# --- the suite


def replacements(folder="replacements"):
    """A replacements folder: a changed resource for every cluster, one for MAPS alone (maps/),
    one for Sounds alone (SOUNDS/, the name in other letters' case), one that holds its own bytes."""
    return [write(folder + "/0000002B.0", "a changed resource\n"),
            write(folder + "/maps/0000002A.1", "the second section's resource, replaced for MAPS only\n"),
            write(folder + "/SOUNDS/00000100.0", b"\x00\x01\x02\x03" * 300),
            write(folder + "/0000002A.0", "The first map, as plain text.\n")]


def http_requests():
    """(label, method, path, headers, token): token False sends no Authorization."""
    return [
        ("address with the token", "GET", "/?token=<TOKEN>", {}, False),
        ("page", "GET", "/", {}, True),
        ("page's style", "GET", "/viewer.css", {}, True),
        ("page's script", "GET", "/viewer.js", {}, True),
        ("archive", "GET", "/api/archive", {}, True),
        ("archive, HEAD", "HEAD", "/api/archive", {}, True),
        ("entries of cluster 0", "GET", "/api/clusters/0/entries", {}, True),
        ("entries of cluster 1", "GET", "/api/clusters/1/entries", {}, True),
        ("entries of cluster 2", "GET", "/api/clusters/2/entries", {}, True),
        ("a text resource", "GET", "/api/clusters/0/sections/0/entries/0", {}, True),
        ("a large resource", "GET", "/api/clusters/0/sections/1/entries/0", {}, True),
        ("an empty resource", "GET", "/api/clusters/0/sections/1/entries/1", {}, True),
        ("a range", "GET", "/api/clusters/0/sections/0/entries/0", {"Range": "bytes=10-19"}, True),
        ("an open range", "GET", "/api/clusters/0/sections/1/entries/0", {"Range": "bytes=69990-"}, True),
        ("a suffix range", "GET", "/api/clusters/0/sections/0/entries/0", {"Range": "bytes=-5"}, True),
        ("a range outside", "GET", "/api/clusters/0/sections/0/entries/0", {"Range": "bytes=100-200"}, True),
        ("two ranges", "GET", "/api/clusters/0/sections/0/entries/0", {"Range": "bytes=0-1,3-4"}, True),
        ("slots of speech 0", "GET", "/api/speech/0/slots", {}, True),
        ("slots of speech 1", "GET", "/api/speech/1/slots", {}, True),
        ("a sample", "GET", "/api/speech/1/slots/0.wav", {}, True),
        ("another sample", "GET", "/api/speech/1/slots/2.wav", {}, True),
        ("a range of a sample", "GET", "/api/speech/1/slots/3.wav", {"Range": "bytes=40-99"}, True),
        ("a sample of no speech cluster", "GET", "/api/speech/0/slots/0.wav", {}, True),
        ("an empty slot", "GET", "/api/speech/1/slots/1.wav", {}, True),
        ("no such route", "GET", "/api/nothing", {}, True),
        ("no such cluster", "GET", "/api/clusters/9/entries", {}, True),
        ("no such entry", "GET", "/api/clusters/0/sections/0/entries/99", {}, True),
        ("no such slot", "GET", "/api/speech/1/slots/99.wav", {}, True),
        ("a malformed number", "GET", "/api/clusters/-1/entries", {}, True),
        ("a path that leaves", "GET", "/api/clusters/%2e%2e/entries", {}, True),
        ("without the token", "GET", "/api/archive", {}, False),
        ("the page without the token", "GET", "/", {}, False),
        ("a wrong token", "GET", "/api/archive", {"Authorization": "Bearer " + "0" * 32}, False),
        ("another Host", "GET", "/api/archive", {"Host": "evil.example:<PORT>"}, True),
        ("POST from elsewhere", "POST", "/api/archive", {}, True),
        ("POST from the viewer", "POST", "/api/archive", {"Origin": "http://127.0.0.1:<PORT>"}, True),
    ]


def suite():
    cases = []
    add = cases.append
    ct = lambda *args, cwd=".": Run("clustertool", *args, cwd=cwd)
    # Several command lines of clustertool in one case: for runs that write nothing.
    cts = lambda *lines: [ct(*line) for line in lines]
    out = [mkdir("out")]
    wav = [mkdir("wav")]

    # Help, version, no arguments.
    add(Case("clustertool-help", *cts(["--help"], ["-h"], ["help"])))
    add(Case("clustertool-version", *cts(["--version"], ["--version", "list"])))
    add(Case("clustertool-no-args", ct()))
    for command in COMMANDS:
        add(Case(command + "-help", *cts([command, "--help"], [command, "-h"], [command, "--version"], [command])))
    add(Case("list-help-after-operand", ct("list", RIF, "--help")))
    for program, too_many in (("Varnock", ["../" + RIF, "../" + MASK, "x"]), ("Tollwen", ["../" + SPEECH, "x"])):
        add(Case(program.lower() + "-help", *[Run(program, *args, cwd="out") for args in
                                                ([], ["--help"], ["--version"], too_many)], setup=out))
    add(Case("varnock-empty-args", Run("Varnock", "", "../" + RIF, "", "../" + MORE, cwd="out"), setup=out))

    # Usage errors.
    add(Case("unknown-command", ct("frobnicate", RIF)))
    add(Case("unknown-option", ct("--frobnicate")))
    add(Case("list-usage-errors", *cts(["list", "--frobnicate", RIF], ["list", "--tsv", "--json", RIF],
                                       ["list", RIF, RIF], ["list", "--", "--json"])))
    add(Case("check-usage-errors", *cts(["check", RIF], ["check", "--json", "-x", RIF, MASK])))
    add(Case("extract-usage-errors", *cts(["extract", RIF, MASK, "-C"], ["extract", "-O", "-C", "out", RIF, MASK],
                                          ["extract", "--only", "2A.0", RIF, MASK], ["extract", RIF])))
    add(Case("repack-no-outdir", ct("repack", RIF, MASK, MORE, "replacements"), setup=replacements()))
    add(Case("repack-operands-swapped", ct("repack", "replacements", "repacked", RIF, MASK, MORE),
             setup=replacements() + [mkdir("repacked")]))
    add(Case("repack-expanded-mask", ct("repack", RIF, "archive/maps.clu", "archive/SOUNDS.clu",
                                        "archive/stray.clu", "replacements", "repacked"), setup=replacements()))
    add(Case("speech-usage-errors", *cts(["speech-list", VOICES, VOICES], ["speech-list", "--json", "--tsv", VOICES],
                                         ["speech-check", "--tsv", VOICES],
                                         ["speech-extract", "--only", "0000F34A.mp3", SPEECH],
                                         ["speech-extract", "-C", "wav", "-O", SPEECH])))
    add(Case("speech-repack-usage-errors", *cts(["speech-repack", VOICES, EDITS],
                                                ["speech-repack", "--tsv", "--json", VOICES, EDITS, "out"],
                                                ["speech-repack", VOICES, EDITS, "out", "more"])))
    add(Case("speech-repack-swapped", ct("speech-repack", EDITS, "out", VOICES), setup=out))
    add(Case("serve-usage-errors", *cts(["serve", "--port", "abc", RIF, MASK], ["serve", "--port", "0", RIF, MASK],
                                        ["serve", RIF, MASK, "--speech"], ["serve", "--frobnicate", RIF, MASK])))

    # Indexes that are missing or are something else.
    add(Case("list-not-an-index", *cts(["list", "archive/nothing.rif"], ["list", "archive/stray.clu"],
                                       ["list", VOICES], ["list", "archive"])))
    add(Case("list-index-cut-short", ct("list", RIF), setup=[truncate(RIF, 100)]))
    add(Case("check-not-an-index", *cts(["check", "archive/nothing.rif", MASK], ["check", "archive/stray.clu", MASK],
                                        ["check", MASK, RIF], ["check", "archive", MASK])))
    add(Case("extract-missing-index", ct("extract", "-C", "out", "archive/nothing.rif", MASK)))
    add(Case("repack-speech-cluster", ct("repack", VOICES, SPEECH, "replacements", "out"), setup=replacements()))
    add(Case("speech-list-not-speech", *cts(["speech-list", RIF], ["speech-list", "archive/speech/notes.clu"],
                                            ["speech-list", "archive/speech/nothing.clu"],
                                            ["speech-list", "archive/speech"])))
    add(Case("speech-repack-not-speech", *cts(["speech-repack", RIF, EDITS, "out"],
                                              ["speech-repack", "archive/speech/notes.clu", EDITS, "out"])))
    add(Case("serve-missing-index", ct("serve", "archive/nothing.rif", MASK)))
    add(Case("varnock-not-an-index", *[Run("Varnock", *args, cwd="out") for args in (
        ["../archive/nothing.rif", "../" + MASK], ["../archive/stray.clu", "../" + MASK], ["../archive", "../" + MASK],
        ["../" + MASK, "../" + RIF])], setup=out))

    # list.
    add(Case("list", *cts(["list", RIF], ["list", "--tsv", RIF], ["list", "--json", RIF])))
    add(Case("list-repeated", *cts(["list", "archive/repeated.rif"], ["list", "--tsv", "archive/repeated.rif"],
                                   ["list", "archive/repeated.rif", "--json"]),
             setup=[write("archive/repeated.rif", REPEATED_RIF)]))

    # check.
    cut_maps = [truncate("archive/maps.clu", 1000)]
    no_sounds = [remove("archive/SOUNDS.clu")]
    dangling = [symlink("nothing.clu", "archive/ghost.clu")]
    far = [write("archive/far.rif", FAR_RIF)]
    twice = [copy("archive/maps.clu", "archive/more/MAPS.clu")]
    control = [write("archive/line\nbreak\x1b.clu", "a name with control characters\n")]
    check = lambda name, *operands, setup=(): add(Case(name, ct("check", *operands), ct("check", "--json", *operands),
                                                       setup=setup))
    check("check", RIF, MASK, MORE)
    check("check-one-mask", RIF, MASK)
    check("check-cluster-cut-short", RIF, MASK, MORE, setup=cut_maps)
    check("check-missing-cluster", RIF, MASK, MORE, setup=no_sounds)
    check("check-mask-finds-nothing", RIF, "archive/*.xyz", MORE)
    check("check-folder-as-mask", RIF, "archive", MORE)
    check("check-nothing-checked", RIF, SPEECH)
    check("check-journal", RIF, MASK, MORE, setup=[journal("archive")])
    check("check-journal-damaged", RIF, MASK, MORE, setup=[journal("archive", "damaged")])
    check("check-dangling-link", RIF, MASK, MORE, setup=dangling)
    check("check-entries-outside", "archive/far.rif", MASK, setup=far)
    check("check-cluster-twice", RIF, MASK, MORE, setup=twice)
    check("check-control-characters", RIF, MASK, MORE, setup=control)
    add(Case("check-same-mask-twice", ct("check", RIF, MASK, MORE, MASK)))
    add(Case("check-journal-above", ct("check", RIF, MASK, MORE), setup=[journal(".", "torn")]))
    add(Case("check-journal-foreign", ct("check", RIF, MASK, MORE), setup=[journal("archive", "foreign")]))
    add(Case("check-journal-link", ct("check", RIF, MASK, MORE),
             setup=[symlink("demo.rif", "archive/.clustertool-journal")]))

    # extract.
    add(Case("extract-here", ct("extract", RIF, MASK, MORE)))
    add(Case("extract-C", ct("extract", "-C", "out", RIF, MASK, MORE)))
    add(Case("extract-C-parent-missing", ct("extract", "-C", "a/b", RIF, MASK)))
    add(Case("extract-only", ct("extract", "-C", "out", "--only", "0000002A.0", "--only", "00000101", RIF, MASK, MORE)))
    add(Case("extract-only-lower-case", ct("extract", "-C", "out", "--only", "0000002a", RIF, MASK)))
    add(Case("extract-only-names-nothing", ct("extract", "-C", "out", "--only", "0000FFFF.0", "--only", "0000002B.0",
                                              RIF, MASK, MORE)))
    add(Case("extract-O-only", ct("extract", "-O", "--only", "0000002A.0", RIF, MASK)))
    add(Case("extract-O", ct("extract", "-O", RIF, MASK, MORE)))
    add(Case("extract-quiet", ct("extract", "-C", "out", "--quiet", RIF, MASK)))
    add(Case("extract-cluster-cut-short", ct("extract", "-C", "out", RIF, MASK, MORE), setup=cut_maps))
    add(Case("extract-mask-finds-nothing", ct("extract", "-C", "out", RIF, "archive/*.xyz", MORE)))
    add(Case("extract-folder-as-mask", ct("extract", "-C", "out", RIF, "archive")))
    add(Case("extract-repeated", ct("extract", "-C", "out", "archive/repeated.rif", MASK),
             setup=[write("archive/repeated.rif", REPEATED_RIF)]))
    add(Case("extract-over-link", ct("extract", "-C", "out", "--only", "0000002B.0", RIF, MASK),
             setup=[mkdir("out"), symlink("../archive/stray.clu", "out/0000002B.0")]))
    add(Case("extract-dangling-link", ct("extract", "-C", "out", RIF, MASK, MORE), setup=dangling))

    # Varnock and Tollwen.
    add(Case("varnock", Run("Varnock", "../" + RIF, "../" + MASK, cwd="out"), setup=out))
    add(Case("varnock-more", Run("Varnock", "../" + RIF, "../" + MORE, cwd="out"), setup=out))
    add(Case("varnock-cluster-cut-short", Run("Varnock", "../" + RIF, "../" + MASK, cwd="out"), setup=out + cut_maps))
    add(Case("varnock-mask-finds-nothing", Run("Varnock", "../" + RIF, "../archive/*.xyz", cwd="out"), setup=out))
    add(Case("varnock-dangling-link", Run("Varnock", "../" + RIF, "../" + MASK, cwd="out"), setup=out + dangling))
    add(Case("varnock-control-characters", Run("Varnock", "../" + RIF, "../" + MASK, cwd="out"),
             setup=out + control))
    add(Case("varnock-repeated", Run("Varnock", "../archive/repeated.rif", "../" + MASK, cwd="out"),
             setup=out + [write("archive/repeated.rif", REPEATED_RIF)]))
    add(Case("varnock-entries-outside", Run("Varnock", "../archive/far.rif", "../" + MASK, cwd="out"),
             setup=out + far))
    add(Case("tollwen", Run("Tollwen", "../" + SPEECH, cwd="wav"), setup=wav))
    add(Case("tollwen-cluster-cut-short", Run("Tollwen", "../" + VOICES, cwd="wav"),
             setup=wav + [truncate(VOICES, 50000)]))
    add(Case("tollwen-mask-finds-nothing", Run("Tollwen", "../archive/speech/*.xyz", cwd="wav"), setup=wav))
    add(Case("tollwen-folder-as-mask", Run("Tollwen", "../archive/speech", cwd="wav"), setup=wav))
    add(Case("tollwen-not-speech", Run("Tollwen", "../" + MASK, cwd="wav"), setup=wav))

    # speech-list, speech-check, speech-extract.
    cut_voices = [truncate(VOICES, 50000)]
    add(Case("speech-list", *cts(["speech-list", VOICES], ["speech-list", "--tsv", VOICES],
                                 ["speech-list", "--json", VOICES])))
    add(Case("speech-list-cut-short", *cts(["speech-list", VOICES], ["speech-list", "--tsv", VOICES],
                                           ["speech-list", "--json", VOICES]), setup=cut_voices))
    speech_check = lambda name, *operands, setup=(): add(Case(name, ct("speech-check", *operands),
                                                              ct("speech-check", "--json", *operands), setup=setup))
    speech_check("speech-check", VOICES)
    speech_check("speech-check-mask", SPEECH)
    speech_check("speech-check-cut-short", VOICES, setup=cut_voices)
    speech_check("speech-check-mask-finds-nothing", "archive/speech/*.xyz", VOICES)
    speech_check("speech-check-folder-as-mask", "archive/speech")
    speech_check("speech-check-dangling-link", SPEECH, setup=[symlink("nothing.clu", "archive/speech/ghost.clu")])
    add(Case("speech-extract", ct("speech-extract", "-C", "wav", SPEECH)))
    add(Case("speech-extract-here", ct("speech-extract", VOICES)))
    add(Case("speech-extract-only", ct("speech-extract", "-C", "wav", "--only", "0000f34a.WAV", SPEECH)))
    add(Case("speech-extract-O-only", ct("speech-extract", "-O", "--only", "0000B492.wav", SPEECH)))
    add(Case("speech-extract-only-names-nothing", ct("speech-extract", "-C", "wav", "--only", "12345678.wav", VOICES)))
    add(Case("speech-extract-quiet", ct("speech-extract", "-C", "wav", "--quiet", SPEECH)))
    add(Case("speech-extract-cut-short", ct("speech-extract", "-C", "wav", VOICES), setup=cut_voices))
    add(Case("speech-extract-mask-finds-nothing", ct("speech-extract", "-C", "wav", "archive/speech/*.xyz")))

    # repack.
    both = (RIF, MASK, MORE)
    add(Case("repack", ct("repack", *both, "replacements", "repacked"), setup=replacements()))
    add(Case("repack-compact", ct("repack", "--compact", *both, "replacements", "repacked"), setup=replacements()))
    add(Case("repack-quiet", ct("repack", "--quiet", *both, "replacements", "repacked"), setup=replacements()))
    add(Case("repack-empty-replacements", ct("repack", *both, "replacements", "repacked"),
             setup=[mkdir("replacements")]))
    add(Case("repack-compact-empty-replacements", ct("repack", "--compact", *both, "replacements", "repacked"),
             setup=[mkdir("replacements")]))
    add(Case("repack-then-varnock",
             ct("repack", *both, "replacements", "repacked"),
             Run("Varnock", "../repacked/demo.rif", "../repacked/*.clu", cwd="out"),
             Run("Varnock", "../repacked/demo.rif", "../repacked/more/*.clu", cwd="out"),
             setup=replacements() + out))
    add(Case("repack-missing-cluster", ct("repack", RIF, MASK, "replacements", "repacked"), setup=replacements()))
    add(Case("repack-partial", ct("repack", "--partial", RIF, MASK, "replacements", "repacked"),
             setup=replacements()))
    add(Case("repack-partial-quiet", ct("repack", "--partial", "-q", RIF, MASK, "replacements", "repacked"),
             setup=replacements()))
    add(Case("repack-bad-names", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("replacements/notes.txt", "x"), write("replacements/2A.0", "x"),
                                     mkdir("replacements/maps/deeper")]))
    add(Case("repack-names-no-entry", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("replacements/0000FFFF.0", "x"),
                                     write("replacements/EXTRA/0000002A.0", "x")]))
    add(Case("repack-two-folders-one-cluster", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("replacements/MAPS/0000002B.0", "x")]))
    add(Case("repack-folder-no-cluster", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("replacements/nosuch/0000002A.0", "x")]))
    add(Case("repack-replacements-missing", ct("repack", *both, "replacements", "repacked")))
    add(Case("repack-replacements-a-file", ct("repack", *both, RIF, "repacked")))
    add(Case("repack-outdir-is-archive", ct("repack", *both, "replacements", "archive"), setup=replacements()))
    add(Case("repack-outdir-is-replacements", ct("repack", *both, "replacements", "replacements"),
             setup=replacements()))
    add(Case("repack-outdir-below-replacements", ct("repack", *both, "replacements", "replacements/maps"),
             setup=replacements()))
    add(Case("repack-outdir-a-file", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("repacked", "a file\n")]))
    add(Case("repack-over-old-output", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [write("repacked/demo.rif", "an old index\n"), write("repacked/keep.txt", "kept\n"),
                                     symlink("../archive/stray.clu", "repacked/maps.clu")]))
    add(Case("repack-cluster-cut-short", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + cut_maps))
    add(Case("repack-cut-short-but-replaced", ct("repack", "--compact", *both, "replacements", "repacked"),
             setup=[truncate("archive/SOUNDS.clu", 5000), write("replacements/00000101.0", "short\n")]))
    add(Case("repack-cluster-twice", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + twice))
    add(Case("repack-entries-outside", ct("repack", "archive/far.rif", MASK, "replacements", "repacked"),
             setup=far + [mkdir("replacements")]))
    add(Case("repack-journal-rolled-back", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [journal("repacked")]))
    add(Case("repack-journal-torn", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [journal("repacked", "torn")]))
    add(Case("repack-journal-damaged", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [journal("repacked", "damaged")]))
    add(Case("repack-journal-foreign", ct("repack", *both, "replacements", "repacked"),
             setup=replacements() + [journal("repacked", "foreign")]))
    add(Case("repack-varnock-folder-edited",
             Run("Varnock", "../" + RIF, "../" + MASK, cwd="resources"),
             Run("Varnock", "../" + RIF, "../" + MORE, cwd="resources"),
             Do("append a line to resources/0000002B.0", append("resources/0000002B.0", b"one line more\n")),
             ct("repack", *both, "resources", "repacked"),
             ct("repack", "--compact", *both, "resources", "compacted"),
             setup=[mkdir("resources")]))

    # speech-repack.
    sr = lambda *args: ct("speech-repack", *args)
    add(Case("speech-repack", sr(VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-compact", sr("--compact", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-tsv", sr("--tsv", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-json", sr("--json", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-compact-tsv", sr("--compact", "--tsv", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-compact-json", sr("--compact", "--json", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-quiet", sr("--quiet", VOICES, EDITS, "speech-repacked")))
    add(Case("speech-repack-empty-replacements", sr("--compact", VOICES, "replacements", "speech-repacked"),
             setup=[mkdir("replacements")]))
    add(Case("speech-repack-then-tollwen",
             sr(VOICES, EDITS, "speech-repacked"),
             Run("Tollwen", "../speech-repacked/*.clu", cwd="wav"), setup=wav))
    add(Case("speech-repack-tollwen-folder-edited",
             Run("Tollwen", "../" + VOICES, cwd="wav"),
             Do("negate every sample of wav/0000F34A.wav",
                transform("wav/0000F34A.wav", "wav/0000F34A.wav", negated_wave)),
             sr(VOICES, "wav", "speech-repacked"),
             sr("--compact", "--json", VOICES, "wav", "speech-compacted"),
             Run("Tollwen", "../speech-repacked/voices.clu", cwd="wav-repacked"),
             Run("Tollwen", "../speech-compacted/voices.clu", cwd="wav-compacted"),
             setup=wav + [mkdir("wav-repacked"), mkdir("wav-compacted")]))
    add(Case("speech-repack-tollwen-folder-unedited",
             Run("Tollwen", "../" + VOICES, cwd="wav"),
             sr(VOICES, "wav", "speech-repacked"),
             sr("--compact", VOICES, "wav", "speech-compacted"), setup=wav))
    add(Case("speech-repack-renamed-edit", sr(VOICES, "replacements", "speech-repacked"),
             setup=[copy(EDITS + "/0000B492.wav", "replacements/0000F34A.wav"),
                    transform(EDITS + "/0000B492.wav", "replacements/00000000.wav", negated_wave)]))
    format_change = [transform(EDITS + "/0000B492.wav", "replacements/0000B492.wav",
                               lambda d: rate_changed_wave(d, 11025))]
    add(Case("speech-repack-format-change", sr(VOICES, "replacements", "speech-repacked"), setup=format_change))
    add(Case("speech-repack-allow-format-change", sr("--allow-format-change", VOICES, "replacements",
                                                     "speech-repacked"), setup=format_change))
    add(Case("speech-repack-bad-names", sr(VOICES, "replacements", "speech-repacked"),
             setup=[copy(EDITS + "/0000B492.wav", "replacements/hello.wav"),
                    copy(EDITS + "/0000B492.wav", "replacements/B492.wav"),
                    copy(EDITS + "/0000B492.wav", "replacements/00000001.wav"),
                    mkdir("replacements/folder")]))
    add(Case("speech-repack-wave-cut-short", sr(VOICES, "replacements", "speech-repacked"),
             setup=[copy(EDITS + "/0000B492.wav", "replacements/0000B492.wav"),
                    truncate("replacements/0000B492.wav", 1000)]))
    add(Case("speech-repack-not-a-wave", sr(VOICES, "replacements", "speech-repacked"),
             setup=[write("replacements/0000B492.wav", "no sound at all\n")]))
    add(Case("speech-repack-cluster-cut-short", sr(VOICES, EDITS, "speech-repacked"), setup=cut_voices))
    add(Case("speech-repack-outdir-is-input", sr(VOICES, EDITS, "archive/speech")))
    add(Case("speech-repack-outdir-is-replacements", sr(VOICES, EDITS, EDITS)))
    add(Case("speech-repack-replacements-missing", sr(VOICES, "replacements", "speech-repacked")))
    add(Case("speech-repack-over-old-output", sr(VOICES, EDITS, "speech-repacked"),
             setup=[write("speech-repacked/voices.clu", "an old cluster\n")]))
    add(Case("speech-repack-journal-rolled-back", sr(VOICES, EDITS, "speech-repacked"),
             setup=[journal("speech-repacked")]))
    add(Case("speech-repack-json-journal-rolled-back", sr("--json", VOICES, EDITS, "speech-repacked"),
             setup=[journal("speech-repacked")]))
    add(Case("speech-repack-journal-damaged", sr(VOICES, EDITS, "speech-repacked"),
             setup=[journal("speech-repacked", "damaged")]))

    # serve.
    add(Case("serve", Serve(["demo.rif", "*.clu", "more/*.clu", "--speech", "speech/*.clu"], http_requests(),
                            cwd="archive")))
    add(Case("serve-speech-only", Serve(["--speech", "speech/*.clu"], [
        ("archive", "GET", "/api/archive", {}, True),
        ("no cluster", "GET", "/api/clusters/0/entries", {}, True),
        ("slots", "GET", "/api/speech/1/slots", {}, True)], cwd="archive")))
    add(Case("serve-problems", Serve(["demo.rif", "*.clu", "--speech", "speech/*.clu"], [
        ("archive", "GET", "/api/archive", {}, True),
        ("entries of a cluster cut short", "GET", "/api/clusters/0/entries", {}, True),
        ("a resource past the end", "GET", "/api/clusters/0/sections/1/entries/0", {}, True),
        ("a cluster without a file", "GET", "/api/clusters/2/entries", {}, True),
        ("slots cut short", "GET", "/api/speech/1/slots", {}, True),
        ("a sample past the end", "GET", "/api/speech/1/slots/0.wav", {}, True),
        ("a sample inside the part left", "GET", "/api/speech/1/slots/3.wav", {"Range": "bytes=0-43"}, True)],
        cwd="archive"), setup=cut_maps + cut_voices))
    return cases


# --- recording


class Recorder:
    def __init__(self, programs, root, out_dir):
        self.programs = programs
        self.root = root
        self.out_dir = out_dir
        self.tmp = os.path.join(root, ".tmp")
        os.makedirs(self.tmp)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "LANG": "C", "TZ": "UTC",
                    "TMPDIR": self.tmp, "HOME": root}
        self.pristine = os.path.join(root, ".demo")
        subprocess.run([programs["make_samples"], self.pristine], check=True, stdin=subprocess.DEVNULL)

    def normalise(self, data, scratch, extra=()):
        pairs = list(extra)
        for path, mark in ((scratch, b"<SCRATCH>"), (self.root, b"<ROOT>")):
            for form in {path, os.path.realpath(path)}:
                pairs.append((os.fsencode(form), mark))
        pairs.sort(key=lambda pair: -len(pair[0]))
        for old, new in pairs:
            data = data.replace(old, new)
        return data

    def store(self, case_dir, name, data):
        relative = case_dir + "/" + name
        full = os.path.join(self.out_dir, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as file:
            file.write(data)
        return relative

    def record_case(self, number, case):
        scratch = os.path.join(self.root, case.name)
        os.makedirs(scratch)
        copy_tree(self.pristine, os.path.join(scratch, "archive"))
        for make in case.setup:
            make(scratch)
        before = snapshot(scratch)
        case_dir = "cases/%03d-%s" % (number, case.name)
        steps = []
        for index, step in enumerate(case.steps, 1):
            entry = {"command": step.describe()}
            if isinstance(step, Do):
                try:
                    step.action(scratch)
                    entry["result"] = "done"
                except Exception as error:  # a file the programs should have written is not there
                    entry["result"] = self.normalise(("failed: %s" % error).encode(), scratch).decode()
            elif isinstance(step, Run):
                entry.update(self.run(scratch, case_dir, index, step))
            else:
                entry.update(self.serve(scratch, case_dir, index, step))
            steps.append(entry)
        after = snapshot(scratch)
        files = {}
        stored = 0
        for path in sorted(set(before) | set(after)):
            old, new = before.get(path), after.get(path)
            if old == new:
                continue
            change = "added" if old is None else "removed" if new is None else "changed"
            item = {"change": change}
            if new is not None:
                item.update({k: v for k, v in new.items() if k != "data"})
                if "data" in new:
                    stored += 1
                    item["bytes"] = self.store(case_dir, "files/%03d" % stored, new["data"])
            else:
                item["kind"] = old["kind"]
            files[os.fsdecode(path)] = item
        return {"steps": steps, "files": files}

    def run(self, scratch, case_dir, index, step):
        argv = [step.program] + step.args
        try:
            result = subprocess.run(argv, executable=self.programs[step.program.lower()],
                                    cwd=os.path.join(scratch, step.cwd), env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            status = exit_status(result.returncode)
            stdout, stderr = result.stdout, result.stderr
        except subprocess.TimeoutExpired as expired:
            status = "did not end within %d s" % TIMEOUT
            stdout, stderr = expired.stdout or b"", expired.stderr or b""
        return {"status": status,
                "stdout": self.store(case_dir, "%d.stdout" % index, self.normalise(stdout, scratch)),
                "stderr": self.store(case_dir, "%d.stderr" % index, self.normalise(stderr, scratch))}

    def serve(self, scratch, case_dir, index, step):
        process = subprocess.Popen(["clustertool", "serve"] + step.args, executable=self.programs["clustertool"],
                                   cwd=os.path.join(scratch, step.cwd), env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        stdout = b""
        answers = []
        marks = []
        try:
            first = read_line(process.stdout, TIMEOUT)
            stdout += first
            prefix = b"Serving at http://127.0.0.1:"
            if not first.startswith(prefix):
                raise RuntimeError("no address printed")
            rest = first[len(prefix):].strip().decode("ascii")
            port, token = rest.split("/")[0], rest.split("token=")[1]
            stdout += read_line(process.stdout, TIMEOUT)
            marks = [(token.encode(), b"<TOKEN>"), (port.encode(), b"<PORT>")]
            for number, (label, method, path, headers, with_token) in enumerate(step.requests, 1):
                answer = request(int(port), token, method, path, headers, with_token)
                answers.append({"request": "%s %s%s%s" % (method, path, "".join(
                    ", %s: %s" % item for item in sorted(headers.items())), "" if with_token else ", no token"),
                    "label": label,
                    "answer": self.store(case_dir, "%d.http-%02d" % (index, number),
                                         self.normalise(answer, scratch, marks))})
            process.send_signal(signal.SIGINT)
        except Exception as error:
            answers.append({"request": "(none)", "label": "the server failed: %s" % error, "answer": None})
            process.kill()
        try:
            rest, stderr = process.communicate(timeout=TIMEOUT)
            status = exit_status(process.returncode)
        except subprocess.TimeoutExpired:
            process.kill()
            rest, stderr = process.communicate()
            status = "did not end within %d s of SIGINT" % TIMEOUT
        stdout += rest
        return {"status": status,
                "stdout": self.store(case_dir, "%d.stdout" % index, self.normalise(stdout, scratch, marks)),
                "stderr": self.store(case_dir, "%d.stderr" % index, self.normalise(stderr, scratch, marks)),
                "requests": answers}


VOLATILE_HEADERS = {"date", "expires", "last-modified", "age", "etag"}


def request(port, token, method, path, headers, with_token):
    """The answer as bytes: status line, headers (in the order sent), blank line, body."""
    sent = {name: value.replace("<PORT>", str(port)) for name, value in headers.items()}
    sent.setdefault("Host", "127.0.0.1:%d" % port)
    if with_token:
        sent.setdefault("Authorization", "Bearer " + token)
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    try:
        connection.request(method, path.replace("<TOKEN>", token), headers=sent)
        response = connection.getresponse()
        body = response.read()
        lines = ["HTTP/%d.%d %d %s" % (response.version // 10, response.version % 10, response.status,
                                       response.reason)]
        for name, value in response.getheaders():
            lines.append("%s: %s" % (name, "<VOLATILE>" if name.lower() in VOLATILE_HEADERS else value))
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body
    finally:
        connection.close()


def read_line(stream, timeout):
    got = []
    reader = threading.Thread(target=lambda: got.append(stream.readline()), daemon=True)
    reader.start()
    reader.join(timeout)
    if not got:
        raise RuntimeError("the server printed no line in %d s" % timeout)
    return got[0]


def exit_status(code):
    if code < 0:
        try:
            return "signal " + signal.Signals(-code).name
        except ValueError:
            return "signal %d" % -code
    return code


def copy_tree(source, target):
    """Copies in sorted order, so that every scratch folder lists its files alike."""
    os.makedirs(target)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if os.path.isdir(path):
            copy_tree(path, os.path.join(target, name))
        else:
            shutil.copyfile(path, os.path.join(target, name))


def snapshot(folder):
    """Relative path (bytes) -> kind, mode and bytes or link target, for everything below folder."""
    found = {}

    def walk(relative):
        full = os.path.join(os.fsencode(folder), relative) if relative else os.fsencode(folder)
        for name in sorted(os.listdir(full)):
            path = os.path.join(relative, name) if relative else name
            st = os.lstat(os.path.join(full, name))
            mode = "%04o" % stat.S_IMODE(st.st_mode)
            if stat.S_ISLNK(st.st_mode):
                found[path] = {"kind": "link", "target": os.fsdecode(os.readlink(os.path.join(full, name)))}
            elif stat.S_ISDIR(st.st_mode):
                found[path] = {"kind": "dir", "mode": mode}
                walk(path)
            elif stat.S_ISREG(st.st_mode):
                with open(os.path.join(full, name), "rb") as file:
                    data = file.read()
                found[path] = {"kind": "file", "mode": mode, "size": len(data),
                               "sha256": hashlib.sha256(data).hexdigest(), "data": data}
            else:
                found[path] = {"kind": "other", "mode": mode}

    walk(b"")
    return found


def record(arguments):
    programs = {"clustertool": os.path.abspath(arguments.clustertool), "varnock": os.path.abspath(arguments.varnock),
                "tollwen": os.path.abspath(arguments.tollwen),
                "make_samples": os.path.abspath(arguments.make_samples)}
    for name, path in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit("transcripts.py: %s: %s is not a program" % (name, path))
    out_dir = os.path.abspath(arguments.out_dir)
    if os.path.exists(out_dir) and (not os.path.isdir(out_dir) or os.listdir(out_dir)):
        sys.exit("transcripts.py: %s: exists and is not an empty folder" % out_dir)
    os.makedirs(out_dir, exist_ok=True)
    os.umask(0o022)
    root = tempfile.mkdtemp(prefix="transcripts-", dir=arguments.scratch)
    try:
        recorder = Recorder(programs, root, out_dir)
        manifest = {"format": FORMAT, "cases": []}
        for number, case in enumerate(suite(), 1):
            manifest["cases"].append(dict(name=case.name, **recorder.record_case(number, case)))
        with open(os.path.join(out_dir, "manifest.json"), "w") as file:
            json.dump(manifest, file, indent=1, sort_keys=True)
            file.write("\n")
        print("%d cases recorded in %s" % (len(manifest["cases"]), out_dir))
    finally:
        if arguments.keep_scratch:
            print("scratch folders kept in " + root)
        else:
            shutil.rmtree(root)


# --- comparing


def load(folder):
    try:
        with open(os.path.join(folder, "manifest.json")) as file:
            manifest = json.load(file)
    except (OSError, ValueError) as error:
        print("transcripts.py: %s: no transcript: %s" % (folder, error), file=sys.stderr)
        sys.exit(2)
    if manifest.get("format") != FORMAT:
        print("transcripts.py: %s: a transcript of another format" % folder, file=sys.stderr)
        sys.exit(2)
    return manifest


def read_bytes(folder, relative):
    if relative is None:
        return None
    with open(os.path.join(folder, relative), "rb") as file:
        return file.read()


def show_difference(a, b, limit=24, width=160):
    """A short account of how two byte strings differ: a unified diff of text (long lines cut, with
    the first difference shown in its context), else the sizes and the first byte that differs."""
    def text(data):
        if b"\0" in data:
            return None
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return None

    def cut(line):
        line = line.rstrip("\n").replace("\r", "\\r")
        return line if len(line) <= width else line[:width] + "..."

    first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    ta, tb = text(a), text(b)
    if ta is None or tb is None:
        return "    binary: %d bytes against %d, first difference at byte %d" % (len(a), len(b), first)
    lines = list(difflib.unified_diff(ta.splitlines(keepends=True), tb.splitlines(keepends=True), "A", "B", n=1))
    shown = ["    " + cut(line) for line in lines[:limit]]
    if len(lines) > limit:
        shown.append("    ... %d more lines of diff" % (len(lines) - limit))
    if not lines or all(line.startswith(("---", "+++", "@@")) for line in lines):
        shown.append("    (they differ in line ends or the last line end)")
    if any(len(line) > width for line in lines):
        line = a[:first].count(b"\n") + 1
        start = a.rfind(b"\n", 0, first) + 1
        context = lambda data: data[max(start, first - 40):first + 40].decode("utf-8", "replace")
        shown.append("    first difference at line %d, column %d: A %r, B %r" % (line, first - start + 1, context(a),
                                                                                 context(b)))
    return "\n".join(shown)


def compare(arguments):
    a_dir, b_dir = arguments.a_dir, arguments.b_dir
    a = {case["name"]: case for case in load(a_dir)["cases"]}
    b = {case["name"]: case for case in load(b_dir)["cases"]}
    differences = 0

    def report(case, what, detail=None):
        nonlocal differences
        differences += 1
        print("%s: %s" % (case, what))
        if detail:
            print(detail)

    for name in list(a) + [n for n in b if n not in a]:
        if name not in b:
            report(name, "case only in A")
            continue
        if name not in a:
            report(name, "case only in B")
            continue
        ca, cb = a[name], b[name]
        sa, sb = ca["steps"], cb["steps"]
        for index in range(max(len(sa), len(sb))):
            if index >= len(sa) or index >= len(sb):
                report(name, "step %d only in %s" % (index + 1, "A" if index < len(sa) else "B"))
                continue
            xa, xb = sa[index], sb[index]
            where = "step %d (%s)" % (index + 1, xa["command"])
            if xa["command"] != xb["command"]:
                report(name, "step %d: command differs: %s / %s" % (index + 1, xa["command"], xb["command"]))
                continue
            for key in ("status", "result"):
                if xa.get(key) != xb.get(key):
                    report(name, "%s: %s differs: %s in A, %s in B" % (where, key, xa.get(key), xb.get(key)))
            for key in ("stdout", "stderr"):
                if key not in xa and key not in xb:
                    continue
                da, db = read_bytes(a_dir, xa.get(key)), read_bytes(b_dir, xb.get(key))
                if da != db:
                    report(name, "%s: %s differs" % (where, key), show_difference(da or b"", db or b""))
            ra, rb = xa.get("requests", []), xb.get("requests", [])
            for number in range(max(len(ra), len(rb))):
                if number >= len(ra) or number >= len(rb):
                    report(name, "%s: request %d only in %s" % (where, number + 1, "A" if number < len(ra) else "B"))
                    continue
                qa, qb = ra[number], rb[number]
                if (qa["request"], qa["label"]) != (qb["request"], qb["label"]):
                    report(name, "%s: request %d differs: %s / %s" % (where, number + 1, qa["request"],
                                                                      qb["request"]))
                    continue
                da, db = read_bytes(a_dir, qa["answer"]), read_bytes(b_dir, qb["answer"])
                if da != db:
                    report(name, "%s: answer to %s (%s) differs" % (where, qa["request"], qa["label"]),
                           show_difference(da or b"", db or b""))
        fa, fb = ca["files"], cb["files"]
        for path in sorted(set(fa) | set(fb)):
            ia, ib = fa.get(path), fb.get(path)
            if ia is None or ib is None:
                present = ia or ib
                report(name, "file %s: %s by the run in %s only (%s)" % (
                    path, present["change"], "A" if ia else "B", present["kind"]))
                continue
            meta_a = {k: v for k, v in ia.items() if k not in ("bytes", "sha256")}
            meta_b = {k: v for k, v in ib.items() if k not in ("bytes", "sha256")}
            if meta_a != meta_b:
                report(name, "file %s: differs: %s in A, %s in B" % (path, json.dumps(meta_a, sort_keys=True),
                                                                      json.dumps(meta_b, sort_keys=True)))
            elif ia.get("sha256") != ib.get("sha256"):
                report(name, "file %s: %s in both, with other bytes" % (path, ia["change"]),
                       show_difference(read_bytes(a_dir, ia["bytes"]), read_bytes(b_dir, ib["bytes"])))
    if differences:
        print("%d difference%s" % (differences, "" if differences == 1 else "s"))
        return 1
    print("%d cases, no differences" % len(a))
    return 0


def main():
    parser = argparse.ArgumentParser(description="Records and compares transcripts of the programs' runs.")
    commands = parser.add_subparsers(dest="command", required=True)
    rec = commands.add_parser("record", help="run the suite and write a transcript into OUT_DIR")
    rec.add_argument("--clustertool", required=True)
    rec.add_argument("--varnock", required=True)
    rec.add_argument("--tollwen", required=True)
    rec.add_argument("--make-samples", required=True)
    rec.add_argument("--scratch", help="the folder to make the scratch folders in (default: the system's)")
    rec.add_argument("--keep-scratch", action="store_true", help="leave the scratch folders for a look")
    rec.add_argument("out_dir", metavar="OUT_DIR")
    cmp = commands.add_parser("compare", help="print every difference between two transcripts")
    cmp.add_argument("a_dir", metavar="A_DIR")
    cmp.add_argument("b_dir", metavar="B_DIR")
    arguments = parser.parse_args()
    if arguments.command == "record":
        record(arguments)
        return 0
    return compare(arguments)


if __name__ == "__main__":
    sys.exit(main())
