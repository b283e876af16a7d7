#!/usr/bin/env python3
"""Times the viewer's page in a browser: what a person waits for after a
click or a key, measured in the page itself.

usage: bench/page_bench.py BUILD_DIR WORK_DIR [--runs N] [--sizes 250000,1000000] [--json FILE]

Needs Debian's chromium, chromium-driver and python3-selenium (the browser
test's tools; Debian's selenium belongs to /usr/bin/python3, which this
script runs itself with when the python3 that started it has none).
BUILD_DIR is a build with clustertool and testdata/make_wide; WORK_DIR holds
the wide archives (make_wide's, one cluster of that many entries each, made
once and reused) and the server's log.

For each size the server is started once; then a warm-up round that is not
counted and --runs rounds, each a fresh load of the page in one headless
Chromium. A round, on the one cluster of the archive:

- open: from the click on the cluster to its first rows shown;
- and to its strip drawn (the layout of every entry come and pictured),
  with the page's longest task meanwhile of those of 50 ms or more that
  the browser reports (0 for none; it draws no frame while a task runs);
- the JS heap then (the DevTools protocol's, after a garbage collection),
  and beside it the stores of its typed arrays;
- filter: from the last keystroke of a part of a name typed into the filter
  to its first rows shown, and the same from the moment the page asks the
  server (when the typing has paused for the page's 200 ms);
- sort: from the click on the Size heading to the first rows by size shown,
  the server having no order by size kept (four other orders are asked of
  it before each round, and it keeps four), then again once that order is
  kept (Section clicked in between, then Size again);
- End: from the End key in the grid, sorted by size, to the last row's
  detail (its heading, facts, and the row selected) and to its first bytes
  in the hex view.

Each time runs from performance.now() in a listener of the page that sees
the click, key or input first (capturing, on the document) to the frame that
draws the rows: a MutationObserver sees the rows the server gives (their row
numbers, asked of the server itself before the rounds) at the first places
of the grid, visible (when that is seen is given too for the first rows),
and the time is taken just after the next animation frame has run. The share of the server's request in it is the fetch's own
entry in the page's resource timing (its start to its response's end).
Figures are medians over the rounds, with the least and the most of them.
"""
import argparse
import datetime
import http.client
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import urllib.parse

SYSTEM_PYTHON = "/usr/bin/python3"
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    # Debian's python3-selenium belongs to the system's interpreter.
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) \
            and not os.environ.get("PAGE_BENCH_REEXEC"):
        os.environ["PAGE_BENCH_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    sys.exit("no selenium for Python (Debian: apt-get install chromium chromium-driver python3-selenium)")

sys.dont_write_bytecode = True  # importing serve_bench leaves no __pycache__ in bench/
import run_bench  # noqa: E402  (the machine's description)
import serve_bench  # noqa: E402  (the server started and its printed address read)

WAIT = 60  # seconds for anything the page does, however busy the machine
FIRST = 5  # rows at the top of the grid that must be the server's
FILTER_PAUSE_MS = 200  # the page's wait for the typing to pause (cluster.js)
# Orders asked of the server before each round, so that it keeps no order by
# size (it keeps the four asked last).
OTHER_ORDERS = (("id", "asc"), ("id", "desc"), ("offset", "asc"), ("offset", "desc"))

# Installed in each page loaded: when the page saw the last click, key and
# input, and watches that note when what they wait for has been drawn.
PAGE_HOOKS = r"""
const bench = window.pageBench = {last: {}, inputs: 0, watches: {}, seen: {}, longTasks: []};
for (const type of ['click', 'keydown', 'input']) {
  document.addEventListener(type, () => {
    bench.last[type] = performance.now();
    if (type === 'input') bench.inputs += 1;
  }, true);
}
performance.setResourceTimingBufferSize(100000);
// The tasks of 50 ms or more, during which the page draws nothing.
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) bench.longTasks.push([e.startTime, e.duration]);
}).observe({type: 'longtask'});
// Whether the grid's first places hold these rows, drawn with their cells and visible.
bench.rowsAre = (rows) => rows.every((row, place) => {
  const line = document.querySelector(`#entry-table .vrow[data-place="${place}"]`);
  return line !== null && line.id === `entry-${row}` && !line.hasAttribute('aria-busy') && line.checkVisibility();
});
// Whether the detail shows the row: its heading and facts, and the row
// selected in the grid.
bench.detailOf = (row, name) => {
  const heading = document.getElementById('resource-heading');
  const selected = document.querySelector('#entry-table .vrow[aria-selected=true]');
  return heading.textContent === `Resource ${name}` && document.getElementById('resource-body').checkVisibility()
    && document.getElementById('resource-facts').childElementCount > 0
    && selected !== null && selected.id === `entry-${row}` && selected.checkVisibility();
};
// Whether the strip pictures the cluster: its layout has come and is drawn.
bench.stripDrawn = () => document.getElementById('strip-summary').textContent !== ''
  && document.getElementById('strip').checkVisibility();
// Whether the hex view shows the first bytes of the resource named.
bench.bytesOf = (name) => document.getElementById('resource-heading').textContent === `Resource ${name}`
  && document.getElementById('resource-hex').textContent.startsWith('00000000 ');
// Notes when what test waits for is in the page (seen) and the time just
// after the frame that draws it.
bench.watch = (name, test) => {
  if (test()) return false;  // it would not tell the change
  bench.watches[name] = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!test()) return;
      observer.disconnect();
      bench.seen[name] = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      });
    });
    observer.observe(document.body, {childList: true, subtree: true, attributes: true, characterData: true});
  });
  return true;
};
// The requests for entries started since a time, with a parameter of that
// value (any, for null) when one is named: their start and their answer's end.
bench.requests = (since, name, value) => performance.getEntriesByType('resource').filter((e) => {
  const url = new URL(e.name);
  const given = name ? url.searchParams.get(name) : '';
  return e.startTime >= since && url.pathname.endsWith('/entries') && given !== null && (value === null || given === value);
}).map((e) => [e.startTime, e.responseEnd, e.name]);
return true;
"""


class Failure(Exception):
    pass


def find_browser():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver") or next(
        (p for p in ("/usr/lib/chromium/chromedriver", "/usr/bin/chromedriver") if os.path.exists(p)), None)
    if not chromium or not driver:
        sys.exit("no chromium or chromedriver (Debian: apt-get install chromium chromium-driver)")
    return chromium, driver


def start_browser(chromium, driver, scratch):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless", "--window-size=1400,1700", "--disable-gpu", "--no-first-run",
                     f"--user-data-dir={os.path.join(scratch, 'profile')}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path=driver), options=options)
    browser.set_script_timeout(WAIT)
    return browser


def wait_for(browser, condition, what):
    try:
        return WebDriverWait(browser, WAIT, poll_frequency=0.05).until(lambda _: condition())
    except TimeoutException:
        raise Failure(f"in {WAIT} s: {what}") from None


def ask(server, query):
    """The server's own page of entries of the first cluster for a query."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT)
    connection.request("GET", f"/api/clusters/0/entries?{urllib.parse.urlencode(query)}",
                       headers={"Authorization": f"Bearer {server.token}"})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    if answer.status != 200:
        raise Failure(f"entries {query}: status {answer.status}")
    return json.loads(body)


def first_rows(server, **query):
    return [e["row"] for e in ask(server, {"from": 0, "count": FIRST, **query})["entries"]]


def expected(server, entries):
    """What the page is to show after each step, asked of the server itself."""
    middle = ask(server, {"from": entries * 49 // 100, "count": 1})["entries"][0]
    query = middle["name"][:6].lower()  # a part of a name, which a few rows have
    filtered = ask(server, {"from": 0, "count": FIRST, "filter": query})
    last = ask(server, {"from": entries - 1, "count": 1, "sort": "size", "order": "asc"})["entries"][0]
    found = {"first": first_rows(server), "by_size": first_rows(server, sort="size", order="asc"),
             "by_section": first_rows(server, sort="section", order="asc"), "query": query,
             "filtered": [e["row"] for e in filtered["entries"]], "matched": filtered["matched"],
             "last": (last["row"], last["name"])}
    if found["first"] == found["by_size"] or found["first"] == found["filtered"] or len(found["filtered"]) < 2 \
            or found["by_section"] == found["by_size"]:
        raise Failure(f"the steps would not change the rows shown: {found}")
    return found


def script(browser, code, *args):
    return browser.execute_script(code, *args)


def arm(browser, name, test):
    if not script(browser, f"return pageBench.watch({json.dumps(name)}, () => {test});"):
        raise Failure(f"{name}: what it waits for is shown already")


def drawn(browser, name):
    """performance.now() just after the frame that drew what the watch waits for."""
    return browser.execute_async_script(
        "const done = arguments[arguments.length - 1]; pageBench.watches[arguments[0]].then(done);", name)


def last_event(browser, kind):
    return script(browser, "return pageBench.last[arguments[0]];", kind)


def request_ms(browser, since, name="", value=None):
    """The first request for entries since then (with that parameter, of
    that value or any): its start, ms to the end of its answer, and how many
    such there were."""
    found = script(browser, "return pageBench.requests(arguments[0], arguments[1], arguments[2]);", since, name, value)
    if not found:
        raise Failure(f"no request for entries with {name}={value} since {since}")
    return found[0][0], found[0][1] - found[0][0], len(found)


def heading(browser, title):
    return browser.find_element(By.XPATH, f"//div[@id='entry-table']//button[starts-with(normalize-space(.), '{title}')]")


def rows_test(rows):
    return f"pageBench.rowsAre({json.dumps(rows)})"


def one_round(browser, server, want):
    """Every figure of one round on a freshly loaded page, in ms (the heap in bytes)."""
    for sort, order in OTHER_ORDERS:
        ask(server, {"from": 0, "count": 1, "sort": sort, "order": order})
    browser.get("about:blank")
    browser.get(f"http://127.0.0.1:{server.port}/#token={server.token}")
    wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"), "the cluster is listed")
    script(browser, PAGE_HOOKS)
    figures = {}

    arm(browser, "open", rows_test(want["first"]))
    arm(browser, "strip", "pageBench.stripDrawn()")
    browser.find_element(By.CSS_SELECTOR, "#cluster-list button.pick").click()
    shown = drawn(browser, "open")
    clicked = last_event(browser, "click")
    figures["open"] = shown - clicked
    figures["open_request"] = request_ms(browser, clicked)[1]
    figures["open_dom"] = script(browser, "return pageBench.seen.open;") - clicked
    strip = drawn(browser, "strip")
    figures["open_strip"] = strip - clicked
    figures["open_long_task"] = max([duration for start, duration in script(browser, "return pageBench.longTasks;")
                                     if clicked <= start <= strip], default=0)

    # The cluster open, its strip's layout in: what the page then holds.
    browser.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
    heap = browser.execute_cdp_cmd("Runtime.getHeapUsage", {})
    figures["heap_used"], figures["heap_stores"] = heap["usedSize"], heap["backingStorageSize"]

    box = browser.find_element(By.ID, "entry-filter")
    arm(browser, "filtered", rows_test(want["filtered"]))
    inputs, before = script(browser, "return [pageBench.inputs, performance.now()];")
    box.send_keys(want["query"])
    shown = drawn(browser, "filtered")
    typed = last_event(browser, "input")
    if script(browser, "return pageBench.inputs;") - inputs != len(want["query"]):
        raise Failure(f"typing {want['query']!r} gave another number of inputs")
    # The request for the whole text typed; any for a part of it, sent when
    # a keystroke came late, are counted.
    started, took, _ = request_ms(browser, before, "filter", want["query"])
    figures["filter"] = shown - typed
    figures["filter_asked"] = shown - started
    figures["filter_pause"] = started - typed
    figures["filter_request"] = took
    figures["filter_requests"] = request_ms(browser, before, "filter")[2]
    arm(browser, "cleared", rows_test(want["first"]))
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    drawn(browser, "cleared")

    for name, title, rows in (("sort", "Size", want["by_size"]), (None, "Section", want["by_section"]),
                              ("sort_kept", "Size", want["by_size"])):
        arm(browser, name or "between", rows_test(rows))
        heading(browser, title).click()
        shown = drawn(browser, name or "between")
        if name:
            clicked = last_event(browser, "click")
            figures[name] = shown - clicked
            figures[name + "_request"] = request_ms(browser, clicked, "sort", "size")[1]

    row, name = want["last"]
    arm(browser, "detail", f"pageBench.detailOf({row}, {json.dumps(name)})")
    arm(browser, "bytes", f"pageBench.bytesOf({json.dumps(name)})")
    script(browser, "document.getElementById('entry-table').focus();")
    browser.switch_to.active_element.send_keys(Keys.END)
    detail = drawn(browser, "detail")
    hex_view = drawn(browser, "bytes")
    pressed = last_event(browser, "keydown")
    figures["end_detail"] = detail - pressed
    figures["end_bytes"] = hex_view - pressed
    return figures


def wide_archive(build, work, entries):
    folder = os.path.join(work, f"wide-{entries}")
    if not os.path.exists(os.path.join(folder, "wide.clu")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run([os.path.join(build, "testdata", "make_wide"), folder, str(entries)], check=True)
    return folder


def bench_size(build, work, browser, entries, runs):
    folder = wide_archive(build, work, entries)
    server = serve_bench.Server(serve_bench.serve_argv(build, os.path.join(folder, "wide.rif"),
                                                       os.path.join(folder, "*.clu")),
                                os.path.join(work, f"page-{entries}.stderr"))
    try:
        want = expected(server, entries)
        rounds = []
        for round_number in range(runs + 1):
            figures = one_round(browser, server, want)
            if round_number > 0:  # the first is the warm-up
                rounds.append(figures)
            print(f"  {entries} round {round_number}{' (warm-up)' if round_number == 0 else ''}: "
                  + ", ".join(f"{k} {v:.1f}" for k, v in figures.items() if not k.startswith("heap")), flush=True)
    finally:
        server.stop()
    return {"entries": entries, "query": want["query"], "matched": want["matched"], "rounds": rounds}


ROWS = (
    ("open", "click on the cluster to its first rows"),
    ("open_request", "  of it the request for them"),
    ("open_dom", "  to the rows in the page, before a frame"),
    ("open_strip", "  to its strip drawn too"),
    ("open_long_task", "  its longest task of 50 ms or more"),
    ("sort", "click on Size to its first rows, order new"),
    ("sort_request", "  of it the request"),
    ("sort_kept", "click on Size again, order kept"),
    ("sort_kept_request", "  of it the request"),
    ("filter", "last keystroke of a filter to its rows"),
    ("filter_pause", "  of it the page's pause before it asks"),
    ("filter_asked", "  the same from the request on"),
    ("filter_request", "  of it the request"),
    ("end_detail", "End to the last row's detail"),
    ("end_bytes", "End to its bytes in the hex view"),
    ("heap_used", "JS heap used, strip drawn, after a GC (MiB)"),
    ("heap_stores", "  beside it, typed arrays' stores (MiB)"),
)


def cell(values, key):
    scale = 1 / (1 << 20) if key.startswith("heap") else 1
    values = [v * scale for v in values]
    return f"{statistics.median(values):8.1f}  {min(values):.1f}-{max(values):.1f}".ljust(26)


def format_table(results, runs):
    lines = [f"{'ms: median, min-max of ' + str(runs) + ' rounds':46}"
             + "".join(f"{format(r['entries'], ',') + ' entries':>15}".ljust(26) for r in results)]
    for key, title in ROWS:
        lines.append(f"{title:46}" + "".join(f"{cell([f[key] for f in r['rounds']], key):>26}" for r in results))
    for r in results:
        asked = [f["filter_requests"] for f in r["rounds"]]
        lines.append(f"{r['entries']:,} entries: the filter {r['query']!r} keeps {r['matched']:,}; requests for it "
                     f"in a round: {min(asked)} to {max(asked)}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Times the viewer's page in a browser.")
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=9, help="counted rounds, after one warm-up round")
    parser.add_argument("--sizes", default="250000,1000000", help="entries of the wide clusters, comma-separated")
    parser.add_argument("--json", help="write every round's figures to this file")
    args = parser.parse_args()
    sizes = [int(text) for text in args.sizes.split(",") if text]
    if args.runs < 1 or not sizes or min(sizes) < 2 * FIRST:
        sys.exit(f"--runs must be at least 1, and every size at least {2 * FIRST}")
    build, work = os.path.abspath(args.build), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    chromium, driver = find_browser()
    scratch = tempfile.mkdtemp(prefix="page-bench-")
    browser = None
    load_before = os.getloadavg()
    try:
        browser = start_browser(chromium, driver, scratch)
        version = browser.capabilities.get("browserVersion", "?")
        print(f"{datetime.date.today()}; {run_bench.machine()}; Chromium {version} headless; "
              f"{args.runs} rounds after a warm-up", flush=True)
        results = [bench_size(build, work, browser, entries, args.runs) for entries in sizes]
    except Failure as failure:
        sys.exit(f"page_bench: {failure}")
    finally:
        if browser:
            browser.quit()
        shutil.rmtree(scratch, ignore_errors=True)
    print()
    print(format_table(results, args.runs))
    print()
    print("Each time runs from performance.now() as the page sees the click, key or input to just after the")
    print("animation frame that draws what it waits for; a request is its fetch's resource timing, start to")
    print(f"answer's end. The filter's pause is the page's {FILTER_PAUSE_MS} ms wait for the typing to stop, as it "
          "happened.")
    load_after = os.getloadavg()
    print("load average (1, 5, 15 min) at the start: " + ", ".join(f"{load:.1f}" for load in load_before)
          + "; at the end: " + ", ".join(f"{load:.1f}" for load in load_after))
    if args.json:
        with open(args.json, "w") as file:
            json.dump({"machine": run_bench.machine(), "browser": version, "runs": args.runs,
                       "load_average": [load_before, load_after], "results": results}, file, indent=1)


if __name__ == "__main__":
    main()
