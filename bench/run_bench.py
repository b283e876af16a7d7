#!/usr/bin/env python3
"""Times the tools on the benchmark workloads against bsdtar, cp and the floor.

usage: bench/run_bench.py BUILD_DIR WORK_DIR [--runs N] [--only large:4,small,speech:2]

Needs bsdtar (libarchive-tools), GNU time (time) and fincore (util-linux).
BUILD_DIR is a build configured with -DCLUSTER_TOOLS_BENCH=ON. WORK_DIR holds
the workloads (made once and reused, about 3 GiB in full; delete a workload's
folder to remake it) and the output folders, so that every command writes to
the same file system.

A workload name may carry a divider: large:4 is the large workload with a
quarter of the bytes, small:4 and speech:4 have a quarter of the files.
Running a workload whole and divided shows whether the cost grows linearly.

Each round runs four commands, each in a fresh output folder with standard
output redirected to a file: ours (Varnock or Tollwen), the peer (bsdtar -xf
of a tar of the expected files), the floor (bench_floor: creates the same
files and writes their bytes from memory, timing only that) and cp of the
cluster files the tool reads. The order rotates from round to round, so no
command always runs right after another. Just before each command its inputs
(the files it reads and its executable) are read through once and checked
with fincore to be wholly in the page cache: an input left idle can be paged
out and would make a warm run half cold.

The ratios are taken within each round and their median is reported, which
keeps a slow moment of the machine from landing in one command's figure
only. The seconds are medians over the rounds; one warm-up round first is
not counted. Peak memory is GNU time's maximum resident set size.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

NAMES = ("ours", "peer", "floor", "cp")
READ_BUFFER = 8 << 20
PAGE = os.sysconf("SC_PAGE_SIZE")


def run_timed(command, cwd, stdout_path):
    """Wall seconds, peak resident KiB and standard output of one run.

    GNU time starts the command, so the peak is the command's own and not
    that of a copy of this script made by fork."""
    usage_path = stdout_path + ".usage"
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage_path] + command,
                                 cwd=cwd, stdout=out, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed with status {process.returncode}: {process.stderr.decode()}")
    with open(usage_path) as usage, open(stdout_path, "rb") as out:
        return elapsed, int(usage.read().split()[-1]), out.read()


def read_through(paths, buffer):
    """Reads each file once from start to end, bringing all its pages into the page cache."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_WILLNEED)
            while os.readv(fd, [buffer]) > 0:
                pass
        finally:
            os.close(fd)


def cached_fraction(paths):
    """The share of the files' pages that are in the page cache, per fincore."""
    listing = subprocess.run(["fincore", "--bytes", "--noheadings", "--raw", "--output", "PAGES,SIZE", "--"] + paths,
                             check=True, capture_output=True, text=True).stdout
    resident = total = 0
    for line in listing.splitlines():
        pages, size = (int(field) for field in line.split())
        resident += pages
        total += (size + PAGE - 1) // PAGE
    return resident / total if total else 1.0


def tree_size(folder):
    """Number of files and their bytes under folder."""
    files = size = 0
    for root, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(root, name)).st_size
    return files, size


def parse_workload(text):
    """Folder name and make_bench/bench_floor argument of large, small:4, ..."""
    name, _, divider = text.partition(":")
    if name not in ("large", "small", "speech") or (divider and not divider.isdigit()):
        sys.exit(f"unknown workload {text!r}: use large, small or speech, optionally with :DIVIDER")
    if not divider or int(divider) == 1:
        return name, name
    return f"{name}-{int(divider)}", f"{name}:{int(divider)}"


def prepare(build, work, folder_name, workload):
    folder = os.path.join(work, folder_name)
    if not os.path.exists(os.path.join(folder, "expected.tar")):
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([os.path.join(build, "bench", "make_bench"), workload, folder], check=True)
        subprocess.run(["bsdtar", "-cf", os.path.join(folder, "expected.tar"), "-C", os.path.join(folder, "expected"), "."],
                       check=True)
        shutil.rmtree(os.path.join(folder, "expected"))
    return folder


def commands(build, folder, workload):
    """Per command: the command line (run in folder/out) and the files it reads."""
    archive = os.path.join(folder, "archive")
    if workload.startswith("speech"):
        clusters = ["speech.clu"]
        ours = [os.path.join(build, "speech_extractor", "Tollwen"), "../archive/speech.clu"]
        ours_inputs = [os.path.join(archive, "speech.clu")]
    else:
        clusters = sorted(os.path.basename(path) for path in glob.glob(os.path.join(archive, "*.clu")))
        ours = [os.path.join(build, "resource_extractor", "Varnock"), "../archive/bench.rif", "../archive/*.clu"]
        ours_inputs = [os.path.join(archive, "bench.rif")] + [os.path.join(archive, name) for name in clusters]
    floor = [os.path.join(build, "bench", "bench_floor"), workload]
    cp = ["cp", "--"] + ["../archive/" + name for name in clusters] + ["."]
    return {
        "ours": (ours, [ours[0]] + ours_inputs),
        "peer": (["bsdtar", "-xf", "../expected.tar"], [shutil.which("bsdtar"), os.path.join(folder, "expected.tar")]),
        "floor": (floor, [floor[0]]),
        "cp": (cp, [shutil.which("cp")] + [os.path.join(archive, name) for name in clusters]),
    }


def bench_workload(build, work, text, runs):
    folder_name, workload = parse_workload(text)
    folder = prepare(build, work, folder_name, workload)
    out = os.path.join(folder, "out")
    plan = commands(build, folder, workload)
    cluster_files = len(plan["cp"][1]) - 1
    cluster_bytes = sum(os.path.getsize(path) for path in plan["cp"][1][1:])
    buffer = bytearray(READ_BUFFER)

    times = {who: [] for who in NAMES}
    ratios = {other: [] for other in ("peer", "floor", "cp")}
    memory = {who: 0 for who in NAMES}
    cached_before = 1.0  # lowest share in the page cache before the read-through
    cached_at_start = 1.0  # lowest share in the page cache as a timed command started
    expected = None  # files and bytes, as the floor reports them
    for round_number in range(-1, runs):
        if round_number < 0:  # warm-up, not counted; the floor first, to learn what the others must write
            order = ("floor", "ours", "peer", "cp")
        else:
            order = NAMES[round_number % len(NAMES):] + NAMES[:round_number % len(NAMES)]
        seconds = {}
        for who in order:
            command, inputs = plan[who]
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run(["sync"], check=True)
            before = cached_fraction(inputs)
            read_through(inputs, buffer)
            at_start = cached_fraction(inputs)
            elapsed, peak, stdout = run_timed(command, out, os.path.join(folder, f"{who}.stdout"))
            if who == "floor":
                fields = stdout.decode().split()
                elapsed = float(fields[0])  # the floor times its writing alone
                expected = (int(fields[1]), int(fields[2]))
            elif who == "cp":
                if tree_size(out) != (cluster_files, cluster_bytes):
                    sys.exit(f"{workload}: cp did not copy the {cluster_files} cluster files")
            elif (got := tree_size(out)) != expected:
                sys.exit(f"{workload}: {who} wrote {got[0]} files of {got[1]} bytes, the floor {expected[0]} of {expected[1]}")
            if round_number >= 0:
                seconds[who] = elapsed
                memory[who] = max(memory[who], peak)
                cached_before = min(cached_before, before)
                cached_at_start = min(cached_at_start, at_start)
        if round_number < 0:
            continue
        for who in NAMES:
            times[who].append(seconds[who])
        for other in ratios:
            ratios[other].append(seconds["ours"] / seconds[other])
    shutil.rmtree(out, ignore_errors=True)

    median = {who: statistics.median(values) for who, values in times.items()}
    ratio = {other: statistics.median(values) for other, values in ratios.items()}
    files, size = expected
    spread = (max(times["ours"]) - min(times["ours"])) / median["ours"]
    return {
        "workload": text, "files": files, "gib": size / (1 << 30), "median": median, "ratio": ratio,
        "per_gib": median["ours"] / (size / (1 << 30)), "per_file_us": median["ours"] / files * 1e6,
        "memory": memory, "rounds": runs, "spread": spread,
        "cached_before": cached_before, "cached_at_start": cached_at_start,
    }


HEADER = (f"{'workload':10} {'files':>7} {'GiB':>6} {'ours s':>8} {'peer s':>8} {'floor s':>8} {'cp s':>8} "
          f"{'ours/peer':>9} {'ours/floor':>10} {'ours/cp':>8} {'s/GiB':>7} {'us/file':>8} "
          f"{'ours MiB':>8} {'peer MiB':>8} {'rounds':>6} {'spread':>6} {'cached':>6}")


def format_line(result):
    median, ratio, memory = result["median"], result["ratio"], result["memory"]
    return (f"{result['workload']:10} {result['files']:7d} {result['gib']:6.3f} "
            f"{median['ours']:8.3f} {median['peer']:8.3f} {median['floor']:8.3f} {median['cp']:8.3f} "
            f"{ratio['peer']:9.2f} {ratio['floor']:10.2f} {ratio['cp']:8.2f} "
            f"{result['per_gib']:7.3f} {result['per_file_us']:8.2f} "
            f"{memory['ours'] / 1024:8.1f} {memory['peer'] / 1024:8.1f} {result['rounds']:6d} "
            f"{result['spread'] * 100:5.0f}% {result['cached_at_start'] * 100:5.1f}%")


def main():
    parser = argparse.ArgumentParser(description="Times the tools against bsdtar, cp and the floor.")
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=11, help="timed rounds, after one warm-up round")
    parser.add_argument("--only", default="large,small,speech",
                        help="workloads, comma-separated; NAME:N divides a workload by N")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    for tool in ("bsdtar", "fincore", "cp", "sync"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found (bsdtar: libarchive-tools, fincore: util-linux)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time not found (GNU time)")
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    workloads = args.only.split(",")
    for text in workloads:
        parse_workload(text)

    print(HEADER, flush=True)
    results = []
    for text in workloads:
        result = bench_workload(build, work, text, args.runs)
        results.append(result)
        print(format_line(result), flush=True)
    print()
    print("seconds: medians over the rounds; ratios: medians of the ratios within each round; s/GiB and us/file:")
    print("ours' median seconds per GiB and per file written; spread: ours' (max - min) / median;")
    print("cached: the lowest share of a command's inputs found in the page cache as it started.")
    for result in results:
        print(f"{result['workload']}: inputs in the page cache at the start of every timed command: "
              f"at least {result['cached_at_start'] * 100:.1f}% (before the read-through: at least "
              f"{result['cached_before'] * 100:.1f}%)")
        if result["cached_at_start"] < 1.0:
            print(f"{result['workload']}: WARNING: some input was not wholly cached; its figures are partly cold")


if __name__ == "__main__":
    main()
