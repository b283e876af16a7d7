#!/usr/bin/env python3
"""Interrupts repacks at random moments and tells what each left.

usage: tests/interrupt_loop.py BUILD_DIR [--work DIR] [--clusters N | --speech WORKLOAD] [--seed S] [--scale F]
                                         [--within SECONDS]

Not run by ctest: it takes a few minutes. BUILD_DIR is a native build
(clustertool and testdata/make_samples). In WORK_DIR (a fresh temporary
folder by default) it makes an archive of N small clusters (2000 by
default), repacks it once with one set of replacements into out/ (the old
archive) and once with another (the new one), and then, each time from
out/ holding the old archive:

- 60 runs sent one SIGINT at a random moment within 0.3 s of their start;
- 60 runs under `timeout -s INT` with a random duration within 0.3 s;
- 30 runs under `timeout -s TERM`, the same;
- 30 runs sent SIGKILL at a random moment within 0.3 s, each followed by a
  run into out/ that recovers what the killed one left (and then refuses
  its own work: its replacements folder is missing).

After each, out/ holds the old archive exactly, the new one exactly, or
something else; any name of a temporary or journal (.clustertool-*) is a
leftover. It prints, for each kind of run, how many ended old, new and
other, how the runs ended, and the leftovers; the status is 1 when any run
left other or a leftover. With --speech WORKLOAD (speech, speech:4, ...: a
workload of bench/make_bench, from a build configured with
-DCLUSTER_TOOLS_BENCH=ON) the runs are speech-repacks of its speech cluster
instead, the old one with every twentieth sample replaced, the new one with
every tenth, each by Tollwen's file for it with its sound changed; the
new file is then written while the replacements are checked. --scale
multiplies the numbers of runs; --within
sets the window of the moments (0.3 s by default: a repack that takes
longer is then stopped before its commit; --within run, as long as one
uninterrupted run, stops some within the commit and after it). The time of
one uninterrupted run is printed first.
"""
import argparse
import collections
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def tree(folder):
    """Relative path -> digest of a file (or 'dir', or 'link:TARGET')."""
    found = {}
    for base, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[relative] = "link:" + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = "dir"
            else:
                with open(path, "rb") as file:
                    found[relative] = hashlib.sha256(file.read()).hexdigest()
    return found


def leftovers(folder):
    return sorted(name for name in tree(folder) if os.path.basename(name).startswith(".clustertool-"))


def ending(process):
    if process.returncode is None:
        return "running"
    if process.returncode < 0:
        return signal.Signals(-process.returncode).name
    return f"status {process.returncode}"


def speech_replacements(work, build, workload):
    """work/speech.clu from make_bench's workload, and in repl-old/ and repl/
    Tollwen's files of every twentieth and every tenth of its samples, each
    with the low byte of every sound sample changed (an odd last byte kept)."""
    made = os.path.join(work, "workload")
    subprocess.run([os.path.join(build, "bench", "make_bench"), workload, made], check=True)
    shutil.move(os.path.join(made, "archive", "speech.clu"), os.path.join(work, "speech.clu"))
    shutil.rmtree(made)
    decoded = os.path.join(work, "decoded")
    os.makedirs(decoded, exist_ok=True)
    subprocess.run([os.path.join(build, "speech_extractor", "Tollwen"), "../speech.clu"], cwd=decoded, check=True,
                   stdout=subprocess.DEVNULL)
    names = sorted(os.listdir(decoded))
    for folder, every, change in (("repl-old", 20, 0x33), ("repl", 10, 0x5A)):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
        low_byte = bytes(value ^ change for value in range(256))
        for name in names[::every]:
            with open(os.path.join(decoded, name), "rb") as file:
                wave = bytearray(file.read())
            data = wave.find(b"data") + 8
            end = len(wave) - (len(wave) - data) % 2
            wave[data:end:2] = wave[data:end:2].translate(low_byte)
            with open(os.path.join(work, folder, name), "wb") as file:
                file.write(wave)
    shutil.rmtree(decoded)


def main():
    parser = argparse.ArgumentParser(description="Interrupts repacks at random moments.")
    parser.add_argument("build")
    parser.add_argument("--work")
    parser.add_argument("--clusters", type=int, default=2000)
    parser.add_argument("--speech", help="a speech workload of make_bench: speech-repacks of its cluster")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--within", default="0.3", help="seconds, or 'run': as long as one uninterrupted run")
    args = parser.parse_args()
    clustertool = os.path.join(os.path.abspath(args.build), "clustertool", "clustertool")
    make_samples = os.path.join(os.path.abspath(args.build), "testdata", "make_samples")
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="interrupt-loop-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(args.seed)

    if args.speech:
        speech_replacements(work, os.path.abspath(args.build), args.speech)
    else:
        subprocess.run([make_samples, "--small-clusters", str(args.clusters), work], check=True)
        for folder, files in (("repl-old", {"00000100.0": b"the old repack\n"}),
                              ("repl", {"00000105.0": b"the new repack\n", "00000800.0": os.urandom(500)})):
            os.makedirs(os.path.join(work, folder), exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(work, folder, name), "wb") as file:
                    file.write(data)
    out = os.path.join(work, "out")
    pristine = os.path.join(work, "out-old")

    def repack(replacements):
        if args.speech:
            return [clustertool, "speech-repack", "-q", "speech.clu", replacements, "out"]
        return [clustertool, "repack", "-q", "idx.rif", "in/*", replacements, "out"]

    shutil.rmtree(out, ignore_errors=True)
    begun = time.monotonic()
    subprocess.run(repack("repl"), cwd=work, check=True)
    took = time.monotonic() - begun
    new = tree(out)
    shutil.rmtree(out)
    args.within = took if args.within == "run" else float(args.within)
    subprocess.run(repack("repl-old"), cwd=work, check=True)
    old = tree(out)
    shutil.rmtree(pristine, ignore_errors=True)
    shutil.copytree(out, pristine, symlinks=True)

    def reset():
        shutil.rmtree(out, ignore_errors=True)
        shutil.copytree(pristine, out, symlinks=True)

    def started_and_signalled(sig):
        process = subprocess.Popen(repack("repl"), cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, args.within))
        if process.poll() is None:
            process.send_signal(sig)
        process.wait()
        return process

    def under_timeout(name):
        duration = f"{rng.uniform(0.001, args.within):.3f}"
        process = subprocess.Popen(["timeout", "-s", name, duration] + repack("repl"), cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process.wait()
        return process

    def killed_and_recovered():
        process = started_and_signalled(signal.SIGKILL)
        recovery = subprocess.run(repack("no-such-folder"), cwd=work, capture_output=True, text=True)
        line = recovery.stdout.strip()
        said = "rolled back" if "rolled back" in line else "completed" if "completed" in line else "no journal"
        return process, said

    kinds = [
        (f"SIGINT within {args.within} s", 60, lambda: (started_and_signalled(signal.SIGINT), None)),
        ("timeout -s INT", 60, lambda: (under_timeout("INT"), None)),
        ("timeout -s TERM", 30, lambda: (under_timeout("TERM"), None)),
        ("SIGKILL, then a recovery run", 30, killed_and_recovered),
    ]
    bad = False
    what = f"speech workload {args.speech}" if args.speech else f"{args.clusters} clusters"
    print(f"{what} in {work}; one repack takes {took:.2f} s; moments within {args.within} s")
    for label, count, run in kinds:
        count = max(1, round(count * args.scale))
        held = collections.Counter()
        endings = collections.Counter()
        recoveries = collections.Counter()
        left = collections.Counter()
        started = time.monotonic()
        for _ in range(count):
            reset()
            process, said = run()
            endings[ending(process)] += 1
            if said is not None:
                recoveries[said] += 1
            now = tree(out)
            state = "old" if now == old else "new" if now == new else "other"
            held[state] += 1
            for name in leftovers(out):
                left[name] += 1
            if state == "other" or leftovers(out):
                bad = True
        seconds = time.monotonic() - started
        print(f"{label}: {count} runs ({seconds:.1f} s): old {held['old']}, new {held['new']}, other {held['other']}")
        print("  ended: " + ", ".join(f"{name} {n}" for name, n in sorted(endings.items())))
        if recoveries:
            print("  recovery: " + ", ".join(f"{name} {n}" for name, n in sorted(recoveries.items())))
        print("  leftovers: " + (", ".join(f"{name} ({n} runs)" for name, n in sorted(left.items())) or "none"))
    if not args.work:
        shutil.rmtree(work)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
