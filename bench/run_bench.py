#!/usr/bin/env python3
"""Times the tools on the benchmark workloads against bsdtar and the floor.

usage: bench/run_bench.py BUILD_DIR WORK_DIR [--runs N] [--only large,small,speech]

Needs bsdtar (libarchive-tools) and GNU time (time).
BUILD_DIR is a build configured with -DCLUSTER_TOOLS_BENCH=ON. WORK_DIR holds
the workloads (made once, about 3 GiB) and the output folders, so the tools,
bsdtar and the floor all write to the same file system. Each round runs ours,
the peer and the floor one after another in fresh output folders, from a warm
page cache, with standard output redirected to a file.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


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


def prepare(build, work, name):
    folder = os.path.join(work, name)
    if not os.path.exists(os.path.join(folder, "expected.tar")):
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([os.path.join(build, "bench", "make_bench"), name, folder], check=True)
        subprocess.run(["bsdtar", "-cf", os.path.join(folder, "expected.tar"), "-C", os.path.join(folder, "expected"), "."],
                       check=True)
        shutil.rmtree(os.path.join(folder, "expected"))
    return folder


def commands(build, name):
    if name == "speech":
        ours = [os.path.join(build, "speech_extractor", "Tollwen"), "../archive/speech.clu"]
    else:
        ours = [os.path.join(build, "resource_extractor", "Varnock"), "../archive/bench.rif", "../archive/*.clu"]
    return {
        "ours": ours,
        "peer": ["bsdtar", "-xf", "../expected.tar"],
        "floor": [os.path.join(build, "bench", "bench_floor"), name],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="large,small,speech")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    print(f"{'workload':9} {'ours s':>8} {'peer s':>8} {'floor s':>8} {'ours/peer':>9} {'ours/floor':>10} {'ours MiB':>9} {'peer MiB':>9}")
    for name in args.only.split(","):
        folder = prepare(build, work, name)
        out = os.path.join(folder, "out")
        times = {"ours": [], "peer": [], "floor": []}
        memory = {"ours": 0, "peer": 0, "floor": 0}
        for round_number in range(args.runs + 1):  # the first round only warms the cache
            for who, command in commands(build, name).items():
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                subprocess.run(["sync"], check=True)
                elapsed, peak, stdout = run_timed(command, out, os.path.join(folder, f"{who}.stdout"))
                if who == "floor":
                    elapsed = float(stdout.decode().strip())  # the floor times its writing alone
                if round_number > 0:
                    times[who].append(elapsed)
                    memory[who] = max(memory[who], peak)
        shutil.rmtree(out, ignore_errors=True)
        median = {who: statistics.median(values) for who, values in times.items()}
        print(f"{name:9} {median['ours']:8.3f} {median['peer']:8.3f} {median['floor']:8.3f} "
              f"{median['ours'] / median['peer']:9.2f} {median['ours'] / median['floor']:10.2f} "
              f"{memory['ours'] / 1024:9.1f} {memory['peer'] / 1024:9.1f}", flush=True)


if __name__ == "__main__":
    main()
