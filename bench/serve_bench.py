#!/usr/bin/env python3
"""Times clustertool serve: downloads beside cp, the start on a large index,
and memory under many clients.

usage: bench/serve_bench.py BUILD_DIR WORK_DIR [--runs N] [--clients N] [--json FILE]
                            [--parts downloads,start,clients,pages] [--page-clients N]

Needs bsdtar (libarchive-tools, as run_bench.py makes its workloads), curl,
GNU time (time) and fincore (util-linux). BUILD_DIR is a build configured
with -DCLUSTER_TOOLS_BENCH=ON; WORK_DIR holds the workloads (large,
longspeech and entries, about 1.9 GiB, made once and reused) and the output
folders.

Downloads: one server serves the large workload (16 resources of 64 MiB)
and the longspeech workload (one speech cluster holding one sample of
64 MiB decoded). Each round times, in the order of a row of a balanced
Latin square: the first resource downloaded whole by a client of our own (a
raw socket reading into one reused buffer, timed from sending the request
to the last byte), by curl -s -o /dev/null (its own time_total) and by curl
writing a file; cp of Varnock's file for that resource; the same four for
the sample (Tollwen's file for it); and, to tell what the clients can take,
the three clients against a server that sends Varnock's file with sendfile
and does nothing else (the ceiling), each download's share of which is
given beside its share of cp. Just before each command its inputs (the cluster file the server
reads, the file cp copies, the executable) are read through and checked with
fincore to be in the page cache. The first round is a warm-up that is not
counted and checks that every client got the very bytes of Varnock's and
Tollwen's files (SHA-256). Figures are MB/s (10^6 bytes a second) of the
median seconds, and the median over the rounds of cp's seconds over the
download's in the same round (the share of cp's throughput the download
reaches).

Start: each round starts the server on the entries workload (1 000 000
entries in 4 clusters) and times, from starting the process, the printed
address, the first full answer of /api/archive and then the full answer
of the first page the viewer's grid asks of /api/clusters/0/entries (500
of its 250 000 entries, each with the first bytes of its resource looked
at), and reads the server's peak memory (VmHWM of
/proc/PID/status) before it stops; beside it, clustertool list --json of
the same index (all 1 000 000 entries), with GNU time's peak.

Pages: a cluster of 1 000 000 entries (make_wide's, made once). Each round
starts the server afresh and times its first page, the first page sorted
by size (the order made then), one page from the middle in that order, and
one filtered by a part of a name; then --clients clients at once each ask
20 pages of that sort from places at random, while as many more connections
ask a page and read nothing; meanwhile /api/archive is timed again and
again. The server's VmHWM is read after the first page and at the end.

Many clients: each round starts the server afresh, runs --clients curl
processes at once (half download the 16 large resources in turn, half the
long sample), reads the server's VmHWM before stopping it, and times from
the start of the first client to the end of the last; beside it the same
clients against the sendfile server (the ceiling), the same two with every
curl writing a file, and as many cp of Varnock's and Tollwen's files at once.
"""
import argparse
import datetime
import hashlib
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # importing run_bench leaves no __pycache__ in bench/
import run_bench  # noqa: E402  (the helpers of the house: caching, order, machine, workloads)

BLOCK = 1 << 20  # the client's reused receive buffer
MB = 1e6

# A server that sends one file to every GET with os.sendfile, a thread a
# connection, and does nothing else: what a client can take from a server
# that costs nothing. Prints its port.
CEILING_SERVER = r"""
import os, socket, sys, threading
path = sys.argv[1]
size = os.path.getsize(path)
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(128)
print(listener.getsockname()[1], flush=True)

def serve(connection):
    with connection, open(path, "rb") as file:
        request = b""
        while True:
            while b"\r\n\r\n" not in request:
                more = connection.recv(65536)
                if not more:
                    return
                request += more
            request = request.split(b"\r\n\r\n", 1)[1]
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               b"Content-Length: %d\r\n\r\n" % size)
            sent = 0
            while sent < size:
                sent += os.sendfile(connection.fileno(), file.fileno(), sent, size - sent)

while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
"""


# ---------------------------------------------------------------- servers ---

class Server:
    """clustertool serve (or the ceiling server) running in the background."""

    def __init__(self, argv, log, ceiling=False):
        self.started = time.perf_counter()
        with open(log, "wb") as err:
            self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=err, stdin=subprocess.DEVNULL)
        first = self.process.stdout.readline().decode()
        self.listening = time.perf_counter() - self.started
        if ceiling:
            self.port, self.token = int(first), ""
            return
        prefix = "Serving at http://127.0.0.1:"
        if not first.startswith(prefix):
            self.process.kill()
            sys.exit(f"{' '.join(argv)} printed {first!r}, not its address")
        rest = first.strip()[len(prefix):]
        self.port, self.token = int(rest.split("/")[0]), rest.split("token=")[1]

    def peak_kib(self):
        """VmHWM, the server's peak resident memory so far."""
        with open(f"/proc/{self.process.pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            sys.exit("the server did not stop on SIGINT")
        self.process.stdout.close()
        return status


def serve_argv(build, *arguments):
    return [os.path.join(build, "clustertool", "clustertool"), "serve"] + list(arguments)


def ceiling_server(source, log):
    return Server([sys.executable, "-c", CEILING_SERVER, source], log, ceiling=True)


# ---------------------------------------------------------------- clients ---

def fetch(server, path, buffer, sink=None):
    """GET path on a fresh connection, the body read whole into buffer (and
    each piece given to sink); the status, the body's length and the seconds
    from sending the request to the last byte."""
    view = memoryview(buffer)
    with socket.create_connection(("127.0.0.1", server.port)) as connection:
        request = (f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{server.port}\r\n"
                   f"Authorization: Bearer {server.token}\r\nConnection: close\r\n\r\n").encode()
        start = time.perf_counter()
        connection.sendall(request)
        head = b""
        while b"\r\n\r\n" not in head:
            more = connection.recv(65536)
            if not more:
                sys.exit(f"{path}: the connection closed inside the header")
            head += more
        head, body = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        length = next(int(line.split(":", 1)[1]) for line in lines[1:] if line.lower().startswith("content-length:"))
        got = len(body)
        if sink is not None:
            sink(body)
        while got < length:
            n = connection.recv_into(view, min(len(view), length - got))
            if n == 0:
                break
            if sink is not None:
                sink(view[:n])
            got += n
        return status, got, time.perf_counter() - start


def curl_argv(server, path, output="/dev/null"):
    argv = ["curl", "-s", "-o", output, "-w", "%{http_code} %{size_download} %{time_total}\n"]
    if server.token:
        argv += ["-H", f"Authorization: Bearer {server.token}"]
    return argv + [f"http://127.0.0.1:{server.port}{path}"]


def curl_result(stdout):
    """Status, bytes and seconds of each transfer curl reported."""
    return [(int(code), int(size), float(seconds)) for code, size, seconds in
            (line.split() for line in stdout.decode().splitlines())]


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        while chunk := file.read(BLOCK):
            digest.update(chunk)
    return digest.hexdigest()


# ------------------------------------------------------------------ rounds --

class Step:
    """One timed command: run(warm_up, out) gives its seconds (and checks its
    result); inputs are the files read through before it."""

    def __init__(self, name, run, inputs):
        self.name, self.run, self.inputs = name, run, inputs


def rounds(label, folder, steps, runs):
    """A warm-up and runs rounds of the steps in balanced orders, each in a
    fresh output folder with its inputs cached just before it; the seconds of
    each step per counted round, and the lowest share of inputs cached."""
    out = os.path.join(folder, "out")
    buffer = bytearray(run_bench.READ_BUFFER)
    seconds = {step.name: [] for step in steps}
    cached, partly_cold = 1.0, set()
    for round_number in range(-1, runs):
        warm_up = round_number < 0
        order = steps if warm_up else [steps[i] for i in run_bench.balanced_order(len(steps), round_number)]
        for step in order:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            run_bench.read_through(step.inputs, buffer)
            share, missing = run_bench.cached_fraction(step.inputs)
            took = step.run(warm_up, out)
            if not warm_up:
                seconds[step.name].append(took)
                cached = min(cached, share)
                partly_cold.update(missing)
        if not warm_up:
            print(f"  {label} round {round_number + 1}/{runs}: " +
                  " ".join(f"{step.name}={seconds[step.name][-1]:.3f}" for step in order), file=sys.stderr, flush=True)
    shutil.rmtree(out, ignore_errors=True)
    return {"seconds": seconds, "cached_at_start": cached, "partly_cold": sorted(partly_cold)}


def timed_cp(sources, stdout_path):
    """cp of the sources into the current output folder, by GNU time as run_bench times it."""
    def run(warm_up, out):
        elapsed, _, _, _, _ = run_bench.run_timed(["cp", "--"] + sources + ["."], out, stdout_path)
        for source in sources:
            copy = os.path.join(out, os.path.basename(source))
            if os.path.getsize(copy) != os.path.getsize(source) or (warm_up and file_digest(copy) != file_digest(source)):
                sys.exit(f"cp did not copy {source}")
        return elapsed
    return run


def client_step(server, path, expected, size):
    """Our client's download of path; in the warm-up its bytes are checked against expected's."""
    buffer = bytearray(BLOCK)

    def run(warm_up, out):
        digest = hashlib.sha256() if warm_up else None
        status, got, seconds = fetch(server(), path, buffer, digest.update if warm_up else None)
        if status != 200 or got != size or (warm_up and digest.hexdigest() != file_digest(expected)):
            sys.exit(f"{path}: status {status}, {got} of {size} bytes" +
                     (", not the bytes of " + expected if warm_up and got == size else ""))
        return seconds
    return run


def curl_step(server, path, expected, size, to_file=False):
    """curl's download of path to /dev/null, or with to_file to a file in the output folder (in the
    warm-up to a file checked against expected either way)."""
    def run(warm_up, out):
        target = os.path.join(out, "download") if warm_up or to_file else "/dev/null"
        result = subprocess.run(curl_argv(server(), path, target), capture_output=True, check=True).stdout
        [(status, got, seconds)] = curl_result(result)
        if status != 200 or got != size or (warm_up and file_digest(target) != file_digest(expected)):
            sys.exit(f"curl {path}: status {status}, {got} of {size} bytes")
        return seconds
    return run


# -------------------------------------------------------------- workloads ---

def extracted(build, folder, tool, arguments):
    """The folder of Varnock's or Tollwen's files for the workload, made once."""
    target = os.path.join(folder, tool.lower())
    if not os.path.exists(os.path.join(target, "done")):
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        program = os.path.join(build, "resource_extractor" if tool == "Varnock" else "speech_extractor", tool)
        subprocess.run([program] + arguments, cwd=target, check=True, stdout=subprocess.DEVNULL)
        open(os.path.join(target, "done"), "w").close()
    return target


def workloads(build, work):
    large = run_bench.prepare(build, work, "large", "large")
    speech = run_bench.prepare(build, work, "longspeech", "longspeech")
    entries = run_bench.prepare(build, work, "entries", "entries")
    varnock = extracted(build, large, "Varnock", ["../archive/bench.rif", "../archive/*.clu"])
    tollwen = extracted(build, speech, "Tollwen", ["../archive/speech.clu"])
    return large, speech, entries, varnock, tollwen


def resource_name(index):
    """Varnock's name of the large workload's resource index (8 a cluster, ids cluster << 20 | entry)."""
    return f"{(index // 8) << 20 | index % 8:08X}.0"


def resource_path(index):
    return f"/api/clusters/{index // 8}/sections/0/entries/{index % 8}"


SAMPLE_PATH = "/api/speech/0/slots/0.wav"
SAMPLE_NAME = "00000000.wav"


# -------------------------------------------------------------- downloads ---

def bench_downloads(build, work, runs):
    large, speech, _, varnock, tollwen = workloads(build, work)
    folder = os.path.join(work, "serve")
    os.makedirs(folder, exist_ok=True)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    resource, sample = os.path.join(varnock, resource_name(0)), os.path.join(tollwen, SAMPLE_NAME)
    sizes = {"res": os.path.getsize(resource), "wav": os.path.getsize(sample)}
    cluster0, speech_cluster = os.path.join(large, "archive", "C0.clu"), os.path.join(speech, "archive", "speech.clu")
    servers = {}

    def server():
        return servers["serve"]

    def ceiling():
        return servers["ceiling"]

    curl = shutil.which("curl")
    steps = [
        Step("res-client", client_step(server, resource_path(0), resource, sizes["res"]), [clustertool, cluster0]),
        Step("res-curl", curl_step(server, resource_path(0), resource, sizes["res"]), [clustertool, curl, cluster0]),
        Step("res-curlfile", curl_step(server, resource_path(0), resource, sizes["res"], True),
             [clustertool, curl, cluster0]),
        Step("res-cp", timed_cp([resource], os.path.join(folder, "cp.stdout")), [shutil.which("cp"), resource]),
        Step("wav-client", client_step(server, SAMPLE_PATH, sample, sizes["wav"]), [clustertool, speech_cluster]),
        Step("wav-curl", curl_step(server, SAMPLE_PATH, sample, sizes["wav"]), [clustertool, curl, speech_cluster]),
        Step("wav-curlfile", curl_step(server, SAMPLE_PATH, sample, sizes["wav"], True),
             [clustertool, curl, speech_cluster]),
        Step("wav-cp", timed_cp([sample], os.path.join(folder, "cp.stdout")), [shutil.which("cp"), sample]),
        Step("ceil-client", client_step(ceiling, "/", resource, sizes["res"]), [resource]),
        Step("ceil-curl", curl_step(ceiling, "/", resource, sizes["res"]), [curl, resource]),
        Step("ceil-curlfile", curl_step(ceiling, "/", resource, sizes["res"], True), [curl, resource]),
    ]
    servers["serve"] = Server(serve_argv(build, os.path.join(large, "archive", "bench.rif"),
                                         os.path.join(large, "archive", "*.clu"), "--speech", speech_cluster),
                              os.path.join(folder, "serve.stderr"))
    servers["ceiling"] = ceiling_server(resource, os.path.join(folder, "ceiling.stderr"))
    try:
        measured = rounds("downloads", folder, steps, runs)
        peak = servers["serve"].peak_kib()
    finally:
        for running in servers.values():
            running.stop()
    seconds = measured["seconds"]
    rows = {}
    for step in steps:
        kind = step.name.split("-")[0]
        size = sizes["wav" if kind == "wav" else "res"]
        anchor = "wav-cp" if kind == "wav" else "res-cp"
        rows[step.name] = {"bytes": size, "median_s": statistics.median(seconds[step.name]),
                           "mb_s": size / MB / statistics.median(seconds[step.name]),
                           "of_cp": statistics.median(a / s for s, a in zip(seconds[step.name], seconds[anchor]))}
        # Against the sendfile server with the same client, in the same round.
        ceiling_step = "ceil-" + step.name.split("-", 1)[1]
        if kind != "ceil" and ceiling_step in seconds:
            rows[step.name]["of_ceiling"] = statistics.median(
                c / s for s, c in zip(seconds[step.name], seconds[ceiling_step]))
    result = {"rounds": runs, "rows": rows, "server_peak_kib": peak}
    result.update(measured)
    return result


DOWNLOAD_LABELS = {
    "res-client": "resource 64 MiB, our client", "res-curl": "resource 64 MiB, curl", "res-cp": "cp of Varnock's file",
    "wav-client": "sample 64 MiB, our client", "wav-curl": "sample 64 MiB, curl", "wav-cp": "cp of Tollwen's file",
    "ceil-client": "sendfile server, our client", "ceil-curl": "sendfile server, curl",
    "res-curlfile": "resource 64 MiB, curl to a file", "wav-curlfile": "sample 64 MiB, curl to a file",
    "ceil-curlfile": "sendfile server, curl to a file",
}


def format_downloads(result):
    lines = [f"{'download':34} {'MiB':>6} {'s':>7} {'MB/s':>7} {'of cp':>6} {'of sendfile':>11}"]
    for name, row in result["rows"].items():
        of_cp = "-" if name.endswith("-cp") else format(row["of_cp"], ".2f")
        of_ceiling = format(row["of_ceiling"], ".2f") if "of_ceiling" in row else "-"
        lines.append(f"{DOWNLOAD_LABELS[name]:34} {row['bytes'] / (1 << 20):6.1f} {row['median_s']:7.4f} "
                     f"{row['mb_s']:7.0f} {of_cp:>6} {of_ceiling:>11}")
    lines.append(f"server peak (VmHWM) after the rounds: {result['server_peak_kib'] / 1024:.1f} MiB")
    return "\n".join(lines)


# ------------------------------------------------------------------ start ---

def bench_start(build, work, runs):
    _, _, entries, _, _ = workloads(build, work)
    folder = os.path.join(work, "serve")
    os.makedirs(folder, exist_ok=True)
    clustertool = os.path.join(build, "clustertool", "clustertool")
    index = os.path.join(entries, "archive", "bench.rif")
    clusters = [os.path.join(entries, "archive", f"C{c}.clu") for c in range(4)]
    total = run_bench.index_entries(index)
    first = total // 4
    buffer = bytearray(BLOCK)
    figures = {"listening": [], "archive": [], "entries": [], "entries_alone": [], "peak_kib": [],
               "archive_bytes": 0, "entries_bytes": 0}
    peaks = {"list-json": 0}

    def answer(server, path, warm_up):
        """The status and length of path's answer; in the warm-up its document too."""
        body = bytearray()
        status, got, _ = fetch(server, path, buffer, body.extend if warm_up else None)
        return status, got, json.loads(body) if warm_up else None

    def start(warm_up, out):
        server = Server(serve_argv(build, index, os.path.join(entries, "archive", "*.clu")),
                        os.path.join(folder, "start.stderr"))
        try:
            status, size, document = answer(server, "/api/archive", warm_up)
            at_archive = time.perf_counter() - server.started
            if status != 200 or (warm_up and len(document["clusters"]) != 4):
                sys.exit(f"/api/archive: status {status}")
            before = time.perf_counter()
            status, rows, document = answer(server, f"/api/clusters/0/entries?from=0&count={PAGE}", warm_up)
            at_entries = time.perf_counter() - server.started
            if status != 200 or (warm_up and (len(document["entries"]) != PAGE or document["total"] != first)):
                sys.exit(f"/api/clusters/0/entries: status {status}, not {PAGE} of {first} entries")
            peak = server.peak_kib()
        finally:
            server.stop()
        if not warm_up:
            figures["listening"].append(server.listening)
            figures["archive"].append(at_archive)
            figures["entries"].append(at_entries)
            figures["entries_alone"].append(at_entries - (before - server.started))
            figures["peak_kib"].append(peak)
            figures["archive_bytes"], figures["entries_bytes"] = size, rows
        return at_entries

    def list_json(warm_up, out):
        elapsed, _, _, peak, stdout = run_bench.run_timed([clustertool, "list", "--json", index], out,
                                                          os.path.join(folder, "list.stdout"))
        if warm_up and len(json.loads(stdout)["entries"]) != total:
            sys.exit(f"list --json did not give {total} entries")
        peaks["list-json"] = max(peaks["list-json"], peak)
        return elapsed

    steps = [Step("serve", start, [clustertool, index] + clusters), Step("list-json", list_json, [clustertool, index])]
    measured = rounds("start", folder, steps, runs)
    result = {"rounds": runs, "entries": total, "cluster_entries": first,
              "median": {name: statistics.median(figures[name])
                         for name in ("listening", "archive", "entries", "entries_alone")},
              "server_peak_kib": max(figures["peak_kib"]), "archive_bytes": figures["archive_bytes"],
              "entries_bytes": figures["entries_bytes"],
              "list_json_s": statistics.median(measured["seconds"]["list-json"]), "list_json_peak_kib": peaks["list-json"]}
    result.update(measured)
    return result


def format_start(result):
    median = result["median"]
    return "\n".join([
        f"{'entries workload':44} {'s':>7}",
        f"{'start to the printed address':44} {median['listening']:7.3f}",
        f"{'start to /api/archive answered':44} {median['archive']:7.3f}  ({result['archive_bytes']} bytes)",
        f"{'start to the first page of cluster 0':44} {median['entries']:7.3f}  "
        f"({PAGE} of {result['cluster_entries']} entries, {result['entries_bytes'] / 1024:.1f} KiB)",
        f"{'  of it the first page alone':44} {median['entries_alone']:7.3f}",
        f"{'list --json, all ' + str(result['entries']) + ' entries':44} {result['list_json_s']:7.3f}  "
        f"({result['list_json_s'] / result['entries'] * 1e6:.2f} us an entry, peak "
        f"{result['list_json_peak_kib'] / 1024:.1f} MiB)",
        f"server peak (VmHWM) after both answers: {result['server_peak_kib'] / 1024:.1f} MiB",
    ])


# ------------------------------------------------------------------ pages --

PAGE = 500  # the rows the viewer's grid asks at once
WIDE_ENTRIES = 1000000


def bench_pages(build, work, runs, clients):
    folder = os.path.join(work, "wide")
    if not os.path.exists(os.path.join(folder, "wide.clu")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run([os.path.join(build, "testdata", "make_wide"), folder, str(WIDE_ENTRIES)], check=True)
    log = os.path.join(work, "pages.stderr")
    figures = {name: [] for name in ("first", "sorted", "middle", "filtered", "archive_worst", "archive_median",
                                     "clients", "first_peak_kib", "peak_kib")}
    buffer = bytearray(BLOCK)
    for round_number in range(runs + 1):
        server = Server(serve_argv(build, os.path.join(folder, "wide.rif"), os.path.join(folder, "*.clu")), log)
        try:
            def timed(path):
                status, _, seconds = fetch(server, path, buffer)
                if status != 200:
                    sys.exit(f"{path}: status {status}")
                return seconds
            first = timed(f"/api/clusters/0/entries?from=0&count={PAGE}")
            first_peak = server.peak_kib()
            by_size = timed(f"/api/clusters/0/entries?from=0&count={PAGE}&sort=size&order=desc")
            middle = timed(f"/api/clusters/0/entries?from={WIDE_ENTRIES // 2}&count={PAGE}&sort=size&order=desc")
            filtered = timed(f"/api/clusters/0/entries?from=0&count={PAGE}&filter=a.1")
            done = []
            idle = []
            for _ in range(clients):
                # A connection that asks a page and reads nothing of it.
                connection = socket.create_connection(("127.0.0.1", server.port))
                connection.sendall((f"GET /api/clusters/0/entries?from=0&count=5000&sort=size HTTP/1.1\r\n"
                                    f"Host: 127.0.0.1:{server.port}\r\nAuthorization: Bearer {server.token}\r\n\r\n").encode())
                idle.append(connection)

            def client(k):
                own = bytearray(BLOCK)
                for i in range(20):
                    place = (k * 7919 + i * 104729) % WIDE_ENTRIES
                    fetch(server, f"/api/clusters/0/entries?from={place}&count={PAGE}&sort=size&order=desc", own)
                done.append(k)
            threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
            started = time.perf_counter()
            for thread in threads:
                thread.start()
            archive = []
            while len(done) < clients:
                archive.append(timed("/api/archive"))
            for thread in threads:
                thread.join()
            together = time.perf_counter() - started
            peak = server.peak_kib()
            for connection in idle:
                connection.close()
        finally:
            server.stop()
        if round_number == 0:
            continue  # the warm-up
        for name, value in (("first", first), ("sorted", by_size), ("middle", middle), ("filtered", filtered),
                            ("archive_worst", max(archive)), ("archive_median", statistics.median(archive)),
                            ("clients", together), ("first_peak_kib", first_peak), ("peak_kib", peak)):
            figures[name].append(value)
    return {"rounds": runs, "entries": WIDE_ENTRIES, "clients": clients,
            "median": {name: statistics.median(values) for name, values in figures.items()},
            "worst_peak_kib": max(figures["peak_kib"])}


def format_pages(result):
    median = result["median"]
    n = result["clients"]
    return "\n".join([
        f"{'a cluster of ' + str(result['entries']) + ' entries':52} {'s':>7}",
        f"{'first page (' + str(PAGE) + ' rows)':52} {median['first']:7.3f}  (server peak then "
        f"{median['first_peak_kib'] / 1024:.1f} MiB)",
        f"{'first page by size, descending (the order made)':52} {median['sorted']:7.3f}",
        f"{'a page from the middle in that order':52} {median['middle']:7.3f}",
        f"{'first page filtered by a part of a name':52} {median['filtered']:7.3f}",
        f"{str(n) + ' clients x 20 sorted pages, ' + str(n) + ' reading nothing':52} {median['clients']:7.3f}",
        f"{'  /api/archive meanwhile, median':52} {median['archive_median']:7.3f}",
        f"{'  /api/archive meanwhile, slowest':52} {median['archive_worst']:7.3f}",
        f"server peak (VmHWM) at the end: median {median['peak_kib'] / 1024:.1f} MiB, "
        f"worst {result['worst_peak_kib'] / 1024:.1f} MiB",
    ])


# ------------------------------------------------------------ many clients --

def bench_clients(build, work, runs, clients):
    large, speech, _, varnock, tollwen = workloads(build, work)
    folder = os.path.join(work, "serve")
    clustertool = os.path.join(build, "clustertool", "clustertool")
    speech_cluster = os.path.join(speech, "archive", "speech.clu")
    large_clusters = [os.path.join(large, "archive", f"C{c}.clu") for c in range(2)]
    resource = os.path.join(varnock, resource_name(0))
    sample = os.path.join(tollwen, SAMPLE_NAME)
    # Even clients take the large resources in turn, odd ones the sample.
    paths = [resource_path(i // 2 % 16) if i % 2 == 0 else SAMPLE_PATH for i in range(clients)]
    sizes = [os.path.getsize(os.path.join(varnock, resource_name(i // 2 % 16))) if i % 2 == 0
             else os.path.getsize(sample) for i in range(clients)]
    total = sum(sizes)
    peaks = []

    def together(server, targets, sizes, out=None):
        """The curl clients at once, each of its path and its size, to /dev/null or with out each to a file
        there; seconds from the first start to the last end."""
        outputs = [os.path.join(out, f"download{i}") if out else "/dev/null" for i in range(len(targets))]
        start = time.perf_counter()
        running = [subprocess.Popen(curl_argv(server, path, output), stdout=subprocess.PIPE)
                   for path, output in zip(targets, outputs)]
        results = [curl_result(process.communicate()[0])[0] for process in running]
        seconds = time.perf_counter() - start
        for (status, got, _), size, path in zip(results, sizes, targets):
            if status != 200 or got != size:
                sys.exit(f"{path}: status {status}, {got} of {size} bytes with {clients} clients")
        return seconds

    def serve_to(to_file):
        def serve(warm_up, out):
            server = Server(serve_argv(build, os.path.join(large, "archive", "bench.rif"),
                                       os.path.join(large, "archive", "*.clu"), "--speech", speech_cluster),
                            os.path.join(folder, "clients.stderr"))
            try:
                seconds = together(server, paths, sizes, out if to_file else None)
                if not warm_up:
                    peaks.append(server.peak_kib())
            finally:
                server.stop()
            return seconds
        return serve

    def ceiling_to(to_file):
        def ceiling(warm_up, out):
            server = ceiling_server(resource, os.path.join(folder, "ceiling.stderr"))
            try:
                seconds = together(server, ["/"] * clients, [os.path.getsize(resource)] * clients,
                                   out if to_file else None)
            finally:
                server.stop()
            return seconds
        return ceiling

    def copies(warm_up, out):
        # cp of Varnock's files and Tollwen's, each into a folder of its own, all at once.
        start = time.perf_counter()
        running = []
        for i in range(clients):
            target = os.path.join(out, str(i))
            os.makedirs(target)
            source = os.path.join(varnock, resource_name(i // 2 % 16)) if i % 2 == 0 else sample
            running.append(subprocess.Popen(["cp", "--", source, target]))
        if any(process.wait() != 0 for process in running):
            sys.exit("cp failed")
        return time.perf_counter() - start

    inputs = [clustertool, shutil.which("curl"), speech_cluster] + large_clusters
    steps = [Step("serve", serve_to(False), inputs), Step("ceiling", ceiling_to(False), [shutil.which("curl"), resource]),
             Step("serve-file", serve_to(True), inputs),
             Step("ceiling-file", ceiling_to(True), [shutil.which("curl"), resource]),
             Step("cp", copies, [shutil.which("cp"), sample] +
                  [os.path.join(varnock, resource_name(i)) for i in range(min(16, (clients + 1) // 2))])]
    measured = rounds(f"{clients} clients", folder, steps, runs)
    seconds = measured["seconds"]
    result = {"rounds": runs, "clients": clients, "bytes": total,
              "median_s": {name: statistics.median(values) for name, values in seconds.items()},
              "mb_s": {name: (os.path.getsize(resource) * clients if name.startswith("ceiling") else total) / MB /
                             statistics.median(values) for name, values in seconds.items()},
              "of_cp": statistics.median(c / s for s, c in zip(seconds["serve"], seconds["cp"])),
              "of_ceiling": statistics.median(c / s for s, c in zip(seconds["serve"], seconds["ceiling"])),
              "file_of_ceiling": statistics.median(c / s for s, c in zip(seconds["serve-file"],
                                                                         seconds["ceiling-file"])),
              "server_peak_kib": max(peaks), "server_peak_kib_median": statistics.median(peaks)}
    result.update(measured)
    return result


def format_clients(result):
    median, rate = result["median_s"], result["mb_s"]
    n = result["clients"]
    return "\n".join([
        f"{str(n) + ' at once, ' + format(result['bytes'] / (1 << 30), '.2f') + ' GiB in all':36} {'s':>7} {'MB/s':>7}",
        f"{'serve, ' + str(n) + ' curl clients':36} {median['serve']:7.3f} {rate['serve']:7.0f}",
        f"{'sendfile server, ' + str(n) + ' curl clients':36} {median['ceiling']:7.3f} {rate['ceiling']:7.0f}",
        f"{'serve, ' + str(n) + ' curl to files':36} {median['serve-file']:7.3f} {rate['serve-file']:7.0f}",
        f"{'sendfile server, ' + str(n) + ' curl to files':36} {median['ceiling-file']:7.3f} "
        f"{rate['ceiling-file']:7.0f}",
        f"{str(n) + ' cp at once':36} {median['cp']:7.3f} {rate['cp']:7.0f}",
        f"serve of cp's throughput {result['of_cp']:.2f}, of the sendfile server's {result['of_ceiling']:.2f} "
        f"(curl to files {result['file_of_ceiling']:.2f}); "
        f"server peak (VmHWM) {result['server_peak_kib'] / 1024:.1f} MiB "
        f"(median over the rounds {result['server_peak_kib_median'] / 1024:.1f})",
    ])


# ------------------------------------------------------------------- main ---

def main():
    parser = argparse.ArgumentParser(description="Times clustertool serve beside cp.")
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=9, help="counted rounds, after one warm-up round")
    parser.add_argument("--clients", type=int, default=32, help="clients at once in the last part (at most 64)")
    parser.add_argument("--json", help="write every round's figures to this file")
    parser.add_argument("--parts", default="downloads,start,clients,pages",
                        help="which parts to run, of downloads, start, clients and pages")
    parser.add_argument("--page-clients", type=int, default=16, help="clients at once in the pages part")
    args = parser.parse_args()
    if args.runs < 1 or not 2 <= args.clients <= 64:
        sys.exit("--runs must be at least 1, --clients 2 to 64")
    for tool in ("bsdtar", "fincore", "cp", "curl"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found (bsdtar: libarchive-tools, fincore: util-linux)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time not found (GNU time)")
    build, work = os.path.abspath(args.build), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    print(f"{datetime.date.today()}; {run_bench.machine()}; {run_bench.file_system(work)} at {work}; "
          f"{args.runs} rounds after a warm-up", flush=True)
    report = {"machine": run_bench.machine(), "file_system": run_bench.file_system(work), "rounds": args.runs}
    parts = args.parts.split(",")
    if "downloads" in parts:
        report["downloads"] = bench_downloads(build, work, args.runs)
        print(format_downloads(report["downloads"]), flush=True)
        print()
    if "start" in parts:
        report["start"] = bench_start(build, work, args.runs)
        print(format_start(report["start"]), flush=True)
        print()
    if "clients" in parts:
        report["clients"] = bench_clients(build, work, args.runs, args.clients)
        print(format_clients(report["clients"]), flush=True)
        print()
    if "pages" in parts:
        report["pages"] = bench_pages(build, work, args.runs, args.page_clients)
        print(format_pages(report["pages"]), flush=True)
        print()
    print("s: median seconds over the rounds; MB/s: 10^6 bytes over them; of cp: the median over the rounds of")
    print("cp's seconds over the download's in the same round. Our client times from its request to the last")
    print("byte, curl gives its time_total, cp is timed from its start to its end by GNU time as in run_bench.py.")
    report["load_average"] = os.getloadavg()
    print("load average (1, 5, 15 min) at the end: " + ", ".join(f"{load:.1f}" for load in report["load_average"]))
    for part in ("downloads", "start", "clients"):
        if part in report and report[part]["cached_at_start"] < 1.0:
            print(f"{part}: WARNING: some input was not wholly cached ({', '.join(report[part]['partly_cold'])})")
    if args.json:
        with open(args.json, "w") as file:
            json.dump(report, file, indent=1)


if __name__ == "__main__":
    main()
