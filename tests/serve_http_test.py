#!/usr/bin/env python3
"""clustertool serve over HTTP: the page and each of its modules with its
type, every route's bytes against what Varnock and Tollwen write, ranges, the key, capabilities, Host and Origin rules, paths that
try to leave the archive, broken files answered with an error while the
server goes on, many clients at once, a client that goes away midway, a
header too large, a resource far larger than the sockets hold (whole, a
range, clients leaving it midway, its file cut short midway), and the end
by SIGINT, SIGTERM and a hang-up (SIGHUP, unless ignored).

  serve_http_test.py --clustertool PATH --varnock PATH --tollwen PATH
                     --make-wide PATH --archive DEMO_ARCHIVE --scratch DIR [--emulator WINE]

The entries' pages are checked on a wide archive of make_wide's (a host
program: its files are the same on every system) against list --json.

With --emulator the programs run under it (a Windows build under wine),
where a signal may not reach the program as Ctrl+C does: that check is then
reported as not made rather than failed.
"""

import argparse
import http.client
import json
import os
import posixpath
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import struct
import time
import urllib.parse

FAILURES = []
# The connections the server holds at once (TServerLimits).
SERVER_CONNECTIONS = 2048
# The separator of the masks and paths the programs are given and print:
# a Windows program's walker takes only '\\' as one.
SEP = "/"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)


class Server:
    """A clustertool serve run, its address and token."""

    def __init__(self, command, cwd, timeout):
        self.process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL)
        self.lines = []
        first = self._line(timeout)
        second = self._line(timeout)
        prefix = "Serving at http://127.0.0.1:"
        if not first.startswith(prefix):
            self.process.kill()
            raise RuntimeError("no address printed: %r %r" % (first, self.process.stderr.read()))
        rest = first[len(prefix):]
        self.port = int(rest.split("/")[0])
        self.token = rest.split("#token=")[1]
        self.path = "/" + rest.split("/", 1)[1]
        self.stop_line = second

    def _line(self, timeout):
        result = []

        def read():
            result.append(self.process.stdout.readline().decode("ascii", "replace").rstrip("\r\n"))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(timeout)
        if not result:
            self.process.kill()
            raise RuntimeError("the server printed nothing in %d s" % timeout)
        return result[0]


def request(server, path, method="GET", headers=None, auth=True, host=None):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
    sent = {} if headers is None else dict(headers)
    if auth:
        sent.setdefault("Authorization", "Bearer " + server.token)
    if host is not None:
        connection.putrequest(method, path, skip_host=True)
        connection.putheader("Host", host)
        for name, value in sent.items():
            connection.putheader(name, value)
        connection.endheaders()
    else:
        connection.request(method, path, headers=sent)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, {k.lower(): v for k, v in response.getheaders()}, body


def raw(server, data, read_all=True):
    """Sends bytes as they are and gives what comes back until the close."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=60) as sock:
        sock.sendall(data)
        got = b""
        while read_all:
            piece = sock.recv(65536)
            if not piece:
                break
            got += piece
        return got


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def status_line(reply):
    return reply.split(b"\r\n", 1)[0].decode("ascii", "replace")


def capability(server, path):
    """A capability minted for path with the key."""
    status, _, body = request(server, "/api/capability?for=" + path)
    check(status == 200, "a capability for %s: 200, not %d" % (path, status))
    return json.loads(body)["capability"] if status == 200 else ""


def check_security(server):
    # The address printed: the token in the fragment, which no request carries.
    check(server.path == "/#token=" + server.token, "the token is in the fragment: " + server.path)
    # The page and its files load without the key; it is HTML, never a JSON refusal.
    for path in ("/", "/?token=" + server.token, "/?x=1", "/viewer.js", "/api.js", "/viewer.css"):
        status, headers, body = request(server, path, auth=False)
        check(status == 200, "without the key: %s is %d, not 200" % (path, status))
    status, headers, body = request(server, "/", auth=False, headers={"Accept": "text/html"})
    check(headers.get("content-type", "").startswith("text/html") and b"<!DOCTYPE html>" in body,
          "/ without the key is the HTML page: " + headers.get("content-type", ""))
    check(b"#token=" in body and b"clustertool serve" in body, "the page without the key tells how to open the viewer")
    policy = headers.get("content-security-policy", "")
    for part in ("default-src 'none'", "script-src 'self'", "frame-ancestors 'none'", "base-uri 'none'",
                 "form-action 'none'", "connect-src 'self'"):
        check(part in policy, "the page's policy has " + part)
    check(headers.get("referrer-policy") == "no-referrer", "the page has no referrer")
    # Nothing grants access by itself: no cookie is ever set, so what a
    # browser sends unasked to any port of 127.0.0.1 carries no key.
    speech = [s["speech"] for s in json.loads(request(server, "/api/archive")[2])["speech"]
              if s["file"].endswith("voices.clu")][0]
    slot = [s["slot"] for s in json.loads(request(server, "/api/speech/%d/slots" % speech)[2])["slots"]
            if s["status"] == "ok"][0]
    byte_routes = ("/api/clusters/0/sections/0/entries/0", "/api/speech/%d/slots/%d.wav" % (speech, slot))
    for path in ("/", "/?token=" + server.token, "/viewer.js", "/api/archive", "/api/clusters/0/entries",
                 "/api/clusters/0/layout", "/api/capability?for=" + byte_routes[0]) + byte_routes:
        for auth in (True, False):
            _, headers, _ = request(server, path, auth=auth)
            check("set-cookie" not in headers, "no Set-Cookie on %s (key: %s)" % (path, auth))
    for path in ("/api/archive", "/api/clusters/0/entries", "/api/clusters/0/layout",
                 "/api/capability?for=" + byte_routes[0], "/nope") + \
            byte_routes:
        status, headers, _ = request(server, path, auth=False)
        check(status == 403, "without the key: 403 for " + path)
        check(headers.get("x-content-type-options") == "nosniff", "nosniff on the refusal of " + path)
        status, _, _ = request(server, path, auth=False, headers={"Cookie": "clustertool_viewer=" + server.token})
        check(status == 403, "the token as a cookie is no key: 403 for " + path)
        status, _, _ = request(server, path, auth=False, headers={"Authorization": "Bearer " + "f" * 32})
        check(status == 403, "a wrong bearer token is refused for " + path)
    status, _, _ = request(server, "/api/archive")
    check(status == 200, "the archive with the key")
    # A capability: for the byte route it was minted for, without the key;
    # refused on every other route, and as a key for minting more.
    for path in byte_routes:
        cap = capability(server, path)
        check(len(cap) == 32 and cap != server.token, "a capability of 128 bits, not the token: %r" % cap)
        status, headers, body = request(server, path + "?cap=" + cap, auth=False)
        _, _, whole = request(server, path)
        check(status == 200 and body == whole, "%s with its capability: the bytes, not %d" % (path, status))
        check("set-cookie" not in headers, "no Set-Cookie with a capability")
        others = [p for p in byte_routes if p != path] + [
            "/api/archive", "/api/clusters/0/entries", "/api/clusters/0/layout", "/api/speech/%d/slots" % speech,
            "/api/capability?for=" + path,
            path.replace("/%d.wav" % slot, "/%d.wav" % (slot + 1)).replace("/entries/0", "/entries/1")]
        for other in others:
            joined = other + ("&" if "?" in other else "?") + "cap=" + cap
            status, _, _ = request(server, joined, auth=False)
            check(status == 403, "a capability for %s is refused on %s: %d" % (path, other, status))
        status, _, _ = request(server, path + "?cap=" + cap[:-1] + ("0" if cap[-1] != "0" else "1"), auth=False)
        check(status == 403, "a wrong capability is refused on " + path)
        status, _, _ = request(server, path + "?cap=" + server.token, auth=False)
        check(status == 403, "the token is no capability on " + path)
    for path in ("/api/archive", "/api/speech/0/slots", "/", "/nope"):
        status, _, _ = request(server, "/api/capability?for=" + path)
        check(status == 400, "no capability for %s: 400, not %d" % (path, status))
    # Host: the viewer's names only, checked before anything else.
    port = str(server.port)
    for host in ("127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port):
        status, _, _ = request(server, "/api/archive", host=host)
        check(status == 200, "Host " + host + " is taken")
    for host in ("evil.example:" + port, "127.0.0.1", "127.0.0.1:1", "localhost.evil:" + port, ""):
        status, _, _ = request(server, "/api/archive", host=host)
        check(status == 403, "Host %r is refused" % host)
    reply = raw(server, b"GET /api/archive HTTP/1.1\r\nAuthorization: Bearer " + server.token.encode() +
                b"\r\nConnection: close\r\n\r\n")
    check(status_line(reply).startswith("HTTP/1.1 403"), "a request without Host is refused: " + status_line(reply))
    # Methods: only GET and HEAD; others 403 unless they come from the viewer's own origin.
    own = "http://127.0.0.1:" + port
    for method in ("POST", "PUT", "DELETE", "OPTIONS"):
        status, headers, _ = request(server, "/api/archive", method=method)
        check(status == 403, method + " without Origin is refused")
        status, _, _ = request(server, "/api/archive", method=method, headers={"Origin": "http://evil.example"})
        check(status == 403, method + " from another origin is refused")
        status, headers, _ = request(server, "/api/archive", method=method, headers={"Origin": own})
        check(status == 405, method + " from the viewer's origin: 405")
    status, headers, _ = request(server, "/api/archive", headers={"Origin": "http://evil.example"})
    check(not any(name.startswith("access-control-") for name in headers), "no CORS headers ever")


def check_page(server):
    """The page, its style sheet and every module it imports, each under its
    own path with its type; a page file the program does not hold is 404."""
    status, headers, body = request(server, "/")
    page = body.decode("utf-8")
    check(status == 200 and headers.get("content-type") == "text/html; charset=utf-8", "the page: " + str(status))
    styles = re.findall(r'<link rel="stylesheet" href="([^"]+)">', page)
    check(styles == ["/viewer.css"], "the page's style sheet: %s" % styles)
    for path in styles:
        status, headers, _ = request(server, path)
        check(status == 200 and headers.get("content-type") == "text/css; charset=utf-8", path + ": text/css")
    scripts = re.findall(r"<script\b([^>]*)>", page)
    check(scripts == [' type="module" src="/viewer.js"'], "the page starts one module script, /viewer.js: %s" % scripts)
    # The module graph from /viewer.js: each import is a path of the server.
    pending, modules = ["/viewer.js"], set()
    while pending:
        path = pending.pop()
        if path in modules:
            continue
        modules.add(path)
        text = ""
        for method in ("GET", "HEAD"):
            status, headers, body = request(server, path, method=method)
            if method == "GET" and status == 200:
                text = body.decode("utf-8")
            check(status == 200, "%s %s: 200, not %d" % (method, path, status))
            check(headers.get("content-type") == "text/javascript; charset=utf-8", "%s %s: text/javascript, not %s" %
                  (method, path, headers.get("content-type")))
            check(headers.get("x-content-type-options") == "nosniff", "%s %s: nosniff" % (method, path))
            check("script-src 'self'" in headers.get("content-security-policy", ""), "%s %s: its policy" % (method, path))
        for name in re.findall(r"^import\b[^;]*?'([^']+)';", text, re.M):
            check(name.startswith("./") and name.endswith(".js"), "%s imports %s, a module beside it" % (path, name))
            pending.append(posixpath.normpath(posixpath.join(posixpath.dirname(path), name)))
    check(len(modules) > 1, "the page is split into modules: %s" % sorted(modules))
    for path in ("/nope.js", "/index.js", "/nope.css", "/index.html", "/viewer.js.map"):
        status, headers, body = request(server, path)
        check(status == 404 and "error" in json.loads(body), "%s: 404, not %d" % (path, status))


def check_paths(server, voices):
    cases = [
        ("/api/clusters/0/../0/entries", (400, 404)),
        ("/api/clusters/%2e%2e/entries", (400, 404)),
        ("/api/clusters/0%2fentries", (400, 404)),
        ("/api/clusters/0%2Fsections/0/entries/0", (400, 404)),
        ("/api/clusters/0/sections/0/entries/0%5c..", (400, 404)),
        ("/api/clusters/0\\..\\entries", (400, 404)),
        ("/api/clusters/0%00/entries", (400, 404)),
        ("/api/clusters/%zz/entries", (400,)),
        ("/api/clusters/-1/entries", (400,)),
        ("/api/clusters/+1/entries", (400,)),
        ("/api/clusters/0x1/entries", (400,)),
        ("/api/clusters/99999999999999999999999999/entries", (404,)),
        ("/api/clusters/3/entries", (404,)),
        ("/api/clusters/0/sections/9/entries/0", (404,)),
        ("/api/clusters/0/sections/0/entries/99", (404,)),
        ("/api/clusters/0/sections/0/entries/4294967296", (404,)),
        ("/api/speech/9/slots", (404,)),
        ("/api/speech/%d/slots/99.wav" % voices, (404,)),
        ("/api/speech/%d/slots/1.wav" % voices, (404,)),  # an empty slot: Tollwen writes no file
        ("/api/speech/%d/slots/0.mp3" % voices, (404,)),
        ("/api/speech/%d/slots/-1.wav" % voices, (400,)),
        ("/api/speech/%d/slots/99999999999999999999.wav" % voices, (404,)),
        ("/nope", (404,)),
        ("/api/archive/", (400, 404)),
        ("/../../etc/passwd", (400, 404)),
        ("/%2e%2e/%2e%2e/etc/passwd", (400, 404)),
    ]
    for path, expected in cases:
        status, headers, body = request(server, path)
        check(status in expected, "%s answers %s, not %d" % (path, expected, status))
        if status >= 400:
            try:
                document = json.loads(body)
                check(isinstance(document.get("error"), str), path + ": an error document")
            except ValueError:
                check(False, path + ": the error is JSON")
            check(headers.get("content-type") == "application/json; charset=utf-8", path + ": JSON type")


def check_archive(server, scratch, programs, archive_dir):
    status, headers, body = request(server, "/api/archive")
    check(status == 200 and headers.get("content-type") == "application/json; charset=utf-8", "/api/archive")
    check(headers.get("cache-control") == "no-store", "API answers are not stored")
    archive = json.loads(body)
    check(archive["index"] == "demo.rif", "the index's path")
    check([c["name"] for c in archive["clusters"]] == ["MAPS", "Sounds", "EXTRA"], "the clusters in index order")
    check([c["file"] for c in archive["clusters"]] == ["maps.clu", "SOUNDS.clu", "more" + SEP + "extra.clu"],
          "the clusters' files")
    check(archive["files_not_in_index"] == ["stray.clu"], "files not in the index")
    listing = json.loads(run(programs.clustertool + ["list", "--json", "demo.rif"], archive_dir).stdout)
    varnock_dir = os.path.join(scratch, "varnock")
    compared = 0
    for cluster in archive["clusters"]:
        c = cluster["cluster"]
        check(cluster["problems"] == [], "no problems in " + cluster["name"])
        check(cluster["bytes"] == os.path.getsize(os.path.join(archive_dir, *cluster["file"].split(SEP))), "bytes of " + cluster["name"])
        status, _, body = request(server, "/api/clusters/%d/entries" % c)
        check(status == 200, "entries of cluster %d" % c)
        entries = json.loads(body)
        check(entries["cluster"] == c and entries["name"] == cluster["name"], "the entries' cluster")
        rows = [row for row in listing["entries"] if row["cluster"] == cluster["name"]]
        check(cluster["repeats"] is any(row["repeated"] for row in rows),
              "repeats of %s: whether a row of it is repeated (%r)" % (cluster["name"], cluster["repeats"]))
        check([{k: v for k, v in row.items() if k not in ("kind", "row")} for row in entries["entries"]] == rows,
              "the rows of cluster %d are list --json's" % c)
        check([row["row"] for row in entries["entries"]] == list(range(len(rows))), "the rows' numbers of cluster %d" % c)
        check(entries["total"] == entries["matched"] == len(rows) and entries["from"] == 0, "the counts of cluster %d" % c)
        for row in entries["entries"]:
            path = "/api/clusters/%d/sections/%d/entries/%d" % (c, row["section"], row["entry"])
            status, headers, body = request(server, path)
            with open(os.path.join(varnock_dir, row["name"]), "rb") as f:
                expected = f.read()
            check(status == 200 and body == expected, path + " gives Varnock's " + row["name"])
            check(headers.get("content-type") == "application/octet-stream", path + ": octet-stream")
            check(headers.get("content-disposition") == 'attachment; filename="%s"' % row["name"], path + ": its name")
            check(headers.get("accept-ranges") == "bytes", path + ": ranges")
            check(headers.get("x-content-type-options") == "nosniff", path + ": nosniff")
            compared += 1
    check(compared == 7, "every resource compared (%d)" % compared)
    kinds = {row["name"]: row["kind"] for row in json.loads(request(server, "/api/clusters/0/entries")[2])["entries"]}
    check(kinds == {"0000002A.0": "text", "0000002B.0": "text", "0000002A.1": "data", "00001A2B.1": "empty"},
          "the kinds of the demo's map resources: %s" % kinds)
    return archive


def check_speech(server, scratch, programs, archive_dir, archive):
    speech = {s["file"]: s for s in archive["speech"]}
    voices = speech["speech" + SEP + "voices.clu"]
    check(voices["valid"] and voices["slots"] == 4 and voices["problem"] is None, "voices.clu is valid")
    notes = speech["speech" + SEP + "notes.clu"]
    check(not notes["valid"] and notes["problem"], "notes.clu is not")
    f = voices["speech"]
    status, _, body = request(server, "/api/speech/%d/slots" % f)
    listed = run(programs.clustertool + ["speech-list", "--json", "speech" + SEP + "voices.clu"], archive_dir).stdout
    check(status == 200 and body.rstrip() == listed.rstrip(), "the slots are speech-list --json's")
    tollwen_dir = os.path.join(scratch, "tollwen")
    for slot in json.loads(body)["slots"]:
        if slot["name"] is None:
            continue
        path = "/api/speech/%d/slots/%d.wav" % (f, slot["slot"])
        status, headers, got = request(server, path)
        with open(os.path.join(tollwen_dir, slot["name"]), "rb") as wav:
            expected = wav.read()
        check(status == 200 and got == expected, path + " gives Tollwen's " + slot["name"])
        check(headers.get("content-disposition") == 'attachment; filename="%s"' % slot["name"], path + ": its name")
        # A range from the middle: decoded from the start, the bytes before it dropped.
        status, headers, got = request(server, path, headers={"Range": "bytes=1000-2999"})
        check(status == 206 and got == expected[1000:3000], path + ": a range from the middle")
        check(headers.get("content-range") == "bytes 1000-2999/%d" % len(expected), path + ": its Content-Range")
    status, _, body = request(server, "/api/speech/%d/slots" % notes["speech"])
    check(status == 422 and "error" in json.loads(body), "the slots of a file that is no speech cluster: 422")
    cut = speech["speech" + SEP + "cut.clu"]["speech"]
    # Slot 0 is stored last, slot 3 first.
    status, _, body = request(server, "/api/speech/%d/slots/0.wav" % cut)
    check(status == 422, "a sample cut short by its file's end: 422, not %d" % status)
    status, _, body = request(server, "/api/speech/%d/slots/3.wav" % cut)
    check(status == 200, "the whole samples of the cut file are still given")


def check_ranges(server, varnock_dir):
    path = "/api/clusters/0/sections/1/entries/0"  # 0000002A.1, 70000 bytes
    with open(os.path.join(varnock_dir, "0000002A.1"), "rb") as f:
        whole = f.read()
    size = len(whole)
    cases = [
        ("bytes=0-99", 206, 0, 100),
        ("bytes=100-", 206, 100, size - 100),
        ("bytes=-5", 206, size - 5, 5),
        ("bytes=-999999", 206, 0, size),
        ("bytes=69990-99999999", 206, 69990, 10),
        ("bytes=%d-%d" % (size - 1, size - 1), 206, size - 1, 1),
    ]
    for header, expected, first, length in cases:
        status, headers, body = request(server, path, headers={"Range": header})
        check(status == expected and body == whole[first:first + length], "Range " + header)
        check(headers.get("content-range") == "bytes %d-%d/%d" % (first, first + length - 1, size),
              "Content-Range of " + header + ": " + str(headers.get("content-range")))
    for header in ("bytes=%d-" % size, "bytes=99999999-", "bytes=-0"):
        status, headers, _ = request(server, path, headers={"Range": header})
        check(status == 416 and headers.get("content-range") == "bytes */%d" % size, "Range " + header + ": 416")
    status, _, body = request(server, path, headers={"Range": "bytes=0-1,5-6"})
    check(status == 200 and body == whole, "several ranges: the whole body")
    status, _, body = request(server, path, headers={"Range": "pages=1-2"})
    check(status == 200 and body == whole, "another unit: the whole body")
    status, headers, body = request(server, path, method="HEAD")
    check(status == 200 and body == b"" and headers.get("content-length") == str(size), "HEAD: headers only")
    status, headers, body = request(server, path, method="HEAD", headers={"Range": "bytes=0-9"})
    check(status == 206 and body == b"" and headers.get("content-length") == "10", "HEAD of a range")


def check_limits(server, varnock_dir):
    with open(os.path.join(varnock_dir, "0000002A.1"), "rb") as f:
        whole = f.read()
    # Many clients at once, each on its own connection, all getting the right bytes.
    results = []

    def client():
        for _ in range(3):
            status, _, body = request(server, "/api/clusters/0/sections/1/entries/0")
            results.append(status == 200 and body == whole)

    threads = [threading.Thread(target=client) for _ in range(32)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    check(len(results) == 96 and all(results), "32 clients at once all get the right bytes")
    # A client that goes away mid-download: the server goes on.
    for _ in range(5):
        with socket.create_connection(("127.0.0.1", server.port), timeout=60) as sock:
            sock.sendall(("GET /api/clusters/0/sections/1/entries/0 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                          "Authorization: Bearer %s\r\n\r\n" % (server.port, server.token)).encode())
            sock.recv(100)
    status, _, body = request(server, "/api/clusters/0/sections/1/entries/0")
    check(status == 200 and body == whole, "the server answers after clients went away midway")
    # A header too large, and a request with a body.
    reply = raw(server, ("GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Big: %s\r\n\r\n" %
                         (server.port, "a" * 20000)).encode())
    check(status_line(reply).split(" ")[1] in ("431", "400"), "a header too large: " + status_line(reply))
    reply = raw(server, ("POST /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
                         "Content-Length: 5\r\n\r\nhello" % (server.port, server.port)).encode())
    check(status_line(reply).split(" ")[1] in ("413", "400", "405"), "a request with a body: " + status_line(reply))
    # Any Transfer-Encoding, and two Hosts: 400 and the connection closed,
    # so that nothing hidden after them is answered.
    bearer = "Authorization: Bearer %s\r\n" % server.token
    for coding in ("chunked", "gzip", "identity", "xchunked", "chunked, identity", "gzip, chunked"):
        reply = raw(server, ("GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%sTransfer-Encoding: %s\r\n\r\n"
                             "0\r\n\r\nGET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" %
                             (server.port, bearer, coding, server.port, bearer)).encode())
        check(status_line(reply).startswith("HTTP/1.1 400") and reply.count(b"HTTP/1.1 ") == 1,
              "Transfer-Encoding %s: one answer, 400, not %r" % (coding, reply[:200]))
    reply = raw(server, ("GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nHost: evil.test\r\n%s\r\n" %
                         (server.port, bearer)).encode())
    check(status_line(reply).startswith("HTTP/1.1 400"), "two Hosts: 400, " + status_line(reply))
    reply = raw(server, ("GET /api/archive HTTP/1.1\r\nHost: evil.test\r\nHost: 127.0.0.1:%d\r\n%s\r\n" %
                         (server.port, bearer)).encode())
    check(status_line(reply).startswith("HTTP/1.1 400"), "two Hosts, the viewer's last: 400, " + status_line(reply))
    # A page with a query of its own is the page.
    status, _, page = request(server, "/?x=1")
    check(status == 200 and b"<script" in page, "/?x=1 with the key: the page, not %d" % status)
    reply = raw(server, b"NOT HTTP AT ALL\r\n\r\n")
    check(status_line(reply).startswith("HTTP/1.1 400"), "garbage: 400, " + status_line(reply))
    # Slow clients cannot keep out one that asks: with the server full of
    # connections that have sent a header's first bytes and no more (and
    # more coming), every request is answered, each taking the place of the
    # client that has waited longest.
    try:
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 8192)), hard))
    except (ImportError, ValueError, OSError):
        pass
    slow = []
    try:
        for k in range(SERVER_CONNECTIONS + 64):
            sock = socket.create_connection(("127.0.0.1", server.port), timeout=60)
            sock.sendall(b"GET /api/ar")
            slow.append(sock)
            if k % 512 == 511:
                status, _, _ = request(server, "/api/archive")
                check(status == 200, "a request beside %d slow clients: %d" % (k + 1, status))
        answered = 0
        for _ in range(40):
            status, _, _ = request(server, "/api/archive")
            answered += status == 200
        check(answered == 40, "requests beside a full server of slow clients: %d of 40 answered" % answered)
        # The slow clients that made room were closed: the longest waiting first.
        slow[0].settimeout(30)
        try:
            first = slow[0].recv(100)
        except OSError:
            first = b""
        check(first == b"", "the longest waiting slow client was closed, not answered: %r" % first[:50])
    finally:
        for sock in slow:
            sock.close()


def check_changed_files(server, archive_dir, varnock_dir):
    # A link put in the place of a cluster file after the start changes
    # nothing served: the file opened at the start is read.
    maps = json.loads(request(server, "/api/archive")[2])["clusters"][0]["file"]
    maps_path = os.path.join(archive_dir, maps.replace("\\", "/"))
    os.rename(maps_path, maps_path + ".moved")
    os.symlink(os.path.join(archive_dir, "demo.rif"), maps_path)
    with open(os.path.join(varnock_dir, "0000002A.1"), "rb") as f:
        whole = f.read()
    status, _, body = request(server, "/api/clusters/0/sections/1/entries/0")
    check(status == 200 and body == whole, "a link in a cluster file's place: the bytes opened at the start")
    os.remove(maps_path)
    os.rename(maps_path + ".moved", maps_path)
    # A cluster file cut short after the start: its entries now run past its end.
    sounds = os.path.join(archive_dir, "SOUNDS.clu")
    with open(sounds, "r+b") as f:
        f.truncate(100)
    status, _, body = request(server, "/api/clusters/1/sections/0/entries/0")
    check(status == 422 and "error" in json.loads(body), "a resource past its file's end: 422, not %d" % status)
    status, _, body = request(server, "/api/clusters/1/entries")
    kinds = [row["kind"] for row in json.loads(body)["entries"]] if status == 200 else []
    check(kinds == ["past_end", "past_end"], "entries past the end are past_end: %s" % kinds)
    # Removed, it is still the file opened at the start, as it was cut.
    os.remove(sounds)
    status, _, body = request(server, "/api/clusters/1/entries")
    kinds = [row["kind"] for row in json.loads(body)["entries"]] if status == 200 else []
    check(kinds == ["past_end", "past_end"], "a cluster file removed: served as it was, %d %s" % (status, kinds))
    status, _, _ = request(server, "/api/clusters/0/entries")
    check(status == 200, "the server goes on after broken files")


# The most rows of a page (kMaxPageRows).
MAX_PAGE_ROWS = 5000
KIND_NAMES = ("bmp", "data", "empty", "gif", "jpeg", "past_end", "png", "text", "wave")


def page(server, c, query):
    status, _, body = request(server, "/api/clusters/%d/entries?%s" % (c, query))
    return status, json.loads(body) if status == 200 else body


def keeps(text, row):
    """The grid's filter: an id in decimal or hexadecimal (0x optional), or a part of the name."""
    query = text.strip().lower()
    if not query:
        return True
    if query.isdigit() and int(query) == row["id"]:
        return True
    digits = query[2:] if query.startswith("0x") else query
    if digits and all(c in "0123456789abcdef" for c in digits) and int(digits, 16) == row["id"]:
        return True
    return query in row["name"].lower()


def check_pages(server, programs, wide_dir):
    """The wide cluster's rows in pages: list --json's rows, sorted and
    filtered as the grid does, whatever the size of the pages."""
    listing = json.loads(run(programs.clustertool + ["list", "--json", "wide.rif"], wide_dir).stdout)["entries"]
    total = len(listing)
    clusters = json.loads(request(server, "/api/archive")[2])["clusters"]
    check(any(row["repeated"] for row in listing) and len(clusters) == 1 and clusters[0]["repeats"] is True,
          "the wide cluster repeats names, and the archive says so")
    whole = []
    for start in range(0, total, MAX_PAGE_ROWS):
        status, got = page(server, 0, "from=%d&count=%d" % (start, MAX_PAGE_ROWS))
        check(status == 200 and got["total"] == got["matched"] == total and got["from"] == start,
              "the page from %d of the wide cluster" % start)
        whole += got["entries"] if status == 200 else []
    check([{k: v for k, v in row.items() if k not in ("kind", "row")} for row in whole] == listing,
          "the wide cluster's pages are list --json's rows")
    check([row["row"] for row in whole] == list(range(total)), "the wide cluster's rows are numbered in order")
    check(all(row["kind"] in KIND_NAMES for row in whole), "every row has a kind")
    # make_wide's resources: every sixth from the first a text, the next a PNG, the next empty.
    check([row["kind"] for row in whole if row["size"] == 0] == ["empty"] * sum(1 for r in whole if r["size"] == 0)
          and {row["kind"] for row in whole} >= {"text", "png", "empty", "data"}, "the wide cluster's kinds")
    kind = [row["kind"] for row in whole]
    # Orders as the grid sorts: by the column, ties in row order, descending too.
    columns = {"section": lambda r: r["section"], "entry": lambda r: r["entry"], "id": lambda r: r["id"],
               "name": lambda r: r["name"], "offset": lambda r: r["offset"], "size": lambda r: r["size"],
               "kind": lambda r: kind[r["row"]], "repeated": lambda r: r["repeated"]}
    cases = [("", "", "", 777), ("size", "asc", "", 5000), ("size", "desc", "", 1000), ("id", "asc", "", 3001),
             ("name", "desc", "", 5000), ("offset", "asc", "", 4999), ("kind", "asc", "", 5000),
             ("kind", "desc", "", 2500), ("repeated", "desc", "", 5000), ("section", "desc", "", 5000),
             ("entry", "asc", "", 5000), ("", "", "a.1", 100), ("size", "desc", "  A.1 ", 333),
             ("id", "asc", "0x1f", 10), ("", "", "1f", 5000), ("", "", "zzz", 50),
             ("", "", str(whole[7]["id"]), 5), ("name", "asc", "%d.0" % 3, 700)]
    for sort, order, text, size in cases:
        rows = [r for r in whole if keeps(text, r)]
        if sort:
            rows = sorted(rows, key=columns[sort], reverse=order == "desc")
        query = "".join(("&sort=" + sort if sort else "", "&order=" + order if order else "",
                         "&filter=" + urllib.parse.quote(text) if text else ""))
        got = []
        for start in range(0, max(1, len(rows)), size):
            status, answer = page(server, 0, "from=%d&count=%d%s" % (start, size, query))
            if status != 200 or answer["matched"] != len(rows) or answer["total"] != total:
                check(False, "sort %r %r filter %r from %d: %s" % (sort, order, text, start, answer))
                break
            got += answer["entries"]
        what = "sort %r %r filter %r in pages of %d" % (sort, order, text, size)
        check([r["row"] for r in got] == [r["row"] for r in rows], what + ": the rows in order")
        check(got == rows, what + ": the rows' fields")
        if rows:
            # The place of a row in that view; a row the filter leaves out has none.
            asked = rows[len(rows) // 2]
            status, answer = page(server, 0, "count=0&row=%d%s" % (asked["row"], query))
            check(status == 200 and answer["place"] == len(rows) // 2, what + ": the place of row %d" % asked["row"])
        outside = next((r for r in whole if not keeps(text, r)), None)
        if outside is not None:
            status, answer = page(server, 0, "count=0&row=%d%s" % (outside["row"], query))
            check(status == 200 and answer["place"] is None, what + ": a row left out has no place")

    # Edges: past the end, nothing asked, too much asked.
    for query, rows, what in (("from=%d&count=10" % total, [], "from the end"),
                              ("from=%d" % (total + 5), [], "from past the end"),
                              ("from=99999999999999999999999999", [], "from far past the end"),
                              ("from=%d&count=10" % (total - 3), whole[-3:], "the last rows"),
                              ("count=0", [], "count 0"),
                              ("count=99999999999", whole[:MAX_PAGE_ROWS], "a huge count is capped"),
                              ("", whole[:MAX_PAGE_ROWS], "no count is the most"),
                              ("from=3&count=2&sort=bogus2&x=1&sort=size", None, "a bad sort after another")):
        status, answer = page(server, 0, query)
        if rows is None:
            check(status == 400, what + ": 400, not %d" % status)
            continue
        check(status == 200 and answer["entries"] == rows and answer["matched"] == total, what)
    for query in ("from=-1", "from=abc", "from=", "count=1e3", "count=-5", "sort=bogus", "sort=", "order=up",
                  "order=ASC", "filter=%zz", "filter=%4", "row=x", "row=-1"):
        status, answer = page(server, 0, query)
        check(status == 400 and b'"error"' in answer, "the bad parameter %r is 400: %d" % (query, status))

    # The layout: every entry's row, offset and size in file order, 12 bytes each.
    status, headers, body = request(server, "/api/clusters/0/layout")
    check(status == 200 and headers.get("content-type") == "application/octet-stream", "the layout's answer")
    records = [struct.unpack_from("<III", body, k) for k in range(0, len(body), 12)]
    along = sorted(whole, key=lambda r: (r["offset"], r["row"]))
    check(len(body) == 12 * total and records == [(r["row"], r["offset"], r["size"]) for r in along],
          "the layout is every entry in file order")
    status, _, _ = request(server, "/api/clusters/1/layout")
    check(status == 404, "no layout for a cluster that is not there")


def start_download(server, path):
    """A connection that has asked for path and read its answer's header;
    the socket and the body's bytes that came with the header."""
    sock = socket.create_connection(("127.0.0.1", server.port), timeout=30)
    sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n\r\n" %
                  (path, server.port, server.token)).encode())
    got = b""
    while b"\r\n\r\n" not in got:
        piece = sock.recv(65536)
        if not piece:
            break
        got += piece
    return sock, got.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in got else b""


def check_large(programs, scratch, demo_archive, timeout, emulated):
    """A resource of 24 MiB, far more than the sockets between the server and
    a client hold, so that its sending waits for the client again and again."""
    archive_dir = os.path.join(scratch, "large-source")
    shutil.copytree(demo_archive, archive_dir)
    big = random.Random(7).randbytes(24 << 20)
    os.makedirs(os.path.join(scratch, "replacements"))
    with open(os.path.join(scratch, "replacements", "0000002A.1"), "wb") as f:
        f.write(big)
    done = run(programs.clustertool + ["repack", "--quiet", "demo.rif", "*.clu", "more" + SEP + "*.clu",
                                       ".." + SEP + "replacements", ".." + SEP + "large"], archive_dir)
    check(done.returncode == 0, "repack with a resource of 24 MiB: %r" % done.stderr)
    large_dir = os.path.join(scratch, "large")
    path = "/api/clusters/0/sections/1/entries/0"
    server = Server(programs.clustertool + ["serve", "demo.rif", "*.clu", "more" + SEP + "*.clu"], large_dir,
                    timeout)
    try:
        status, headers, body = request(server, path)
        check(status == 200 and body == big, "a resource of 24 MiB: its bytes (%d, %d bytes)" % (status, len(body)))
        status, headers, body = request(server, path, headers={"Range": "bytes=1000001-"})
        check(status == 206 and body == big[1000001:], "a range of 24 MiB: its bytes (%d)" % status)
        status, headers, body = request(server, path, headers={"Range": "bytes=20000000-20000099"})
        check(status == 206 and body == big[20000000:20000100], "100 bytes inside 24 MiB (%d)" % status)
        status, headers, body = request(server, path, method="HEAD")
        check(status == 200 and body == b"" and headers.get("content-length") == str(len(big)),
              "HEAD of 24 MiB: headers only")
        # Clients that go away midway, some after reading a little and some
        # at once, while the server waits for them to take more.
        for k in range(8):
            sock, _ = start_download(server, path)
            if k % 2 == 0:
                sock.recv(1 << 20)
            sock.close()
        results = []

        def client():
            status, _, body = request(server, path)
            results.append(status == 200 and body == big)

        threads = [threading.Thread(target=client) for _ in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        check(len(results) == 6 and all(results), "6 clients of 24 MiB at once after others went away midway")
        # A download that waits for its client to take more when the server
        # stops, below: it ends all the same.
        held, _ = start_download(server, path)
        # Its file cut short midway through a download: the body comes short,
        # its bytes those of the file, and the connection closes.
        sock, body = start_download(server, path)
        body += sock.recv(1 << 16)
        with open(os.path.join(large_dir, "maps.clu"), "r+b") as f:
            f.truncate(4 << 20)
        closed = False
        try:
            while True:
                piece = sock.recv(1 << 20)
                if not piece:
                    closed = True
                    break
                body += piece
        except OSError:
            pass
        sock.close()
        check(closed and len(body) < len(big) and body == big[:len(body)],
              "a file cut short midway: the body comes short (%d of %d bytes) and the connection closes (%s)" %
              (len(body), len(big), closed))
        status, _, _ = request(server, "/api/archive")
        check(status == 200, "the server goes on after a file cut short midway")
        status = stop(server, signal.SIGINT, emulated)
        held.close()
        if status is not None:
            check(status == 0, "SIGINT with a download midway: status 0, not %d" % status)
            errors = server.process.stderr.read()
            check(errors == b"", "the server ends with a download midway and reports nothing: %r" % errors[:2000])
    finally:
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()


def stop(server, how, emulated):
    """Sends the signal; gives the status, or None when the program did not end."""
    server.process.send_signal(how)
    try:
        return server.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.process.kill()
        server.process.wait()
        if not emulated:
            check(False, "the server ends on signal %d" % how)
        return None


def port_closed(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
        return False
    except OSError:
        return True


def children(pid):
    """The processes whose parent is pid, with their states (Z: not reaped)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append((int(name), fields[0]))
    return found


def check_open(programs, archive_dir, scratch, timeout, how):
    """--open: the launcher is given a file only the user may read, which
    leads to the address; the token is on no command line; the launcher is
    reaped; the file goes when the server ends by the signal how."""
    scratch = os.path.join(scratch, "open-%d" % how)
    bin_dir = os.path.join(scratch, "launcher")
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(bin_dir)
    os.makedirs(runtime, mode=0o700)
    record = os.path.join(scratch, "launched")
    launcher = os.path.join(bin_dir, "xdg-open")
    with open(launcher, "w") as f:
        f.write('#!/bin/sh\ncat /proc/$$/cmdline /proc/$PPID/cmdline > "%s.tmp"; echo >> "%s.tmp"; '
                'printf "%%s" "$1" >> "%s.tmp"; mv "%s.tmp" "%s"\n' % ((record,) * 5))
    os.chmod(launcher, 0o755)
    environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""), XDG_RUNTIME_DIR=runtime)
    process = subprocess.Popen(programs.clustertool + ["serve", "--open", "demo.rif", "*.clu"], cwd=archive_dir,
                               env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL)
    try:
        printed = process.stdout.readline().decode("ascii", "replace")
        token = printed.strip().split("#token=")[-1]
        deadline = time.monotonic() + timeout
        while not os.path.exists(record) and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.05)
        check(os.path.exists(record), "--open starts the launcher")
        if not os.path.exists(record):
            return
        with open(record, "rb") as f:
            lines = f.read().split(b"\n")
        command_lines, opened = b"\n".join(lines[:-1]), lines[-1].decode()
        check(token.encode() not in command_lines, "the token is on no command line: %r" % command_lines)
        check(os.path.dirname(opened) == runtime and opened.endswith(".html"),
              "the launcher opens an HTML file in XDG_RUNTIME_DIR: " + opened)
        mode = os.stat(opened).st_mode & 0o777
        check(mode == 0o600, "the file is the user's alone: %o" % mode)
        with open(opened) as f:
            page = f.read()
        check(('url=http://127.0.0.1:%s' % printed.split("127.0.0.1:")[1].strip()) in page,
              "the file leads to the address with its fragment: " + page)
        # The launcher, done, is reaped: the server keeps no child.
        while children(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(children(process.pid) == [], "the launcher is reaped: %s" % children(process.pid))
        process.send_signal(how)
        status = process.wait(timeout)
        check(status == 0, "signal %d ends the server with status 0, not %d" % (how, status))
        check(not os.path.exists(opened), "the file is removed when the server ends by signal %d" % how)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def check_hang_up_ignored(programs, archive_dir, timeout):
    """A server started with hang-ups ignored (nohup) outlives one."""
    ignored = lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)
    process = subprocess.Popen(programs.clustertool + ["serve", "demo.rif", "*.clu"], cwd=archive_dir,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               preexec_fn=ignored)
    try:
        port = int(process.stdout.readline().decode().split("127.0.0.1:")[1].split("/")[0])
        process.send_signal(signal.SIGHUP)
        time.sleep(0.5)
        check(process.poll() is None and not port_closed(port), "a hang-up ignored from the start leaves it serving")
        process.send_signal(signal.SIGINT)
        check(process.wait(timeout) == 0, "Ctrl+C still ends it")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clustertool", required=True)
    parser.add_argument("--varnock", required=True)
    parser.add_argument("--tollwen", required=True)
    parser.add_argument("--make-wide", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--emulator", default="")
    options = parser.parse_args()
    prefix = [options.emulator] if options.emulator else []
    emulated = bool(options.emulator)
    global SEP
    SEP = "\\" if emulated else "/"

    class Programs:
        clustertool = prefix + [options.clustertool]
        varnock = prefix + [options.varnock]
        tollwen = prefix + [options.tollwen]

    timeout = 120 if emulated else 30
    scratch = os.path.abspath(options.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    archive_dir = os.path.join(scratch, "archive")
    shutil.copytree(options.archive, archive_dir)
    # A speech cluster whose last sample its end cuts short.
    speech_dir = os.path.join(archive_dir, "speech")
    with open(os.path.join(speech_dir, "voices.clu"), "rb") as f:
        voices = f.read()
    with open(os.path.join(speech_dir, "cut.clu"), "wb") as f:
        f.write(voices[:-1000])
    up = ".." + SEP + "archive" + SEP
    for folder, command in (("varnock", Programs.varnock + [up + "demo.rif", up + "*.clu"]),
                            ("varnock", Programs.varnock + [up + "demo.rif", up + "more" + SEP + "*.clu"]),
                            ("tollwen", Programs.tollwen + [up + "speech" + SEP + "voices.clu"])):
        os.makedirs(os.path.join(scratch, folder), exist_ok=True)
        done = run(command, os.path.join(scratch, folder))
        check(done.returncode == 0, "%s runs: %r" % (command, done.stderr))

    serve = Programs.clustertool + ["serve", "demo.rif", "*.clu", "more" + SEP + "*.clu", "--speech",
                                    "speech" + SEP + "*.clu"]
    server = Server(serve, archive_dir, timeout)
    check(server.stop_line == "Press Ctrl+C to stop.", "the second line tells how to stop")
    try:
        check(len(server.token) >= 32 and all(c in "0123456789abcdef" for c in server.token), "a token of 128 bits")
        check_security(server)
        check_page(server)
        archive = check_archive(server, scratch, Programs, archive_dir)
        voices = [s["speech"] for s in archive["speech"] if s["file"] == "speech" + SEP + "voices.clu"][0]
        check_paths(server, voices)
        check_speech(server, scratch, Programs, archive_dir, archive)
        check_ranges(server, os.path.join(scratch, "varnock"))
        check_limits(server, os.path.join(scratch, "varnock"))
        # A second server on the same port: the one failure, status 1.
        taken = run(Programs.clustertool + ["serve", "--port", str(server.port), "demo.rif", "*.clu"], archive_dir)
        check(taken.returncode == 1 and taken.stdout == b"", "a port in use: status 1, %d" % taken.returncode)
        check_changed_files(server, archive_dir, os.path.join(scratch, "varnock"))
        # Connections still open at the end: one idle, one cut in its header,
        # one kept alive after its answer. Their sessions end after the server
        # itself (a sanitized build reports any use of what it has released).
        held = [socket.create_connection(("127.0.0.1", server.port), timeout=10) for _ in range(3)]
        held[1].sendall(b"GET /api/archive HTTP/1.1\r\nHo")
        held[2].sendall(b"GET /api/archive HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % server.port)
        check(held[2].recv(100).startswith(b"HTTP/1.1 403"), "a kept-alive connection is answered")
        status = stop(server, signal.SIGINT, emulated)
        for connection in held:
            connection.close()
        if status is None:
            print("not checked: SIGINT does not reach the program as Ctrl+C under the emulator")
        else:
            check(status == 0, "SIGINT ends the server with status 0, not %d" % status)
            check(port_closed(server.port), "the port is closed after SIGINT")
            errors = server.process.stderr.read()
            check(errors == b"", "the server ends with open connections and reports nothing: %r" % errors[:2000])
    finally:
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()

    # A wide cluster in pages.
    wide_dir = os.path.join(scratch, "wide")
    os.makedirs(wide_dir)
    subprocess.run([options.make_wide, wide_dir, "30011"], check=True)
    server = Server(Programs.clustertool + ["serve", "wide.rif", "*.clu"], wide_dir, timeout)
    try:
        check_pages(server, Programs, wide_dir)
    finally:
        stop(server, signal.SIGTERM, emulated)
        if server.process.poll() is None:
            server.process.kill()
            server.process.wait()

    server = Server(Programs.clustertool + ["serve", "--speech", "speech" + SEP + "*.clu"], archive_dir, timeout)
    status, _, body = request(server, "/api/archive")
    check(status == 200 and json.loads(body)["index"] is None and json.loads(body)["clusters"] == [],
          "speech clusters alone: no index")
    status = stop(server, signal.SIGTERM, emulated)
    # Windows has no SIGTERM: the emulator itself ends by it.
    if status is None or (emulated and status == -signal.SIGTERM):
        print("not checked: SIGTERM does not reach the program under the emulator")
    else:
        check(status == 0, "SIGTERM ends the server with status 0, not %d" % status)
        check(port_closed(server.port), "the port is closed after SIGTERM")

    check_large(Programs, scratch, options.archive, timeout, emulated)

    if emulated:
        print("not checked: --open under the emulator")
    else:
        for how in (signal.SIGINT, signal.SIGHUP):
            check_open(Programs, archive_dir, scratch, timeout, how)
        check_hang_up_ignored(Programs, archive_dir, timeout)

    usage = run(Programs.clustertool + ["serve"], archive_dir)
    check(usage.returncode == 2, "serve without an index or --speech: status 2")
    usage = run(Programs.clustertool + ["serve", "demo.rif"], archive_dir)
    check(usage.returncode == 2, "serve with an index and no mask: status 2")
    usage = run(Programs.clustertool + ["serve", "--port", "70000", "demo.rif", "*.clu"], archive_dir)
    check(usage.returncode == 2, "serve on port 70000: status 2")

    shutil.rmtree(scratch, ignore_errors=True)
    if FAILURES:
        print("%d checks failed" % len(FAILURES))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
