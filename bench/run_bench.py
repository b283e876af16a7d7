#!/usr/bin/env python3
"""Times the tools on the benchmark workloads against bsdtar, cp and the floor.

usage: bench/run_bench.py BUILD_DIR WORK_DIR [--runs N] [--only large:4,small,speech:2]
                          [--variant NAME=BUILD_DIR ...] [--repack large,...] [--large SIZES]
                          [--index entries,...] [--json FILE]

Needs bsdtar (libarchive-tools), GNU time (time) and fincore (util-linux).
BUILD_DIR is a build configured with -DCLUSTER_TOOLS_BENCH=ON. WORK_DIR holds
the workloads (made once and reused, about 4 GiB in full; delete a workload's
folder to remake it) and the output folders, so that every command writes to
the same file system.

Workloads: large (1 GiB in 16 resources), medium (4000 resources of 16 KiB to
256 KiB, about 530 MiB), small (100 000 resources of 64 B to 8 KiB) and speech
(20 000 samples, about 300 MiB decoded); for --index, entries (1 000 000
resources of 64 to 640 bytes in 4 clusters: an index of 12 MB, 336 MiB of
clusters, no expected files); for --repack, clusters too (2 000 clusters of
one resource of 40 to 100 bytes each, a file each, no expected files). A
name may carry a divider: large:4 is the large workload with a quarter of
the bytes, small:4, medium:4, speech:4, entries:4 and clusters:4 have a
quarter of the files. speech*4 (quote it for the shell) is the speech
workload with four times the samples, the first 20 000 those of speech; up
to speech*6; entries*4 has four times the entries in each cluster (up to
entries*8), clusters*4 four times the clusters (up to clusters*16). Running
a workload whole, divided and multiplied shows whether the cost grows
linearly.

Extraction: each round runs, each in a fresh output folder with standard
output redirected to a file: ours (Varnock or Tollwen), the peer (bsdtar -xf
of a tar of the expected files), the floor (bench_floor: creates the same
files and writes their bytes from a source in memory far larger than the
processor's caches, timing only that), the hot floor (the same from one
cache-sized piece: a bound no program that reads its input reaches), cp of
the cluster files the tool reads, and ours of each --variant build (the same
program built otherwise, say with another constant). The first round is a
warm-up that is not counted; it also checks that ours and every variant write
the very bytes the tar holds.

Repack (--repack WORKLOAD,...): clustertool repack of
the workload's archive with one resource replaced, in its default layout
(a copy of each cluster with the replacement appended) and with --compact,
beside cp of the index and the cluster files and beside the durable copy
(cpsync: the same cp, then sync of every copy and of the folder, as a
repack flushes its outputs before it commits them); for speech, clustertool
speech-repack of the speech cluster with every tenth sample replaced, beside
cp of the cluster and its durable copy; and both layouts again without the flushes to the disk
(noflush, compactnf: clustertool_noflush, clustertool built without them,
which only a build for the benchmark or the tests makes), so that the cost of the fsync of each new file and of the
folders shows, and the work beside cp, which flushes nothing. The
first round checks that extracting the outputs gives back the replacements.
Then, for speech (--large SIZES, default 100000000 and 1 GiB; empty for
none), speech-repack of the speech cluster with one sample replaced by a
WAVE file of that many bytes of sound (a sparse file: a burst of sound every
4 MiB, silence between, sound at its end), in both layouts, whose peak memory
shows whether it grows with the replacement; its first round checks that
Tollwen gives the replacement back.

Index (--index entries,...): on the entries workload, clustertool list (as
text, --tsv and --json) beside cp of the index, which is all list reads; and
clustertool check, repack with one resource replaced and repack --compact
(each also without the flushes), beside cp of the index and the cluster
files and beside their durable copy. The first round checks the
line and entry counts, the check's summary and, as for --repack, the
replacement in the repacked archives.

Cost per piece: after --repack and --index a table gives, for each command
and its cp, the seconds, the ratios to the durable copy (for the repacks)
and to the cp timed beside it, the seconds per piece (per resource of the
index for a resource workload's repack, per replacement for speech-repack,
per entry for the entries workload), the seconds per piece beyond that cp's
in the same round, and the peak memory: a cost that grows linearly keeps its
figures per piece between a workload divided, whole and multiplied. A table
across the sizes of each workload given at several (say small:16, small:4,
small) sets each command's cost per piece and ratio to the durable copy at
every size side by side, with the largest cost per piece over the smallest.

The order of the commands changes from round to round, as the rows of a
balanced Latin square, so that every command follows every other alike. Just before each command its inputs
(the files it reads and its executable) are read through once and checked
with fincore to be wholly in the page cache: an input left idle can be paged
out and would make a warm run half cold. The ratios are taken within each
round and their median is reported, which keeps a slow moment of a shared
machine from landing in one command's figure only. The seconds are medians
over the rounds. Peak memory is GNU time's maximum resident set size.
"""
import argparse
import datetime
import glob
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

READ_BUFFER = 8 << 20
PAGE = os.sysconf("SC_PAGE_SIZE")
KINDS = ("large", "medium", "small", "speech")
REPACK_KINDS = ("large", "medium", "small", "clusters", "speech")
INDEX_KINDS = ("entries",)  # made for the commands that walk every entry of an index; no extraction
NO_EXPECTED = ("entries", "clusters")  # workloads made without Varnock's files, not for extraction
MULTIPLIED = ("speech", "entries", "clusters")  # the workloads that NAME*N multiplies
REPLACEMENT_SIZE = 1 << 20  # the one replaced resource of a repack, bytes



# ---------------------------------------------------------------- running ---

def run_timed(command, cwd, stdout_path):
    """Wall seconds, processor seconds (user and system), the processors
    the rest of the machine kept busy meanwhile, peak resident KiB and
    standard output of one run.

    GNU time starts the command, so the peak is the command's own and not
    that of a copy of this script made by fork. The processor seconds come
    from waiting for GNU time, whose usage holds that of the command: they
    leave out the time spent waiting for a processor on a busy machine."""
    usage_path = stdout_path + ".usage"
    with open(stdout_path, "wb") as out, open(stdout_path + ".stderr", "wb") as err:
        busy_before = busy_jiffies()
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", usage_path] + command,
                                   cwd=cwd, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        busy = (busy_jiffies() - busy_before) / TICKS
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        with open(stdout_path + ".stderr", "rb") as err:
            sys.exit(f"{' '.join(command)} failed with status {process.returncode}: {err.read().decode()}")
    with open(usage_path) as peak, open(stdout_path, "rb") as out:
        cpu = usage.ru_utime + usage.ru_stime
        # What the rest of the machine kept busy meanwhile, in processors.
        others = max(0.0, busy - cpu) / elapsed if elapsed > 0 else 0.0
        return elapsed, cpu, others, int(peak.read().split()[-1]), out.read()


def busy_jiffies():
    """Processor time used on the whole machine so far, in clock ticks (all but idle and waiting)."""
    with open("/proc/stat") as stat:
        fields = [int(field) for field in stat.readline().split()[1:]]
    return sum(fields) - fields[3] - fields[4]


TICKS = os.sysconf("SC_CLK_TCK")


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
    """The share of the files' pages that are in the page cache, per fincore,
    and the files not wholly there."""
    listing = subprocess.run(["fincore", "--bytes", "--noheadings", "--raw", "--output", "PAGES,SIZE", "--"] + paths,
                             check=True, capture_output=True, text=True).stdout
    resident = total = 0
    missing = []
    for path, line in zip(paths, listing.splitlines()):
        pages, size = (int(field) for field in line.split())
        resident += pages
        total += (size + PAGE - 1) // PAGE
        if pages < (size + PAGE - 1) // PAGE:
            missing.append(path)
    return (resident / total if total else 1.0), missing


def tree_size(folder):
    """Number of files and their bytes under folder."""
    files = size = 0
    for root, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(root, name)).st_size
    return files, size


def tree_digest(folder):
    """Relative path to SHA-256 of every file under folder."""
    digests = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            digest = hashlib.sha256()
            with open(path, "rb") as file:
                while chunk := file.read(1 << 20):
                    digest.update(chunk)
            digests[os.path.relpath(path, folder)] = digest.hexdigest()
    return digests


class TCommand:
    """One timed command: its command line (run in the output folder), the
    files it reads, and what it must leave there.

    check(stdout, out_folder, warm_up) raises SystemExit on a wrong result;
    floor-like commands return (seconds, files, bytes) from their own timing."""

    def __init__(self, name, argv, inputs, check=None, self_timed=False):
        self.name, self.argv, self.inputs, self.check, self.self_timed = name, argv, inputs, check, self_timed


def balanced_order(count, round_number):
    """The order of the commands in a round, as a row of a balanced Latin
    square: over count rounds (2 * count when count is odd) every command
    comes first, and right after every other command, equally often, so that what
    a command leaves behind (freed memory, a busy disk) falls on each of the
    others alike."""
    base, low, high = [], 0, count - 1
    while low <= high:
        base.append(low)
        low += 1
        if low <= high:
            base.append(high)
            high -= 1
    # base is 0, n-1, 1, n-2, ...: its steps take every value mod n once.
    row = [(index + round_number) % count for index in base]
    return row[::-1] if count % 2 == 1 and (round_number // count) % 2 == 1 else row


def measure(label, folder, commands, runs, on_warm_up=None):
    """Runs the commands for one warm-up and runs rounds, in balanced orders.

    Returns per command the list of seconds (one per counted round), the peak
    KiB, and the cache shares seen."""
    out = os.path.join(folder, "out")
    buffer = bytearray(READ_BUFFER)
    names = [command.name for command in commands]
    seconds = {name: [] for name in names}
    processor = {name: [] for name in names}
    peak = {name: 0 for name in names}
    cached_before = cached_at_start = 1.0
    partly_cold = set()  # inputs that some timed command found not wholly cached
    background = []  # per timed command, the processors busy with other work meanwhile
    for round_number in range(-1, runs):
        warm_up = round_number < 0
        order = commands if warm_up else [commands[i] for i in balanced_order(len(commands), round_number)]
        took, busy = {}, {}
        for command in order:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run(["sync"], check=True)
            before, _ = cached_fraction(command.inputs)
            read_through(command.inputs, buffer)
            at_start, missing = cached_fraction(command.inputs)
            if missing and not warm_up:
                partly_cold.update(missing)
            elapsed, cpu, others, resident, stdout = run_timed(command.argv, out,
                                                               os.path.join(folder, f"{command.name}.stdout"))
            if command.self_timed:
                elapsed = command.check(stdout, out, warm_up)
            elif command.check is not None:
                command.check(stdout, out, warm_up)
            if warm_up:
                if on_warm_up is not None:
                    on_warm_up(command, out)
                continue
            took[command.name] = elapsed
            busy[command.name] = cpu
            background.append(others)
            peak[command.name] = max(peak[command.name], resident)
            cached_before = min(cached_before, before)
            cached_at_start = min(cached_at_start, at_start)
        if not warm_up:
            for name in names:
                seconds[name].append(took[name])
                processor[name].append(busy[name])
            print(f"  {label} round {round_number + 1}/{runs}: " +
                  " ".join(f"{command.name}={took[command.name]:.3f}" for command in order),
                  file=sys.stderr, flush=True)
    shutil.rmtree(out, ignore_errors=True)
    return {"seconds": seconds, "processor_seconds": processor, "peak_kib": peak,
            "background": statistics.median(background), "background_max": max(background),
            "cached_before": cached_before, "cached_at_start": cached_at_start, "partly_cold": sorted(partly_cold)}


def median_ratio(seconds, subject, anchor):
    """Median over the rounds of subject's seconds over anchor's in the same round."""
    return statistics.median(s / a for s, a in zip(seconds[subject], seconds[anchor]))


# -------------------------------------------------------------- workloads ---

def parse_workload(text, kinds=KINDS):
    """Folder name and make_bench/bench_floor argument of large, small:4,
    speech*4, ...: NAME:N divides a workload by N, NAME*N multiplies the
    speech, entries or clusters workload by N."""
    sign = next((sign for sign in ":*" if sign in text), "")
    name, _, factor = text.partition(sign) if sign else (text, "", "")
    if name not in kinds or (sign and not factor.isdigit()) or (sign == "*" and name not in MULTIPLIED):
        multiplied = [kind for kind in kinds if kind in MULTIPLIED]
        sys.exit(f"unknown workload {text!r}: use {', '.join(kinds)}, optionally with :DIVIDER"
                 + (f", or {'|'.join(multiplied)}*MULTIPLIER" if multiplied else ""))
    if not sign or int(factor) == 1:
        return name, name
    if sign == ":":
        return f"{name}-{int(factor)}", f"{name}:{int(factor)}"
    return f"{name}-x{int(factor)}", f"{name}*{int(factor)}"


def prepare(build, work, folder_name, workload):
    folder = os.path.join(work, folder_name)
    # A workload without expected files has no tar to mark it as made.
    index_only = workload.split(":")[0].split("*")[0] in NO_EXPECTED
    made = os.path.join(folder, "made" if index_only else "expected.tar")
    if not os.path.exists(made):
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([os.path.join(build, "bench", "make_bench"), workload, folder], check=True)
        if index_only:
            open(made, "w").close()
        else:
            subprocess.run(["bsdtar", "-cf", made, "-C", os.path.join(folder, "expected"), "."], check=True)
            shutil.rmtree(os.path.join(folder, "expected"))
    return folder


def cluster_names(folder, workload):
    if workload.startswith("speech"):
        return ["speech.clu"]
    return sorted(os.path.basename(path) for path in glob.glob(os.path.join(folder, "archive", "*.clu")))


def ours_command(name, build, folder, workload):
    """Varnock or Tollwen of build on the workload."""
    archive = os.path.join(folder, "archive")
    if workload.startswith("speech"):
        argv = [os.path.join(build, "speech_extractor", "Tollwen"), "../archive/speech.clu"]
        inputs = [os.path.join(archive, "speech.clu")]
    else:
        argv = [os.path.join(build, "resource_extractor", "Varnock"), "../archive/bench.rif", "../archive/*.clu"]
        inputs = [os.path.join(archive, "bench.rif")] + [os.path.join(archive, c) for c in cluster_names(folder, workload)]
    return TCommand(name, argv, [argv[0]] + inputs)


def noflush_program(build):
    """clustertool built without its flushes to the disk (the fsync of each
    new file and of the folders), to tell what they cost; only a build with
    the benchmarks or the tests makes it, and none installs it."""
    program = os.path.join(build, "clustertool", "clustertool_noflush")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not found: build BUILD_DIR with -DCLUSTER_TOOLS_BENCH=ON")
    return program


def cp_command(folder, files, name="cp"):
    """cp of the archive's files given; its check: every copy is there, with its size."""
    sources = [os.path.join(folder, "archive", file) for file in files]

    def check(stdout, out, warm_up):
        if sorted(os.listdir(out)) != sorted(files) or \
                any(os.path.getsize(os.path.join(out, file)) != os.path.getsize(source)
                    for file, source in zip(files, sources)):
            sys.exit(f"{folder}: {name} did not copy {', '.join(files[:5])}")

    return TCommand(name, ["cp", "--"] + ["../archive/" + file for file in files] + ["."],
                    [shutil.which("cp")] + sources, check)


def cp_sync_command(folder, files):
    """cp of the archive's files, then sync of each copy and of the folder:
    a copy as durable as a repack's outputs, to tell its flushes from its work."""
    plain = cp_command(folder, files, "cpsync")
    copies = " ".join(os.path.basename(file) for file in files)
    return TCommand("cpsync", ["sh", "-c", f'cp -- "$@" . && sync -- {copies} .', "sh"] + plain.argv[2:-1],
                    [shutil.which("sh")] + plain.inputs[1:], plain.check)


def index_entries(path):
    """The number of entries an index holds, read from its counts."""
    with open(path, "rb") as file:
        data = file.read()

    def count(at):
        return int.from_bytes(data[at:at + 4], "little", signed=True)

    clusters, entries = count(0), 0
    at = 4 + 4 * clusters  # past the count and the clusters' values
    for _ in range(clusters):
        sections = count(at + 32)
        at += 36 + 4 * sections
        for _ in range(sections):
            entries += count(at)
            at += 4 + 12 * count(at)
    return entries


# The repacks, which are set beside the durable copy of the same bytes as
# well as beside cp.
REPACKS = ("repack", "compact", "noflush", "compactnf")


def per_piece(measured, pieces, piece, anchors, commands):
    """Each command's cost per piece of the workload (a resource or entry of
    the index, a replacement), beside the cp it is timed with (anchors maps a
    command's name to that cp's) and, for a repack, beside the durable copy
    (cpsync: the same cp, then every copy and its folder flushed) timed in
    the same rounds. to_cp and to_durable are medians over the rounds of the
    ratios within a round; beyond_cp_us is the median over the rounds of
    (seconds - cp's seconds) / pieces, the work that copying the bytes does
    not explain."""
    seconds = measured["seconds"]
    read = {command.name: sum(os.path.getsize(path) for path in command.inputs[1:]) for command in commands}
    rows = {}
    for name, anchor in anchors.items():
        durable = "cpsync" if name in REPACKS and "cpsync" in seconds else None
        rows[name] = {
            "anchor": anchor, "input_bytes": read[anchor],
            "median": statistics.median(seconds[name]),
            "to_cp": median_ratio(seconds, name, anchor),
            "to_durable": median_ratio(seconds, name, durable) if durable else None,
            "per_piece_us": statistics.median(seconds[name]) / pieces * 1e6,
            "beyond_cp_us": statistics.median((s - a) / pieces * 1e6 for s, a in zip(seconds[name], seconds[anchor])),
            "peak_kib": measured["peak_kib"][name],
        }
    return {"pieces": pieces, "piece": piece, "commands": rows}


PIECE_HEADER = (f"{'workload':11} {'pieces':>8} {'piece':11} {'command':9} {'MiB in':>7} {'s':>7} {'/durable':>8} "
                f"{'/cp':>6} {'us/piece':>9} {'beyond cp':>9} {'peak MiB':>8} {'cached':>6} {'others':>6}")


def format_pieces(result):
    table = result["per_piece"]
    lines = []
    for name, row in table["commands"].items():
        anchor = name == row["anchor"]
        durable = row["to_durable"]
        lines.append(f"{result['workload']:11} {table['pieces']:8d} {table['piece']:11} {name:9} "
                     f"{row['input_bytes'] / (1 << 20):7.1f} {row['median']:7.3f} "
                     f"{'-' if durable is None else format(durable, '.2f'):>8} "
                     f"{'-' if anchor else format(row['to_cp'], '.2f'):>6} {row['per_piece_us']:9.3f} "
                     f"{'-' if anchor else format(row['beyond_cp_us'], '.3f'):>9} {row['peak_kib'] / 1024:8.1f} "
                     f"{result['cached_at_start'] * 100:5.1f}% {result['background']:6.1f}")
    return "\n".join(lines)


def workload_family(text):
    """small of small:4, speech of speech*4: the workload a size belongs to."""
    return text.split(":")[0].split("*")[0]


def format_across_sizes(results):
    """For each workload run at more than one size (small:16, small:4, small;
    speech:4, speech, speech*4; ...), each command's median microseconds per
    piece and ratio to the durable copy at every size, and the largest cost
    per piece over the smallest: 1.00 when the cost grows linearly."""
    families = {}
    for result in results:
        families.setdefault(workload_family(result["workload"]), []).append(result)
    lines = []
    for family, sized in families.items():
        if len(sized) < 2:
            continue
        for name in sized[0]["per_piece"]["commands"]:
            rows = [(result["per_piece"]["pieces"], result["per_piece"]["commands"].get(name)) for result in sized]
            rows = [(pieces, row) for pieces, row in rows if row is not None]
            costs = [row["per_piece_us"] for _, row in rows]
            cells = "  ".join(f"{pieces}: {row['per_piece_us']:.3f}" +
                              ("" if row["to_durable"] is None else f" ({row['to_durable']:.2f})")
                              for pieces, row in rows)
            lines.append(f"{family:8} {name:9} {max(costs) / min(costs):6.2f}  {cells}")
    return "\n".join(lines)


ACROSS_HEADER = f"{'workload':8} {'command':9} {'spread':>6}  pieces: us/piece (/durable) at each size"


# ------------------------------------------------------------- extraction ---

def bench_extraction(build, work, text, runs, variants):
    folder_name, workload = parse_workload(text)
    folder = prepare(build, work, folder_name, workload)
    clusters = cluster_names(folder, workload)
    expected = {}  # "tree": files and bytes, as the floor reports them; "digest": of the peer's output

    def floor_check(stdout, out, warm_up):
        fields = stdout.decode().split()
        tree = (int(fields[1]), int(fields[2]))
        if expected.setdefault("tree", tree) != tree or tree_size(out) != tree:
            sys.exit(f"{workload}: the floor wrote {tree_size(out)}, reported {tree}")
        return float(fields[0])  # the floor times its writing alone

    def same_tree(name):
        def check(stdout, out, warm_up):
            if (got := tree_size(out)) != expected["tree"]:
                sys.exit(f"{workload}: {name} wrote {got[0]} files of {got[1]} bytes, "
                         f"the floor {expected['tree'][0]} of {expected['tree'][1]}")
        return check

    floor = os.path.join(build, "bench", "bench_floor")
    commands = [
        TCommand("floor", [floor, workload], [floor], floor_check, self_timed=True),  # first: it sets expected
        ours_command("ours", build, folder, workload),
        TCommand("peer", ["bsdtar", "-xf", "../expected.tar"],
                 [shutil.which("bsdtar"), os.path.join(folder, "expected.tar")]),
        TCommand("hot", [floor, workload, "--hot"], [floor], floor_check, self_timed=True),
        cp_command(folder, clusters),
    ]
    timed_variants = []
    for name, variant_build in variants:
        command = ours_command("ours@" + name, variant_build, folder, workload)
        if not os.access(command.argv[0], os.X_OK):
            print(f"  {text}: variant {name} has no {command.argv[0]}; left out", file=sys.stderr, flush=True)
            continue
        commands.append(command)
        timed_variants.append(name)
    for command in commands:
        if command.check is None:
            command.check = same_tree(command.name)

    def verify(command, out):
        """In the warm-up: ours and the variants write the bytes the tar holds."""
        if command.name == "peer":
            expected["digest"] = tree_digest(out)
        elif command.name.startswith("ours"):
            expected.setdefault("written", {})[command.name] = tree_digest(out)

    measured = measure(text, folder, commands, runs, verify)
    for name, digest in expected.get("written", {}).items():
        if digest != expected["digest"]:
            wrong = sorted(path for path in set(digest) | set(expected["digest"])
                           if digest.get(path) != expected["digest"].get(path))
            sys.exit(f"{workload}: {name} wrote other bytes than the tar holds, in {len(wrong)} files, such as {wrong[:3]}")

    seconds = measured["seconds"]
    median = {name: statistics.median(values) for name, values in seconds.items()}
    processor = statistics.median(measured["processor_seconds"]["ours"])
    files, size = expected["tree"]
    result = {
        "workload": text, "files": files, "bytes": size, "gib": size / (1 << 30), "rounds": runs,
        "median": median, "processor": processor,
        "ratio": {anchor: median_ratio(seconds, "ours", anchor) for anchor in ("peer", "floor", "hot", "cp")},
        "per_gib": median["ours"] / (size / (1 << 30)), "per_file_us": median["ours"] / files * 1e6,
        "floor_per_gib": median["floor"] / (size / (1 << 30)), "floor_per_file_us": median["floor"] / files * 1e6,
        "spread": (max(seconds["ours"]) - min(seconds["ours"])) / median["ours"],
        "variants": {name: {"median": median["ours@" + name],
                            "to_floor": median_ratio(seconds, "ours@" + name, "floor"),
                            "to_ours": median_ratio(seconds, "ours@" + name, "ours"),
                            "processor_to_ours": median_ratio(measured["processor_seconds"], "ours@" + name, "ours")}
                     for name in timed_variants},
    }
    result.update(measured)
    return result


EXTRACT_HEADER = (f"{'workload':10} {'files':>7} {'GiB':>6} {'ours s':>7} {'peer s':>7} {'floor s':>7} {'hot s':>7} "
                  f"{'cp s':>7} {'/peer':>6} {'/floor':>6} {'/hot':>6} {'/cp':>6} {'s/GiB':>6} {'us/file':>8} "
                  f"{'fl s/GiB':>8} {'fl us/f':>8} {'ours MiB':>8} {'peer MiB':>8} {'cp MiB':>6} {'spread':>6} {'cached':>6} "
                  f"{'others':>6}")


def format_extraction(result):
    median, ratio, peak = result["median"], result["ratio"], result["peak_kib"]
    lines = [(f"{result['workload']:10} {result['files']:7d} {result['gib']:6.3f} "
              f"{median['ours']:7.3f} {median['peer']:7.3f} {median['floor']:7.3f} {median['hot']:7.3f} "
              f"{median['cp']:7.3f} {ratio['peer']:6.2f} {ratio['floor']:6.2f} {ratio['hot']:6.2f} {ratio['cp']:6.2f} "
              f"{result['per_gib']:6.3f} {result['per_file_us']:8.2f} "
              f"{result['floor_per_gib']:8.3f} {result['floor_per_file_us']:8.2f} "
              f"{peak['ours'] / 1024:8.1f} {peak['peer'] / 1024:8.1f} {peak['cp'] / 1024:6.1f} "
              f"{result['spread'] * 100:5.0f}% {result['cached_at_start'] * 100:5.1f}% {result['background']:6.1f}")]
    fastest = {name: min(values) for name, values in result["seconds"].items()}
    lines.append(f"{'':10}   fastest runs: ours {fastest['ours']:.3f} s, /peer {fastest['ours'] / fastest['peer']:.2f}, "
                 f"/floor {fastest['ours'] / fastest['floor']:.2f}, /hot {fastest['ours'] / fastest['hot']:.2f}, "
                 f"/cp {fastest['ours'] / fastest['cp']:.2f}")
    if result["variants"]:
        lines.append(f"{'':10}   ours: {median['ours']:.3f} s, processor {result['processor']:.3f} s")
    for name, variant in result["variants"].items():
        lines.append(f"{'':10}   ours@{name}: {variant['median']:.3f} s, /floor {variant['to_floor']:.3f}, "
                     f"/ours {variant['to_ours']:.3f} (processor seconds /ours {variant['processor_to_ours']:.3f}), "
                     f"peak {peak['ours@' + name] / 1024:.1f} MiB")
    return "\n".join(lines)


# ----------------------------------------------------------------- repack ---
# clustertool repack of a resource workload, with one resource replaced by a
# file named as Varnock names its outputs, in the default layout and with
# --compact, beside cp of the index and the cluster files.
# The speech workload's repack (--repack speech[:N]) replaces every tenth
# sample by a changed copy of what Tollwen gives for it, named as Tollwen
# names it, beside cp of speech.clu.

def replacement_for(folder, build):
    """Makes folder/replacements/NAME with REPLACEMENT_SIZE bytes for the
    first entry the index lists; returns its name and its bytes' digest."""
    listing = subprocess.run([os.path.join(build, "clustertool", "clustertool"), "list", "--tsv",
                              os.path.join(folder, "archive", "bench.rif")],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    header = listing[0].split("\t")
    first = dict(zip(header, listing[1].split("\t")))
    name = first["name"]  # the name Varnock gives the entry's output
    replacements = os.path.join(folder, "replacements")
    shutil.rmtree(replacements, ignore_errors=True)
    os.makedirs(replacements)
    data = bytes((i * 131 + 7) & 0xFF for i in range(256)) * (REPLACEMENT_SIZE // 256)
    with open(os.path.join(replacements, name), "wb") as file:
        file.write(data)
    return name, hashlib.sha256(data).hexdigest()


def speech_replacements(folder, build):
    """Makes folder/speech-replacements with a WAVE file for every tenth
    sample of the cluster: Tollwen's file for it with every sample's low byte
    changed (an odd last byte kept, as it must be 0). Returns the files'
    digests and the stored bytes of the samples they replace."""
    clustertool = os.path.join(build, "clustertool", "clustertool")
    cluster = os.path.join(folder, "archive", "speech.clu")
    listing = subprocess.run([clustertool, "speech-list", "--tsv", cluster],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    header = listing[0].split("\t")
    slots = [dict(zip(header, line.split("\t"))) for line in listing[1:]]
    offsets = list(dict.fromkeys(slot["offset"] for slot in slots if slot["status"] == "ok"))  # each once, in order
    chosen = offsets[::10]
    picked = set(chosen)
    stored = sum(int(slot["stored"]) for slot in slots if slot["status"] == "ok" and slot["offset"] in picked)
    decoded = os.path.join(folder, "speech-decoded")
    shutil.rmtree(decoded, ignore_errors=True)
    os.makedirs(decoded)
    subprocess.run([os.path.join(build, "speech_extractor", "Tollwen"), cluster], cwd=decoded, check=True,
                   stdout=subprocess.DEVNULL)
    replacements = os.path.join(folder, "speech-replacements")
    shutil.rmtree(replacements, ignore_errors=True)
    os.makedirs(replacements)
    digests = set()
    low_byte = bytes(value ^ 0x5A for value in range(256))
    for offset in chosen:
        with open(os.path.join(decoded, offset + ".wav"), "rb") as file:
            wave = bytearray(file.read())
        data = wave.find(b"data") + 8
        end = len(wave) - (len(wave) - data) % 2
        wave[data:end:2] = wave[data:end:2].translate(low_byte)
        with open(os.path.join(replacements, offset + ".wav"), "wb") as file:
            file.write(wave)
        digests.add(hashlib.sha256(wave).hexdigest())
    shutil.rmtree(decoded)
    return digests, stored


def bench_speech_repack(build, work, text, runs):
    folder_name, workload = parse_workload(text)
    folder = prepare(build, work, folder_name, workload)
    digests, replaced_stored = speech_replacements(folder, build)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    noflush = noflush_program(build)
    archive = os.path.join(folder, "archive")
    original = os.path.getsize(os.path.join(archive, "speech.clu"))
    replacements = os.path.join(folder, "speech-replacements")
    inputs = [clustertool, os.path.join(archive, "speech.clu")] + \
             [os.path.join(replacements, name) for name in os.listdir(replacements)]
    appended = {}

    def repack_check(compact):
        def check(stdout, out, warm_up):
            if os.listdir(out) != ["speech.clu"]:
                sys.exit(f"{workload}: speech-repack wrote {os.listdir(out)[:5]}")
            if not compact:
                appended["bytes"] = os.path.getsize(os.path.join(out, "speech.clu")) - original
            if warm_up:
                # Tollwen on the result gives every replacement back byte for byte.
                scratch = os.path.join(folder, "speech-repack-check")
                shutil.rmtree(scratch, ignore_errors=True)
                os.makedirs(scratch)
                subprocess.run([os.path.join(build, "speech_extractor", "Tollwen"), os.path.join(out, "speech.clu")],
                               cwd=scratch, check=True, stdout=subprocess.DEVNULL)
                missing = digests - set(tree_digest(scratch).values())
                shutil.rmtree(scratch)
                if missing:
                    sys.exit(f"{workload}: Tollwen does not give back {len(missing)} of the replacements")
        return check

    base = ["../archive/speech.clu", "../speech-replacements", "."]
    commands = [
        TCommand("repack", [clustertool, "speech-repack", "--quiet"] + base, inputs, repack_check(False)),
        TCommand("compact", [clustertool, "speech-repack", "--quiet", "--compact"] + base, inputs, repack_check(True)),
        cp_command(folder, ["speech.clu"]),
        cp_sync_command(folder, ["speech.clu"]),
        TCommand("noflush", [noflush, "speech-repack", "--quiet"] + base, [noflush] + inputs[1:], repack_check(False)),
        TCommand("compactnf", [noflush, "speech-repack", "--quiet", "--compact"] + base, [noflush] + inputs[1:],
                 repack_check(True)),
    ]
    measured = measure("speech-repack " + text, folder, commands, runs)
    seconds = measured["seconds"]
    result = {
        "workload": text, "rounds": runs, "replacements": len(digests),
        "gib": original / (1 << 30),
        "stored_ratio": appended["bytes"] / replaced_stored,
        "median": {n: statistics.median(v) for n, v in seconds.items()},
        "ratio": {n: median_ratio(seconds, n, "cp") for n in ("repack", "compact", "noflush")},
        "durable_ratio": {n: median_ratio(seconds, n, "cpsync") for n in ("repack", "compact")},
        "flush_ratio": median_ratio(seconds, "repack", "noflush"),
        "per_piece": per_piece(measured, len(digests), "replacement", REPACK_ANCHORS, commands),
    }
    result.update(measured)
    return result


def large_wave(path, data_bytes, rate, channels, bits):
    """Writes a sparse WAVE file of data_bytes bytes of sound in the format
    given: a burst of 64 KiB of sound every 4 MiB and at the end, holes of
    silence between. Returns its SHA-256."""
    block = channels * bits // 8
    header = (b"RIFF" + (36 + data_bytes).to_bytes(4, "little") + b"WAVE" + b"fmt " + (16).to_bytes(4, "little") +
              (1).to_bytes(2, "little") + channels.to_bytes(2, "little") + rate.to_bytes(4, "little") +
              (rate * block).to_bytes(4, "little") + block.to_bytes(2, "little") + bits.to_bytes(2, "little") +
              b"data" + data_bytes.to_bytes(4, "little"))
    burst = bytes(((i * 2654435761) >> 13) & 0xFF for i in range(65536))
    places = list(range(0, data_bytes, 4 << 20)) + [max(0, data_bytes - len(burst))]
    with open(path, "wb") as file:
        file.write(header)
        for at in places:
            file.seek(len(header) + at)
            file.write(burst[:data_bytes - at])
        file.truncate(len(header) + data_bytes)
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        while chunk := file.read(8 << 20):
            digest.update(chunk)
    return digest.hexdigest()


def bench_large_speech_replacements(build, work, text, runs, sizes):
    """speech-repack of the speech workload with its first sample replaced by
    one large WAVE file of each size, in both layouts."""
    folder_name, workload = parse_workload(text)
    folder = prepare(build, work, folder_name, workload)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    cluster = os.path.join(folder, "archive", "speech.clu")
    listing = subprocess.run([clustertool, "speech-list", "--tsv", cluster],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    header = listing[0].split("\t")
    first = next(slot for slot in (dict(zip(header, line.split("\t"))) for line in listing[1:])
                 if slot["status"] == "ok")
    results = []
    for size in sizes:
        replacements = os.path.join(folder, f"large-replacement-{size}")
        shutil.rmtree(replacements, ignore_errors=True)
        os.makedirs(replacements)
        wave = os.path.join(replacements, first["offset"] + ".wav")
        digest = large_wave(wave, size, int(first["rate"]), int(first["channels"]), int(first["bits"]))

        def check(stdout, out, warm_up, size=size, digest=digest):
            if os.listdir(out) != ["speech.clu"]:
                sys.exit(f"{workload}: speech-repack wrote {os.listdir(out)[:5]}")
            if warm_up:
                scratch = os.path.join(folder, "large-replacement-check")
                shutil.rmtree(scratch, ignore_errors=True)
                os.makedirs(scratch)
                subprocess.run([os.path.join(build, "speech_extractor", "Tollwen"), os.path.join(out, "speech.clu")],
                               cwd=scratch, check=True, stdout=subprocess.DEVNULL)
                given = set(tree_digest(scratch).values())
                shutil.rmtree(scratch)
                if digest not in given:
                    sys.exit(f"{workload}: Tollwen does not give back the replacement of {size} bytes")

        base = ["../archive/speech.clu", "../" + os.path.basename(replacements), "."]
        inputs = [clustertool, cluster, wave]
        commands = [
            TCommand("repack", [clustertool, "speech-repack", "--quiet"] + base, inputs, check),
            TCommand("compact", [clustertool, "speech-repack", "--quiet", "--compact"] + base, inputs, check),
        ]
        measured = measure(f"speech-repack {text}, one replacement of {size} bytes", folder, commands, runs)
        result = {"workload": text, "replacement_bytes": size, "rounds": runs,
                  "median": {n: statistics.median(v) for n, v in measured["seconds"].items()}}
        result.update(measured)
        results.append(result)
        shutil.rmtree(replacements)
    return results


LARGE_HEADER = (f"{'workload':10} {'replacement bytes':>17} {'repack s':>8} {'compact s':>9} {'repack MiB':>10} "
                f"{'compact MiB':>11} {'cached':>6} {'others':>6}")


def format_large(result):
    median, peak = result["median"], result["peak_kib"]
    return (f"{result['workload']:10} {result['replacement_bytes']:17d} {median['repack']:8.3f} "
            f"{median['compact']:9.3f} {peak['repack'] / 1024:10.1f} {peak['compact'] / 1024:11.1f} "
            f"{result['cached_at_start'] * 100:5.1f}% {result['background']:6.1f}")


# The commands of the table of costs per piece of a repack, each with the cp it is set beside.
REPACK_ANCHORS = {"repack": "cp", "compact": "cp", "noflush": "cp", "compactnf": "cp", "cpsync": "cp", "cp": "cp"}


def repacked_check(build, folder, workload, clusters, name, digest, compact):
    """The check of a repack of a resource workload with the one replacement
    name: the index and every cluster are written, the default layout grows
    the clusters by the replacement alone, and in the warm-up the archive
    gives the replacement's bytes for its name."""
    archive = os.path.join(folder, "archive")
    originals = sum(os.path.getsize(os.path.join(archive, c)) for c in clusters)

    def check(stdout, out, warm_up):
        written = sorted(os.listdir(out))
        if written != sorted(clusters + ["bench.rif"]):
            sys.exit(f"{workload}: repack wrote {written[:5]}")
        grown = sum(os.path.getsize(os.path.join(out, c)) for c in clusters) - originals
        if not compact and grown != REPLACEMENT_SIZE:
            sys.exit(f"{workload}: repack grew the clusters by {grown} bytes, not {REPLACEMENT_SIZE}")
        if warm_up:
            given = subprocess.run([os.path.join(build, "clustertool", "clustertool"), "extract", "-O", "--only", name,
                                    os.path.join(out, "bench.rif"), os.path.join(out, "*.clu")],
                                   check=True, capture_output=True).stdout
            if hashlib.sha256(given).hexdigest() != digest:
                sys.exit(f"{workload}: the repacked archive does not hold the replacement {name}")
    return check


def bench_repack(build, work, text, runs):
    if text.startswith("speech"):
        return bench_speech_repack(build, work, text, runs)
    folder_name, workload = parse_workload(text, REPACK_KINDS)
    folder = prepare(build, work, folder_name, workload)
    clusters = cluster_names(folder, workload)
    name, digest = replacement_for(folder, build)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    noflush = noflush_program(build)
    archive = os.path.join(folder, "archive")
    inputs = [clustertool, os.path.join(archive, "bench.rif")] + [os.path.join(archive, c) for c in clusters] + \
             [os.path.join(folder, "replacements", name)]
    originals = {c: os.path.getsize(os.path.join(archive, c)) for c in clusters}
    base = ["../archive/bench.rif", "../archive/*.clu", "../replacements", "."]
    commands = [
        TCommand("repack", [clustertool, "repack", "--quiet"] + base, inputs,
                 repacked_check(build, folder, workload, clusters, name, digest, False)),
        TCommand("compact", [clustertool, "repack", "--quiet", "--compact"] + base, inputs,
                 repacked_check(build, folder, workload, clusters, name, digest, True)),
        cp_command(folder, ["bench.rif"] + clusters),
        cp_sync_command(folder, ["bench.rif"] + clusters),
        TCommand("noflush", [noflush, "repack", "--quiet"] + base, [noflush] + inputs[1:],
                 repacked_check(build, folder, workload, clusters, name, digest, False)),
        TCommand("compactnf", [noflush, "repack", "--quiet", "--compact"] + base, [noflush] + inputs[1:],
                 repacked_check(build, folder, workload, clusters, name, digest, True)),
    ]
    measured = measure("repack " + text, folder, commands, runs)
    seconds = measured["seconds"]
    result = {
        "workload": text, "rounds": runs, "replacement": name,
        "gib": sum(originals.values()) / (1 << 30),
        "median": {n: statistics.median(v) for n, v in seconds.items()},
        "ratio": {n: median_ratio(seconds, n, "cp") for n in ("repack", "compact", "noflush")},
        "durable_ratio": {n: median_ratio(seconds, n, "cpsync") for n in ("repack", "compact")},
        "flush_ratio": median_ratio(seconds, "repack", "noflush"),
        "per_piece": per_piece(measured, index_entries(os.path.join(archive, "bench.rif")), "resource",
                               REPACK_ANCHORS, commands),
    }
    result.update(measured)
    return result


REPACK_HEADER = (f"{'workload':11} {'GiB in':>6} {'repack s':>8} {'compact s':>9} {'cpsync s':>8} {'cp s':>7} "
                 f"{'repack/durable':>14} {'compact/durable':>15} {'repack/cp':>9} {'compact/cp':>10} "
                 f"{'noflush s':>9} {'flush x':>7} {'repack MiB':>10} {'compact MiB':>11} {'cp MiB':>6} "
                 f"{'cached':>6} {'others':>6}")


def format_repack(result):
    median, ratio, durable, peak = result["median"], result["ratio"], result["durable_ratio"], result["peak_kib"]
    return (f"{result['workload']:11} {result['gib']:6.3f} {median['repack']:8.3f} {median['compact']:9.3f} "
            f"{median['cpsync']:8.3f} {median['cp']:7.3f} {durable['repack']:14.2f} {durable['compact']:15.2f} "
            f"{ratio['repack']:9.2f} {ratio['compact']:10.2f} {median['noflush']:9.3f} "
            f"{result['flush_ratio']:7.2f} {peak['repack'] / 1024:10.1f} "
            f"{peak['compact'] / 1024:11.1f} {peak['cp'] / 1024:6.1f} {result['cached_at_start'] * 100:5.1f}% "
            f"{result['background']:6.1f}")


# ------------------------------------------------------------------ index ---
# The commands that walk every entry of an index, on the entries workload
# (a million entries of a few dozen bytes): list in its three forms beside
# cp of the index, which is all it reads; check, and repack with one
# resource replaced in both layouts, beside cp of the index and the cluster
# files.

def bench_index(build, work, text, runs):
    folder_name, workload = parse_workload(text, INDEX_KINDS)
    folder = prepare(build, work, folder_name, workload)
    clusters = cluster_names(folder, workload)
    name, digest = replacement_for(folder, build)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    noflush = noflush_program(build)
    archive = os.path.join(folder, "archive")
    index = os.path.join(archive, "bench.rif")
    entries = index_entries(index)
    clusters_read = [clustertool, index] + [os.path.join(archive, c) for c in clusters]

    def lines_check(form):
        def check(stdout, out, warm_up):
            lines = stdout.count(b"\n")
            # The header and one line an entry; the table adds its totals, and a note under a marked row.
            expected = entries + 1
            if form == "":
                expected += 2 if stdout.endswith(b"extracted last\n") else 1
            if lines != expected:
                sys.exit(f"{workload}: list {form} printed {lines} lines for {entries} entries")
        return check

    def json_check(stdout, out, warm_up):
        if not stdout.endswith(b"]}\n") or (warm_up and len(json.loads(stdout)["entries"]) != entries):
            sys.exit(f"{workload}: list --json did not give {entries} entries")

    def check_check(stdout, out, warm_up):
        summary = f"{len(clusters)} cluster files, {entries} entries checked: no problems"
        if stdout.decode().splitlines()[-1:] != [summary]:
            sys.exit(f"{workload}: check ended with {stdout.decode().splitlines()[-1:]}, not {summary!r}")

    listing = ["../archive/bench.rif"]
    masks = ["../archive/bench.rif", "../archive/*.clu"]
    base = masks + ["../replacements", "."]
    commands = [
        TCommand("list", [clustertool, "list"] + listing, [clustertool, index], lines_check("")),
        TCommand("list-tsv", [clustertool, "list", "--tsv"] + listing, [clustertool, index], lines_check("--tsv")),
        TCommand("list-json", [clustertool, "list", "--json"] + listing, [clustertool, index], json_check),
        cp_command(folder, ["bench.rif"], "cp-index"),
        TCommand("check", [clustertool, "check"] + masks, clusters_read, check_check),
        TCommand("repack", [clustertool, "repack", "--quiet"] + base,
                 clusters_read + [os.path.join(folder, "replacements", name)],
                 repacked_check(build, folder, workload, clusters, name, digest, False)),
        TCommand("compact", [clustertool, "repack", "--quiet", "--compact"] + base,
                 clusters_read + [os.path.join(folder, "replacements", name)],
                 repacked_check(build, folder, workload, clusters, name, digest, True)),
        TCommand("noflush", [noflush, "repack", "--quiet"] + base,
                 [noflush] + clusters_read[1:] + [os.path.join(folder, "replacements", name)],
                 repacked_check(build, folder, workload, clusters, name, digest, False)),
        TCommand("compactnf", [noflush, "repack", "--quiet", "--compact"] + base,
                 [noflush] + clusters_read[1:] + [os.path.join(folder, "replacements", name)],
                 repacked_check(build, folder, workload, clusters, name, digest, True)),
        cp_command(folder, ["bench.rif"] + clusters),
        cp_sync_command(folder, ["bench.rif"] + clusters),
    ]
    measured = measure("index " + text, folder, commands, runs)
    anchors = {command.name: "cp-index" if command.name.startswith(("list", "cp-index")) else "cp"
               for command in commands}
    result = {"workload": text, "rounds": runs, "entries": entries, "replacement": name,
              "median": {n: statistics.median(v) for n, v in measured["seconds"].items()},
              "per_piece": per_piece(measured, entries, "entry", anchors, commands)}
    result.update(measured)
    return result


# ------------------------------------------------------------------- main ---

def machine():
    with open("/proc/cpuinfo") as cpuinfo:
        model = next((line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")), "?")
    return f"{os.cpu_count()} cores, {model}, Linux {os.uname().release}"


def file_system(path):
    found = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True).stdout.split()
    return found[-1] if found else "?"


def main():
    parser = argparse.ArgumentParser(description="Times the tools against bsdtar, cp and the floor.")
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=11, help="counted rounds, after one warm-up round")
    parser.add_argument("--only", default="large,small,speech",
                        help="extraction workloads, comma-separated; NAME:N divides a workload by N, speech*N "
                             "multiplies the speech workload by N; empty for none")
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=BUILD_DIR",
                        help="also time ours of another build, reported beside ours and the floor")
    parser.add_argument("--repack", default="", help="resource and speech workloads to repack, comma-separated")
    parser.add_argument("--index", default="",
                        help="index workloads (entries, entries:N), comma-separated: list, check and repack of "
                             "every entry")
    parser.add_argument("--large", default=f"100000000,{1 << 30}",
                        help="with a speech workload in --repack: bytes of sound of the one large replacement, "
                             "comma-separated; empty for none")
    parser.add_argument("--json", help="write every round's figures to this file")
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
    variants = []
    for text in args.variant:
        name, equals, path = text.partition("=")
        if not equals or not name or not path:
            sys.exit(f"--variant {text!r}: use NAME=BUILD_DIR")
        variants.append((name, os.path.abspath(path)))
    extraction = [text for text in args.only.split(",") if text]
    repack = [text for text in args.repack.split(",") if text]
    index = [text for text in args.index.split(",") if text]
    for text in extraction:
        parse_workload(text)
    for text in repack:
        parse_workload(text, REPACK_KINDS)
    for text in index:
        parse_workload(text, INDEX_KINDS)

    print(f"{datetime.date.today()}; {machine()}; {file_system(work)} at {work}; {args.runs} rounds after a warm-up",
          flush=True)
    report = {"machine": machine(), "file_system": file_system(work), "rounds": args.runs,
              "extraction": [], "repack": [], "large_replacement": [], "index": []}
    large = [int(text) for text in args.large.split(",") if text]
    if extraction:
        print(EXTRACT_HEADER, flush=True)
        for text in extraction:
            result = bench_extraction(build, work, text, args.runs, variants)
            report["extraction"].append(result)
            print(format_extraction(result), flush=True)
        print()
        print("seconds: medians over the rounds; /peer, /floor, /hot, /cp: medians of ours' seconds over the other's")
        print("within each round; s/GiB, us/file: ours' median seconds per GiB and per file written (fl: the floor's);")
        print("MiB: peak resident; spread: ours' (max - min) / median; cached: the lowest share of a command's")
        print("inputs found in the page cache as it started; others: the median number of processors the rest of")
        print("the machine kept busy while a command ran. fastest runs: the ratios of each command's fastest round,")
        print("what a quiet moment of the machine gives.")
    if repack:
        print(REPACK_HEADER, flush=True)
        for text in repack:
            result = bench_repack(build, work, text, args.runs)
            report["repack"].append(result)
            print(format_repack(result), flush=True)
        print()
        print("repack: one resource of the index replaced by 1 MiB, appended; compact: the same with --compact;")
        print("cp: the index and the cluster files; cpsync: the same cp, then every copy and the folder flushed")
        print("(the durable copy); ratios: medians within each round. speech: speech-repack with every tenth")
        print("sample replaced by a changed copy; cp: the cluster. noflush: repack without its flushes to the disk")
        print("(clustertool_noflush); flush x: repack over noflush, what the flushes cost.")
        for result in report["repack"]:
            if "stored_ratio" in result:
                print(f"{result['workload']}: {result['replacements']} replacements coded into "
                      f"{result['stored_ratio']:.3f} of the stored bytes of the samples they replace")
        speech = [text for text in repack if text.startswith("speech")]
        if speech and large:
            print()
            print(LARGE_HEADER, flush=True)
            for text in speech:
                for result in bench_large_speech_replacements(build, work, text, args.runs, large):
                    report["large_replacement"].append(result)
                    print(format_large(result), flush=True)
            print()
            print("speech-repack with the first sample replaced by one large WAVE file (mostly silence, sparse);")
            print("MiB: peak resident, which does not grow with the replacement when memory stays flat.")
        print()
        print(PIECE_HEADER)
        for result in report["repack"]:
            print(format_pieces(result))
    if index:
        if not repack:
            print()
            print(PIECE_HEADER, flush=True)
        for text in index:
            result = bench_index(build, work, text, args.runs)
            report["index"].append(result)
            print(format_pieces(result), flush=True)
    if repack or index:
        print()
        print(ACROSS_HEADER)
        print(format_across_sizes(report["repack"] + report["index"]))
        print()
        print("Cost per piece: of a resource workload's repack per resource of its index, of speech-repack per")
        print("replacement, of the entries workload's commands per entry; list, list-tsv, list-json: list, list")
        print("--tsv, list --json; cp-index: cp of the index alone, beside which list is timed; cp: of the index and")
        print("the cluster files, or of the speech cluster; cpsync: that cp, then every copy and the folder flushed,")
        print("the durable copy. MiB in: the bytes its cp copies; /durable, /cp: median within each round over the")
        print("durable copy (for the repacks) and over that cp; us/piece: median seconds per piece; beyond cp:")
        print("median over the rounds of the seconds beyond that cp's, per piece, which stays flat where the cost")
        print("grows linearly; peak MiB: peak resident. spread: the largest us/piece of a command over its")
        print("smallest, across the sizes of a workload (1.00: the cost grows linearly).")
    for result in report["extraction"] + report["repack"] + report["large_replacement"] + report["index"]:
        if result["cached_at_start"] < 1.0:
            print(f"{result['workload']}: WARNING: some input was not wholly cached "
                  f"(at worst {result['cached_at_start'] * 100:.3f}% of the pages, in "
                  f"{', '.join(result['partly_cold'])}); its figures are partly cold")
    if args.json:
        with open(args.json, "w") as file:
            json.dump(report, file, indent=1)


if __name__ == "__main__":
    main()
