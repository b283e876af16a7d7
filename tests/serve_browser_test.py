#!/usr/bin/env python3
"""The viewer of `clustertool serve` in a real browser.

Starts `clustertool serve` on a fresh demo archive (written by make_samples),
drives headless Chromium through selenium, and checks what a person would:
the page lists the clusters and speech clusters, the entries grid filters,
sorts and answers the keys with its selected row as its active descendant,
the strip is reached by Tab and selects entries by the keys, a resource's
bytes page in and its Save gives Varnock's file, a sample's Save gives
Tollwen's file, its waveform is drawn from its samples, its duration is the
slot's and it plays and seeks; ids and offsets show their hexadecimal, every
column is explained and Repeated shows only where a name is; a picked panel
is scrolled into view and an error is told in words; the address's key
leaves the address bar and no cookie is set; the page without a key tells
how to open the viewer; two viewers work side by side; a page on another
port of 127.0.0.1 loads none of the viewer's bytes; a foreign Host is
refused; the browser logs no error and no Content-Security-Policy
violation. On a small archive of make_samples --wave-resources, a WAVE
resource's waveform is drawn from its bytes and a click on it seeks its
player there. Then, on a wide archive of make_wide's (a million entries, more
rows than the browser's element height holds at full size), the first rows
appear, the filter and a sort show what the server gives, a filter typed
quickly is asked for once, End selects the last row and its bytes show.
It waits for what the page shows, never for a time: the canvases tell what
they last drew, and in which look, by their data-drawn and data-look
attributes.
Screenshots of the page go to OUT/viewer.png, and in its dark look to
OUT/viewer-dark.png.

  serve_browser_test.py --clustertool PATH --varnock PATH --tollwen PATH
                        --make-samples PATH --make-wide PATH --out DIR

Without chromium, chromedriver or selenium the test is skipped (status 77),
unless CLUSTER_TOOLS_BROWSER_TESTS=1, which makes that a failure.
"""

import argparse
import base64
import concurrent.futures
import http.client
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIP = 77
REQUIRED = os.environ.get("CLUSTER_TOOLS_BROWSER_TESTS") == "1"
SYSTEM_PYTHON = "/usr/bin/python3"


def missing(what):
    if REQUIRED:
        print(f"browser test: {what}, and CLUSTER_TOOLS_BROWSER_TESTS=1 asks for the test", file=sys.stderr)
        sys.exit(1)
    print(f"browser test skipped: {what} (Debian: apt-get install chromium chromium-driver python3-selenium)")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    # Debian's python3-selenium belongs to the system's interpreter, which
    # need not be the first python3 on PATH.
    here = os.path.realpath(sys.executable)
    if os.path.exists(SYSTEM_PYTHON) and here != os.path.realpath(SYSTEM_PYTHON) \
            and not os.environ.get("SERVE_BROWSER_TEST_REEXEC"):
        os.environ["SERVE_BROWSER_TEST_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    missing("no selenium for Python")

WAIT = 10  # seconds for anything the page does


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def find_browser():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver") or next(
        (p for p in ("/usr/lib/chromium/chromedriver", "/usr/bin/chromedriver") if os.path.exists(p)), None)
    if not chromium:
        missing("no chromium")
    if not driver:
        missing("no chromedriver")
    return chromium, driver


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


class Server:
    """clustertool serve in the archive's folder, and the address it prints."""

    def __init__(self, clustertool, archive, arguments=("demo.rif", "*.clu", "more/*.clu", "--speech", "speech/*.clu")):
        self.process = subprocess.Popen(
            [clustertool, "serve", *arguments],
            cwd=archive, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in self.process.stdout], daemon=True).start()
        deadline = time.monotonic() + WAIT
        while True:
            try:
                line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                self.stop()
                raise Failure(f"clustertool serve printed no address in {WAIT} s: {self.process.stderr.read()}")
            match = re.search(r"Serving at (http://127\.0\.0\.1:(\d+)/#token=([^\s]+))", line)
            if match:
                break
        self.address, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.base = f"http://127.0.0.1:{self.port}"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_browser(chromium, driver_path, scratch):
    downloads = os.path.join(scratch, "downloads")
    os.mkdir(downloads)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless", "--window-size=1400,1700", "--autoplay-policy=no-user-gesture-required",
                     "--host-resolver-rules=MAP evil.test 127.0.0.1", "--disable-gpu", "--no-first-run",
                     f"--user-data-dir={os.path.join(scratch, 'profile')}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
        "safebrowsing.enabled": False,
    })
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    browser = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return browser, downloads


def wait_for(browser, condition, what):
    try:
        return WebDriverWait(browser, WAIT, poll_frequency=0.05).until(lambda _: condition())
    except TimeoutException:
        raise Failure(f"in {WAIT} s: {what}") from None


def script(browser, code, *args):
    return browser.execute_script(code, *args)


def pick(browser, list_id, text):
    """The button in the sidebar list whose text has text."""
    for button in browser.find_elements(By.CSS_SELECTOR, f"#{list_id} button.pick"):
        if text in button.text:
            return button
    raise Failure(f"#{list_id} has no item with {text!r}")


def table_rows(browser, table_id):
    """The cells' texts of the rows the table shows, top to bottom."""
    return script(browser, """
        const rows = [...document.querySelectorAll(`#${arguments[0]} .vrow`)];
        rows.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
        return rows.map((r) => [...r.children].map((c) => c.textContent));""", table_id)


def set_filter(browser, text):
    # Typed, as a person would; clear() alone sends no input event.
    box = browser.find_element(By.ID, "entry-filter")
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    if text:
        box.send_keys(text)


def click_row(browser, table_id, name_column, name):
    """Clicks the row the table shows with name in that column."""
    def clicked():
        for row in browser.find_elements(By.CSS_SELECTOR, f"#{table_id} .vrow"):
            try:
                if row.find_elements(By.CSS_SELECTOR, "span[role=gridcell]")[name_column].text == name:
                    row.click()
                    return True
            except StaleElementReferenceException:
                return False  # drawn anew meanwhile: look again
        return False
    wait_for(browser, clicked, f"#{table_id} shows a row {name} to click")


def wait_for_file(browser, path, what):
    def saved():
        return os.path.exists(path) and not os.path.exists(path + ".crdownload")
    wait_for(browser, saved, f"{what} is saved as {path} (folder: {os.listdir(os.path.dirname(path))})")
    with open(path, "rb") as f:
        return f.read()


def wait_for_drawing(browser, canvas_id, drawn, look):
    """Until the canvas has drawn that (a name), in that look."""
    def done():
        return script(browser, "const c = document.getElementById(arguments[0]); return [c.dataset.drawn, c.dataset.look];",
                      canvas_id) == [drawn, look]
    wait_for(browser, done, f"#{canvas_id} draws {drawn!r} in the {look} look")


def selected_row(browser, table_id):
    """The grid's role, focus and active descendant, and the name cell of
    the row that says it is selected."""
    return script(browser, """
        const grid = document.getElementById(arguments[0]);
        const row = grid.querySelector('[role=row][aria-selected=true]');
        return {role: grid.getAttribute('role'), focused: document.activeElement === grid,
                active: grid.getAttribute('aria-activedescendant'), row: row && row.id,
                name: row && row.children[3].textContent};""", table_id)


def hex_line(data, base):
    cells = [f"{b:02X}" for b in data[:16]]
    return f"{base:08X}  {' '.join(cells[:8])}  {' '.join(cells[8:])}"


def network_log(browser, method):
    """The parameters of every event of that method in the performance log
    since it was last read (reading it empties it)."""
    messages = (json.loads(entry["message"])["message"] for entry in browser.get_log("performance"))
    return [m["params"] for m in messages if m.get("method") == method]


def responses(browser):
    """(url, status, headers) of every response in the performance log."""
    return [(r["url"], r["status"], {k.lower(): v for k, v in r["headers"].items()})
            for r in (p["response"] for p in network_log(browser, "Network.responseReceived"))]


def entry_filters_asked(browser):
    """The filter of every request for entries that the page sent since the
    performance log was last read, in order ('' for none)."""
    asked = []
    for params in network_log(browser, "Network.requestWillBeSent"):
        url = urllib.parse.urlsplit(params["request"]["url"])
        if url.path.endswith("/entries"):
            asked.append(dict(urllib.parse.parse_qsl(url.query)).get("filter", ""))
    return asked


def type_quickly(browser, text):
    """Types text into the filter a character at a time, every keystroke's
    input event within one task of the page, so that none of the page's
    timers runs between two of them: a quick typist whom no load on the
    machine can slow down, as keys sent one by one by the driver could be."""
    script(browser, """
        const box = document.getElementById('entry-filter');
        box.focus();
        for (const c of arguments[0]) {
          box.value += c;
          box.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: c}));
        }""", text)


def check_archive_listed(browser, checked, speech_files):
    wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"), "the clusters are listed")
    for cluster in checked["clusters"]:
        button = pick(browser, "cluster-list", cluster["name"])
        check(cluster["file"] in button.text, f"the item of {cluster['name']} names its file {cluster['file']}: {button.text!r}")
        size = f"{cluster['file_size']:,} bytes"
        check(size in button.text, f"the item of {cluster['name']} gives its size {size}: {button.text!r}")
        entries = f"{cluster['entries']} entr"
        check(entries in button.text, f"the item of {cluster['name']} counts {cluster['entries']} entries: {button.text!r}")
    strays = browser.find_element(By.ID, "stray-list").text.split("\n")
    check(strays == checked["files_not_in_index"], f"the files not in the index: {strays}")
    for path, valid in speech_files:
        button = pick(browser, "speech-list", path)
        check(("not valid" in button.text) != valid, f"the speech cluster {path} is marked {'valid' if valid else 'not valid'}: {button.text!r}")


def check_entries_table(browser, listed):
    pick(browser, "cluster-list", "MAPS").click()
    maps = [e for e in listed["entries"] if e["cluster"] == "MAPS"]
    wait_for(browser, lambda: len(table_rows(browser, "entry-table")) == len(maps), "the MAPS entries are shown")
    names = [row[3] for row in table_rows(browser, "entry-table")]
    check(names == [e["name"] for e in maps], f"the entries in index order: {names}")

    # An id in decimal or hexadecimal, and a part of a name.
    for query, wanted in (("42", [e["name"] for e in maps if e["id"] == 42]),
                          ("0x2B", ["0000002B.0"]),
                          ("1a2b", ["00001A2B.1"]),
                          ("a.1", ["0000002A.1"]),
                          ("99999", [])):
        set_filter(browser, query)
        wait_for(browser, lambda: [r[3] for r in table_rows(browser, "entry-table")] == wanted,
                 f"filtering by {query!r} shows {wanted}, not {[r[3] for r in table_rows(browser, 'entry-table')]}")
    set_filter(browser, "")
    wait_for(browser, lambda: len(table_rows(browser, "entry-table")) == len(maps), "an empty filter shows every entry")

    # By keys: down from the filter into the table, then on to the next row.
    browser.find_element(By.ID, "entry-filter").send_keys(Keys.ARROW_DOWN)
    wait_for(browser, lambda: browser.find_element(By.ID, "resource-heading").text == f"Resource {maps[0]['name']}",
             "Down from the filter selects the first entry")
    browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
    wait_for(browser, lambda: browser.find_element(By.ID, "resource-heading").text == f"Resource {maps[1]['name']}",
             "Down in the table selects the next entry")
    # The grid has the focus and names the selected row as its active descendant.
    grid = selected_row(browser, "entry-table")
    check(grid["role"] == "grid" and grid["focused"], f"the focus is on the element with role grid: {grid}")
    check(grid["active"] and grid["active"] == grid["row"] and grid["name"] == maps[1]["name"],
          f"the grid's aria-activedescendant is the selected row of {maps[1]['name']}: {grid}")

    # Size, ascending then descending; the rest keep index order.
    size_heading = browser.find_element(By.XPATH, "//div[@id='entry-table']//button[starts-with(normalize-space(.), 'Size')]")
    by_size = sorted(maps, key=lambda e: e["size"])
    size_heading.click()
    wait_for(browser, lambda: [r[3] for r in table_rows(browser, "entry-table")] == [e["name"] for e in by_size],
             "sorting by size, ascending")
    size_heading.click()
    wait_for(browser, lambda: [r[3] for r in table_rows(browser, "entry-table")] == [e["name"] for e in by_size[::-1]],
             "sorting by size, descending")


def check_columns(browser, listed):
    """Ids and offsets in hexadecimal beside decimal, as the file names and
    dumps write them; every column explained; Repeated only where a name is."""
    maps = [e for e in listed["entries"] if e["cluster"] == "MAPS"]
    rows = {r[3]: r for r in table_rows(browser, "entry-table")}
    for e in maps:
        row = rows[e["name"]]
        check(row[2] == f"{e['id']:,}{e['id']:08X}" and e["name"].startswith(f"{e['id']:08X}"),
              f"the id of {e['name']} in decimal and in the hexadecimal of its name: {row[2]!r}")
        check(row[4] == f"{e['offset']:,}0x{e['offset']:X}", f"the offset of {e['name']} in both: {row[4]!r}")
    headings = script(browser, """return [...document.querySelectorAll('#entry-table [role=columnheader]')]
        .filter((c) => !c.hidden).map((c) => [c.textContent, c.querySelector('button').title]);""")
    titles = [h[0].rstrip("▲▼") for h in headings]
    check(not any(e["repeated"] for e in maps) and "Repeated" not in titles,
          f"MAPS repeats no name, so no Repeated column: {titles}")
    check(all(len(h[1]) > len("Sort by ") + len(h[0]) + 10 for h in headings),
          f"every heading's tooltip explains its column: {headings}")
    legend = script(browser, """return [...document.querySelectorAll('#entry-table + details.columns dt')]
        .map((d) => d.textContent);""")
    check(set(titles) <= set(legend), f"the legend under the table names every column: {legend}")
    widths = script(browser, """const row = document.querySelector('#entry-table .vrow');
        return [row.children.length, getComputedStyle(row).gridTemplateColumns.split(' ').length];""")
    check(widths[0] == widths[1] == len(titles), f"the rows have the columns shown, no more: {widths}")


def check_reveal_and_words(browser):
    """A speech cluster picked while a cluster is open is scrolled into
    view; an error says what is wrong with the file, not a status."""
    browser.set_window_size(1400, 700)
    script(browser, "window.scrollTo(0, 0)")
    wait_for(browser, lambda: script(browser, "return document.getElementById('speech-panel')"
                                              ".getBoundingClientRect().top > innerHeight"),
             "the speech panel starts below the window")
    pick(browser, "speech-list", "notes.clu").click()
    wait_for(browser, lambda: script(browser, """const r = document.getElementById('speech-panel').getBoundingClientRect();
        return r.top >= 0 && r.top < innerHeight;"""), "the picked speech cluster's panel is scrolled into view")
    status = browser.find_element(By.ID, "speech-cluster-status")
    wait_for(browser, lambda: "could not be read" in status.text, "the invalid speech cluster tells it cannot be read")
    check("not a valid speech CLU file" in status.text and "422" not in status.text and "Unprocessable" not in status.text,
          f"the error is in words: {status.text!r}")
    # The browser logs that refusal of the invalid file, and only it.
    logged = [e["message"] for e in browser.get_log("browser")]
    check(all("/slots" in m and "422" in m for m in logged), f"the browser logged only the 422 asked for: {logged}")
    browser.set_window_size(1400, 1700)


def check_strip_keys(browser, listed):
    """The strip by keyboard: reached by Tab, a slider over the entries in
    file order whose keys select them in the grid."""
    maps = [e for e in listed["entries"] if e["cluster"] == "MAPS"]
    along = sorted(maps, key=lambda e: (e["offset"], maps.index(e)))
    check(len(along) >= 4, f"MAPS has entries enough to move between: {len(along)}")
    # The grid is still sorted by size, so its order is not the file's.
    grid_order = [r[3] for r in table_rows(browser, "entry-table")]
    check(grid_order != [e["name"] for e in along], f"the grid's order {grid_order} differs from the file's")
    strip = browser.find_element(By.ID, "strip")
    check(strip.get_attribute("role") == "slider" and strip.get_attribute("aria-label"),
          f"the strip is a slider with a label: {strip.get_attribute('role')!r} {strip.get_attribute('aria-label')!r}")

    def reopen():
        """MAPS opened anew, with no entry selected, and the focus moved to
        the strip by Shift+Tab from the filter, the next control after it."""
        pick(browser, "cluster-list", "MAPS").click()
        wait_for(browser, lambda: selected_row(browser, "entry-table")["row"] is None
                 and browser.find_element(By.ID, "cluster-body").is_displayed(), "MAPS opened anew has no entry selected")
        wait_for_drawing(browser, "strip", "MAPS", "light")
        browser.find_element(By.ID, "entry-filter").send_keys(Keys.SHIFT, Keys.TAB)
        wait_for(browser, lambda: browser.switch_to.active_element.get_attribute("id") == "strip",
                 "Shift+Tab from the filter reaches the strip")

    def selects(keys, entry, what):
        browser.switch_to.active_element.send_keys(keys)
        wait_for(browser, lambda: selected_row(browser, "entry-table")["name"] == entry["name"]
                 and browser.find_element(By.ID, "resource-heading").text == f"Resource {entry['name']}",
                 f"{what}: the grid selects {entry['name']} and its resource is shown")
        grid = selected_row(browser, "entry-table")
        check(grid["active"] == grid["row"], f"{what}: the grid's active descendant is its selected row: {grid}")
        place = along.index(entry) + 1
        check(strip.get_attribute("aria-valuenow") == str(place) and entry["name"] in strip.get_attribute("aria-valuetext"),
              f"{what}: the slider tells {entry['name']}, {place} of {len(along)}: "
              f"{strip.get_attribute('aria-valuenow')} {strip.get_attribute('aria-valuetext')!r}")
        check(browser.switch_to.active_element.get_attribute("id") == "strip", f"{what}: the focus stays on the strip")

    reopen()
    selects(Keys.ENTER, along[0], "Enter on the strip selects the first entry in the file")
    selects(Keys.ARROW_RIGHT, along[1], "Right on the strip selects the next entry in the file")
    selects(Keys.END, along[-1], "End on the strip selects the last entry in the file")
    selects(Keys.ARROW_LEFT, along[-2], "Left on the strip selects the entry before")
    selects(Keys.HOME, along[0], "Home on the strip selects the first entry")
    reopen()
    selects(Keys.SPACE, along[0], "Space on the strip selects the first entry in the file")
    hover = browser.find_element(By.ID, "strip-hover")
    check(along[0]["name"] in hover.text, f"the line under the strip tells the entry the keys moved to: {hover.text!r}")
    browser.switch_to.active_element.send_keys(Keys.TAB)
    wait_for(browser, lambda: hover.text.strip() == "", "the line under the strip is blank once the focus leaves it")


def check_resource(browser, varnock_dir, downloads):
    name = "0000002A.1"
    with open(os.path.join(varnock_dir, name), "rb") as f:
        expected = f.read()
    check(len(expected) > 8192, "the resource spans more than two pages of the hex view")
    click_row(browser, "entry-table", 3, name)
    wait_for(browser, lambda: browser.find_element(By.ID, "resource-hex").text.count("\n") >= 255,
             "the first page of the hex view")
    hex_text = browser.find_element(By.ID, "resource-hex").text.split("\n")
    check(len(hex_text) == 256, f"the first page is 4 KiB, 256 lines: {len(hex_text)}")
    check(hex_text[0].startswith(hex_line(expected, 0)), f"the first line shows the first bytes: {hex_text[0]!r}")
    browser.find_element(By.ID, "resource-more").click()
    wait_for(browser, lambda: len(browser.find_element(By.ID, "resource-hex").text.split("\n")) == 512,
             "the second page of the hex view")
    hex_text = browser.find_element(By.ID, "resource-hex").text.split("\n")
    check(hex_text[256].startswith(hex_line(expected[4096:], 4096)), f"the second page starts at 4096: {hex_text[256]!r}")
    check(hex_text[511].startswith(hex_line(expected[8176:], 8176)), f"and ends at 8191: {hex_text[511]!r}")
    check("8,192 of 70,000 bytes" in browser.find_element(By.ID, "resource-shown").text, "the count of bytes shown")

    save = browser.find_element(By.ID, "resource-save")
    check(save.get_attribute("download") == name, f"Save names the file {name}")
    save.click()
    saved = wait_for_file(browser, os.path.join(downloads, name), name)
    check(saved == expected, f"the saved {name} ({len(saved)} bytes) is Varnock's ({len(expected)} bytes)")

    # A text resource: previewed as its text.
    text_name = "0000002A.0"
    with open(os.path.join(varnock_dir, text_name), "rb") as f:
        text = f.read().decode("ascii")
    click_row(browser, "entry-table", 3, text_name)
    wait_for(browser, lambda: script(browser, "const p = document.querySelector('#resource-preview pre');"
                                              "return p ? p.textContent : null;") == text,
             f"the preview of {text_name} is its text {text!r}")


def check_sample(browser, slots, tollwen_dir, downloads):
    pick(browser, "speech-list", "voices.clu").click()
    wait_for(browser, lambda: len(table_rows(browser, "slot-table")) == len(slots), "the slots are shown")
    shown = [(int(r[0]), r[2]) for r in table_rows(browser, "slot-table")]
    check(shown == [(s["slot"], s["name"] or "—") for s in slots], f"the slots in table order: {shown}")

    slot = max((s for s in slots if s["status"] == "ok"), key=lambda s: s["duration"])
    check(slot["duration"] >= 1.0, "a sample long enough to seek in")
    click_row(browser, "slot-table", 2, slot["name"])
    wait_for(browser, lambda: script(browser, "return document.getElementById('sample-audio').readyState") >= 1,
             "the sample's metadata loads")
    duration = script(browser, "return document.getElementById('sample-audio').duration")
    check(abs(duration - slot["duration"]) < 0.002, f"the audio lasts {duration} s, the slot {slot['duration']} s")
    check(f"{slot['duration']:.3f} s" in browser.find_element(By.ID, "sample-facts").text, "the duration is shown")

    # The waveform: its highest point is the sample's largest value.
    with open(os.path.join(tollwen_dir, slot["name"]), "rb") as f:
        wave = f.read()
    check(wave[34:36] == b"\x10\x00" and wave[36:40] == b"data", "the sample is a plain 16-bit WAVE file")
    values = memoryview(wave[44:]).cast("h")
    peak = max(values) / 32768
    wait_for_drawing(browser, "waveform", slot["name"], "light")
    top, middle = script(browser, """
        const c = document.getElementById('waveform');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let y = 0; y < c.height; y++)
          for (let x = 0; x < c.width; x++)
            if (d[(y * c.width + x) * 4 + 3] > 0) return [y, c.height / 2];
        return [null, c.height / 2];""")
    check(top is not None, "the waveform is drawn")
    expected_top = middle - peak * (middle - 2)
    check(abs(top - expected_top) <= 2, f"the waveform's top is at {top}, its peak {peak:.3f} at {expected_top:.1f}")

    # Plays, seeks, and plays on from there.
    script(browser, "document.getElementById('sample-audio').play()")
    wait_for(browser, lambda: script(browser, "return document.getElementById('sample-audio').currentTime") > 0.1,
             "the sample plays: its currentTime advances")
    target = slot["duration"] / 2
    script(browser, "document.getElementById('sample-audio').currentTime = arguments[0]", target)
    wait_for(browser, lambda: script(browser, "const a = document.getElementById('sample-audio');"
                                              "return !a.seeking && a.currentTime >= arguments[0]", target),
             f"the seek to {target} s")
    after_seek = script(browser, "return document.getElementById('sample-audio').currentTime")
    wait_for(browser, lambda: script(browser, "return document.getElementById('sample-audio').currentTime") > after_seek + 0.1,
             "the sample plays on after the seek")
    check(after_seek < slot["duration"] - 0.1, f"the seek landed at {after_seek} s, before the end")

    save = browser.find_element(By.ID, "sample-save")
    check(save.get_attribute("download") == slot["name"], f"Save names the sample {slot['name']}")
    save.click()
    saved = wait_for_file(browser, os.path.join(downloads, slot["name"]), slot["name"])
    check(saved == wave, f"the saved {slot['name']} is Tollwen's")
    return slot


def take_screenshot(browser, path):
    """The whole page, however long, at 1400 pixels wide."""
    script(browser, "document.getElementById('sample-audio').pause()")
    browser.set_window_size(1400, 1000)
    script(browser, "window.scrollTo(0, 0)")
    # The page takes the new size, and each canvas redraws for the box it now has.
    wait_for(browser, lambda: script(browser, """
        const fits = (c) => c.width === Math.max(1, Math.round(c.clientWidth * devicePixelRatio))
            && c.height === Math.max(1, Math.round(c.clientHeight * devicePixelRatio));
        return outerHeight === 1000 && fits(document.getElementById('strip'))
            && fits(document.getElementById('waveform'));"""), "the canvases are drawn for the new window size")
    size = browser.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
    shot = browser.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def check_dark(browser, path, sample):
    """Dark where the system asks for it: the page and the strip."""
    def page_brightness():
        return script(browser, "return getComputedStyle(document.body).backgroundColor.match(/\\d+/g)"
                               ".slice(0, 3).map(Number).reduce((a, b) => a + b)")

    light_page = page_brightness()
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    wait_for(browser, lambda: page_brightness() < light_page / 3, "the page turns dark")
    wait_for_drawing(browser, "strip", "MAPS", "dark")
    wait_for_drawing(browser, "waveform", sample["name"], "dark")
    # One read of the canvas (more would be logged as slow): the middle of
    # the strip of MAPS, all used by one entry each, has the dark "used".
    pixel, used = script(browser, """
        const c = document.getElementById('strip');
        const p = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
        const v = getComputedStyle(document.documentElement).getPropertyValue('--used').trim();
        return [[p[0], p[1], p[2]], [1, 3, 5].map((i) => parseInt(v.slice(i, i + 2), 16))];""")
    check(pixel == used, f"the strip is drawn in the dark colours: {pixel}, not {used}")
    browser.save_screenshot(path)
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def check_console(browser):
    entries = browser.get_log("browser")
    bad = [e for e in entries if e["level"] in ("SEVERE", "WARNING") or "Content Security Policy" in e["message"]]
    check(not bad, "the browser logged: " + "; ".join(e["message"] for e in bad))


def check_policy(browser, server):
    page = [r for r in responses(browser) if r[0] == server.base + "/"]
    check(page, "the performance log has the page's response")
    policy = page[-1][2].get("content-security-policy", "")
    check("default-src 'none'" in policy, f"the page is served under a strict Content-Security-Policy: {policy!r}")


def check_no_cookie(browser, server):
    """The key stays with the page: no cookie at all, and a request with
    what the browser holds unasked is refused."""
    check(browser.get_cookies() == [], f"the viewer sets no cookie: {browser.get_cookies()}")
    stored = script(browser, "return sessionStorage.getItem('clustertool-viewer-key')")
    check(stored == server.token, "the tab keeps the key in its session storage")
    for path, status in (("/api/archive", 403), ("/", 200)):
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT)
        connection.request("GET", path)
        answer = connection.getresponse()
        answer.read()
        connection.close()
        check(answer.status == status, f"{path} without the key: {answer.status}, not {status}")


def check_foreign_host(browser, server):
    def status(host):
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT)
        connection.request("GET", "/api/archive", headers={"Host": host, "Authorization": f"Bearer {server.token}"})
        answer = connection.getresponse()
        answer.read()
        connection.close()
        return answer.status

    check(status(f"127.0.0.1:{server.port}") == 200, "the viewer's own Host with the key is answered")
    refused = status(f"evil.test:{server.port}")
    check(refused == 403, f"a foreign Host with the key is refused with 403, not {refused}")

    browser.get(f"http://evil.test:{server.port}/")
    foreign = [r for r in responses(browser) if r[0].startswith("http://evil.test")]
    check(foreign and foreign[0][1] == 403, f"the page opened as evil.test is refused: {[r[:2] for r in foreign]}")
    body = browser.find_element(By.TAG_NAME, "body").text
    check("MAPS" not in body and "Archive viewer" not in body, f"the refusal shows no archive: {body[:200]!r}")


def check_wave_resource(browser, clustertool, make_samples, scratch):
    """A WAVE resource of a cluster, as a speech sample: its waveform drawn
    from its bytes (its peak at the top, flat where it is silent and only
    there), and a click on the waveform seeks the player to that point,
    which the waveform marks and from which it plays on."""
    folder = os.path.join(scratch, "waves")
    run([make_samples, "--wave-resources", folder], scratch)
    listed = json.loads(subprocess.run([clustertool, "list", "--json", "waves.rif"], cwd=folder,
                                       stdout=subprocess.PIPE, check=True).stdout)["entries"]
    with open(os.path.join(folder, "waves.clu"), "rb") as f:
        cluster_bytes = f.read()
    resources = {e["name"]: cluster_bytes[e["offset"]:e["offset"] + e["size"]] for e in listed}
    waves = [name for name, data in resources.items() if data[:4] == b"RIFF"]
    check(len(waves) == 1 and len(listed) > 1, f"WAVES holds one WAVE resource among others: {list(resources)}")
    name = waves[0]
    wave = resources[name]
    check(wave[8:16] == b"WAVEfmt " and wave[20:24] == b"\x01\x00\x01\x00" and wave[34:40] == b"\x10\x00data",
          "the resource is a plain 16-bit mono PCM WAVE file")
    rate = int.from_bytes(wave[24:28], "little")
    values = memoryview(wave[44:]).cast("h")
    seconds = len(values) / rate

    server = Server(clustertool, folder, ("waves.rif", "*.clu"))
    try:
        browser.get(server.address)
        wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"), "WAVES is listed")
        pick(browser, "cluster-list", "WAVES").click()
        wait_for(browser, lambda: len(table_rows(browser, "entry-table")) == len(listed), "the entries of WAVES are shown")
        kinds = {r[3]: r[6] for r in table_rows(browser, "entry-table")}
        check(kinds.get(name) == "wave" and list(kinds.values()).count("wave") == 1,
              f"the Kind column tells the WAVE resource {name}, and only it: {kinds}")
        click_row(browser, "entry-table", 3, name)
        wait_for(browser, lambda: "WAVE sound" in browser.find_element(By.ID, "resource-facts").text,
                 f"the facts of {name} name its kind")
        wait_for_drawing(browser, "resource-waveform", name, "light")
        wait_for(browser, lambda: script(browser, "return document.getElementById('resource-audio').readyState") >= 1,
                 f"the player has the metadata of {name}")
        duration = script(browser, "return document.getElementById('resource-audio').duration")
        check(abs(duration - seconds) < 0.002, f"the player's sound lasts {duration} s, the resource's {seconds} s")

        # A click three fifths across the waveform, as the page measures it.
        rect = script(browser, """const c = document.getElementById('resource-waveform');
            c.scrollIntoView({block: 'center'});
            const a = document.getElementById('resource-audio');
            a.addEventListener('seeked', () => { window.seekedTo = a.currentTime; }, {once: true});
            const r = c.getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height};""")
        x, y = int(rect["left"] + rect["width"] * 0.6), int(rect["top"] + rect["height"] / 2)
        click = ActionBuilder(browser)
        click.pointer_action.move_to_location(x, y)
        click.pointer_action.click()
        click.perform()
        target = (x - rect["left"]) / rect["width"] * seconds
        wait_for(browser, lambda: script(browser, "return window.seekedTo") is not None, "the click on the waveform seeks")
        landed = script(browser, "return window.seekedTo")
        check(abs(landed - target) < 0.01, f"the click seeks to {target:.3f} s, where it was on the waveform: {landed}")

        # One read of the canvas as it was drawn after the seek: for each
        # pixel column, the rows drawn off the axis, and whether its top row
        # is (where the place played is marked).
        width, height, columns = script(browser, """
            const c = document.getElementById('resource-waveform');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const middle = c.height / 2;
            const columns = [];
            for (let x = 0; x < c.width; x++) {
              let top = null, bottom = null;
              for (let y = 1; y < c.height; y++) {
                if (d[(y * c.width + x) * 4 + 3] === 0 || Math.abs(y + 0.5 - middle) <= 1.5) continue;
                if (top === null) top = y;
                bottom = y;
              }
              columns.push([top, bottom, d[x * 4 + 3] > 0]);
            }
            return [c.width, c.height, columns];""")
        marked = [x for x, column in enumerate(columns) if column[2]]
        at = round(landed / seconds * width)
        check(marked and all(abs(x - at) <= 1 for x in marked), f"the waveform marks the place sought, column {at}: {marked}")
        middle = height / 2
        frames = len(values)
        loud, silent = [], []
        for x in range(width):
            start = x * frames // width
            part = values[start:min(frames, max(start + 1, (x + 1) * frames // width))]
            if not any(part):
                silent.append(x)
            elif max(abs(v) for v in part) / 32768 * (middle - 2) > 4:
                loud.append(x)
        check(loud and silent, f"the sound has loud stretches and silent ones: {len(loud)}, {len(silent)} columns")
        flat = [x for x in silent if x not in marked and columns[x][0] is not None]
        check(not flat, f"the silent stretches are drawn flat: columns {flat[:10]} are not")
        missing = [x for x in loud if x not in marked and columns[x][0] is None]
        check(not missing, f"the loud stretches are drawn: columns {missing[:10]} are not")
        top = min(column[0] for x, column in enumerate(columns) if column[0] is not None and x not in marked)
        expected_top = middle - max(values) / 32768 * (middle - 2)
        check(abs(top - expected_top) <= 2, f"the waveform's top is at {top}, its peak at {expected_top:.1f}")

        script(browser, "document.getElementById('resource-audio').play()")
        wait_for(browser, lambda: script(browser, "return document.getElementById('resource-audio').currentTime") > landed + 0.1,
                 f"{name} plays on from {landed:.3f} s")
        script(browser, "document.getElementById('resource-audio').pause()")
    finally:
        server.stop()


WIDE_ENTRIES = 1000000


def kept(text, rows):
    """The names of the rows the grid's filter keeps, in order: those whose
    id it is in decimal or hexadecimal (0x optional), or whose name holds it.
    The text is read once, not once a row, as there may be a million."""
    query = text.strip().lower()
    digits = query[2:] if query.startswith("0x") else query
    ids = set()
    if query.isdigit():
        ids.add(int(query))
    if digits and all(c in "0123456789abcdef" for c in digits):
        ids.add(int(digits, 16))
    return [e["name"] for e in rows if e["id"] in ids or query in e["name"].lower()]


def make_wide_archive(clustertool, make_wide, scratch):
    """make_wide's archive in SCRATCH/wide: the folder, its entries as list
    --json gives them, and the bytes of its cluster file."""
    folder = os.path.join(scratch, "wide")
    os.mkdir(folder)
    run([make_wide, folder, str(WIDE_ENTRIES)], folder)
    listed = json.loads(subprocess.run([clustertool, "list", "--json", "wide.rif"], cwd=folder,
                                       stdout=subprocess.PIPE, check=True).stdout)["entries"]
    with open(os.path.join(folder, "wide.clu"), "rb") as f:
        cluster_bytes = f.read()
    return folder, listed, cluster_bytes


def check_wide(browser, clustertool, wide):
    """A cluster of a million entries (wide, of make_wide_archive): its
    first rows, the filter, a sort, the last row selected by End and its
    bytes in the hex view."""
    folder, listed, cluster_bytes = wide
    server = Server(clustertool, folder, ("wide.rif", "*.clu"))
    try:
        browser.get(server.address)
        wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"), "the wide cluster is listed")
        pick(browser, "cluster-list", "WIDE").click()

        def names():
            return [r[3] for r in table_rows(browser, "entry-table")]
        wait_for(browser, lambda: names()[:5] == [e["name"] for e in listed[:5]], "the first rows of WIDE appear")
        count = browser.find_element(By.ID, "entry-count")
        check(f"{WIDE_ENTRIES:,} entries" in count.text, f"the count of every entry: {count.text!r}")
        height = script(browser, "return document.querySelector('#entry-table .vspacer').offsetHeight")
        check(0 < height < WIDE_ENTRIES * 26, f"the scroll height is capped below the rows' own: {height}")

        target = listed[123457]
        for query in (f"0x{target['id']:x}", target["name"][:6].lower()):
            wanted = kept(query, listed)[:5]
            set_filter(browser, query)
            wait_for(browser, lambda: names()[:5] == wanted, f"filtering WIDE by {query!r} shows {wanted}, not {names()[:5]}")
        set_filter(browser, "")
        wait_for(browser, lambda: f"{WIDE_ENTRIES:,} entries" in count.text, "the filter cleared")

        # Typed quickly, a filter is asked for once, when the typing stops,
        # not for every keystroke; Enter asks at once, and not once more
        # when the pause comes. Each then shows its rows.
        for query, enter in ((target["name"][:7].lower(), False), (f"{target['id']:06x}", True)):
            matched = kept(query, listed)
            check(len(query) >= 6 and matched, f"a long filter that keeps some of WIDE's rows: {query!r}")
            entry_filters_asked(browser)  # what came before, drained from the log
            type_quickly(browser, query)
            if enter:
                browser.find_element(By.ID, "entry-filter").send_keys(Keys.ENTER)
            wait_for(browser, lambda: names()[:5] == matched[:5]
                     and f"{len(matched):,} of {WIDE_ENTRIES:,} entries" in count.text,
                     f"typing {query!r} shows its {len(matched)} rows {matched[:5]}, not {names()[:5]} ({count.text!r})")
            asked = [f for f in entry_filters_asked(browser) if f]
            check(asked == [query], f"typing {query!r}{' and Enter' if enter else ''} asks for it once, "
                                    f"and for nothing it was on the way: {asked}")
            set_filter(browser, "")
            wait_for(browser, lambda: f"{WIDE_ENTRIES:,} entries" in count.text, "the filter cleared")

        # WIDE repeats names: the Repeated column is there, and sorted
        # downwards it leads with them, which its own order does not.
        repeated = [e["name"] for e in listed if e["repeated"]]
        check(len(repeated) >= 3 and repeated[:3] != [e["name"] for e in listed[:3]],
              f"WIDE repeats names, not only in its first rows: {repeated[:5]}")
        titles = script(browser, """return [...document.querySelectorAll('#entry-table [role=columnheader]')]
            .filter((c) => !c.hidden).map((c) => c.textContent.replace(/[▲▼]/g, ''));""")
        check(titles[-1] == "Repeated" and len(titles) == 8, f"WIDE shows the Repeated column: {titles}")
        heading = browser.find_element(By.XPATH, "//div[@id='entry-table']//button[starts-with(normalize-space(.), 'Repeated')]")
        heading.click()
        heading.click()
        wait_for(browser, lambda: [(r[3], r[7]) for r in table_rows(browser, "entry-table")[:3]]
                 == [(name, "repeated") for name in repeated[:3]], "WIDE sorted by Repeated, downwards, leads with them")

        # Size ascending: End selects the largest, the last row.
        by_size = sorted(listed, key=lambda e: e["size"])
        browser.find_element(By.XPATH, "//div[@id='entry-table']//button[starts-with(normalize-space(.), 'Size')]").click()
        wait_for(browser, lambda: names()[:5] == [e["name"] for e in by_size[:5]], "WIDE sorted by size")
        grid = browser.find_element(By.ID, "entry-table")
        grid.click()
        script(browser, "document.getElementById('entry-table').focus()")
        browser.switch_to.active_element.send_keys(Keys.END)
        last = by_size[-1]
        wait_for(browser, lambda: browser.find_element(By.ID, "resource-heading").text == f"Resource {last['name']}",
                 "End selects the last row")
        wait_for(browser, lambda: selected_row(browser, "entry-table")["name"] == last["name"],
                 "the last row is drawn, selected")
        shown = selected_row(browser, "entry-table")
        check(shown["active"] == shown["row"], f"the grid's active descendant is the last row: {shown}")
        data = cluster_bytes[last["offset"]:last["offset"] + last["size"]]
        wait_for(browser, lambda: browser.find_element(By.ID, "resource-hex").text.split("\n")[0].startswith(hex_line(data, 0)),
                 f"the hex view of {last['name']} shows its first bytes")
    finally:
        server.stop()


class OtherSite:
    """A page on another port of 127.0.0.1 (same site, another origin) that
    points <img>, <audio> and <script> at the viewer's routes."""

    def __init__(self, scratch, server, sample_path):
        folder = os.path.join(scratch, "other-site")
        os.mkdir(folder)
        base = server.base
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(f"""<!DOCTYPE html><meta charset="utf-8"><title>other</title>
<img id="image" src="{base}/api/clusters/0/sections/0/entries/0">
<audio id="sound" preload="auto" src="{base}{sample_path}"></audio>
<script>
window.results = {{}};
const image = document.getElementById('image');
image.addEventListener('load', () => {{ results.image = 'loaded ' + image.naturalWidth; }});
image.addEventListener('error', () => {{ results.image = 'error'; }});
const sound = document.getElementById('sound');
sound.addEventListener('loadedmetadata', () => {{ results.sound = 'loaded ' + sound.readyState; }});
sound.addEventListener('error', () => {{ results.sound = 'error'; }});
fetch('{base}/api/archive', {{credentials: 'include', mode: 'no-cors'}})
  .then((r) => {{ results.fetch = r.type + ' ' + r.status; }}, () => {{ results.fetch = 'error'; }});
</script>""")
        self.process = subprocess.Popen([sys.executable, "-m", "http.server", "0", "--bind", "127.0.0.1"], cwd=folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"port (\d+)", line)
        if not match:
            self.stop()
            raise Failure(f"the other site's server printed no port: {line!r}")
        self.address = f"http://127.0.0.1:{match.group(1)}/"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def check_other_site(browser, scratch, server, sample):
    """A page of another port loads nothing of the viewer, though the
    browser takes it for the same site."""
    site = OtherSite(scratch, server, sample)
    responses(browser)  # what came before, drained from the log
    try:
        browser.get(site.address)
        wait_for(browser, lambda: len(script(browser, "return window.results || {}")) == 3,
                 "the other site's page tells how each load went")
        results = script(browser, "return window.results")
        check(results["image"] == "error", f"the other site's <img> of a resource fails: {results}")
        check(results["sound"] == "error", f"the other site's <audio> of a sample fails: {results}")
        check(results["fetch"] in ("opaque 0", "error"), f"the other site's fetch gets nothing it can read: {results}")
    finally:
        site.stop()
    statuses = [r[1] for r in responses(browser) if r[0].startswith(server.base + "/api/")]
    check(statuses and all(s == 403 for s in statuses), f"every request of the other site is refused: {statuses}")


def check_two_viewers(browser, clustertool, archive, first):
    """A second viewer in the same browser, in another tab, works beside the
    first, each with its own key."""
    second = Server(clustertool, archive)
    try:
        check(second.token != first.token, "each run has its own key")
        tabs = browser.window_handles
        browser.switch_to.new_window("tab")
        browser.get(second.address)
        wait_for(browser, lambda: browser.current_url == second.base + "/", "the second viewer's fragment is dropped")
        wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"),
                 "the second viewer lists the clusters")
        browser.switch_to.window(tabs[0])
        browser.get(first.base + "/")
        wait_for(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "#cluster-list button.pick"),
                 "the first viewer, loaded anew in its tab, still lists the clusters")
        pick(browser, "cluster-list", "MAPS").click()
        wait_for(browser, lambda: len(table_rows(browser, "entry-table")) > 0, "the first viewer still opens a cluster")
    finally:
        second.stop()


def check_without_key(browser, server):
    """The viewer's address without its key: a page that tells how to open it."""
    browser.switch_to.new_window("tab")
    browser.get(server.base + "/")
    wait_for(browser, lambda: browser.find_element(By.ID, "no-key").is_displayed(),
             "without the key the page tells how to open the viewer")
    text = browser.find_element(By.ID, "no-key").text
    check("#token=" in text and "clustertool serve" in text, f"it names the printed address: {text!r}")
    check(not browser.find_element(By.ID, "viewer-main").is_displayed(), "and shows no viewer")
    browser.close()
    browser.switch_to.window(browser.window_handles[0])


def voices_index(server):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT)
    connection.request("GET", "/api/archive", headers={"Authorization": f"Bearer {server.token}"})
    speech = json.loads(connection.getresponse().read())["speech"]
    connection.close()
    return [s["speech"] for s in speech if s["file"].endswith("voices.clu")][0]


def main():
    parser = argparse.ArgumentParser()
    for name in ("clustertool", "varnock", "tollwen", "make-samples", "make-wide", "out"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    chromium, driver_path = find_browser()

    scratch = tempfile.mkdtemp(prefix="serve-browser-")
    server = browser = None
    # The wide archive is made and listed while the demo is checked.
    preparing = concurrent.futures.ThreadPoolExecutor(max_workers=1)
    try:
        wide = preparing.submit(make_wide_archive, args.clustertool, args.make_wide, scratch)
        archive = os.path.join(scratch, "archive")
        run([args.make_samples, archive], scratch)
        varnock_dir = os.path.join(scratch, "varnock")
        os.mkdir(varnock_dir)
        for mask in ("*.clu", "more/*.clu"):
            run([args.varnock, os.path.join(archive, "demo.rif"), os.path.join(archive, mask)], varnock_dir)
        tollwen_dir = os.path.join(scratch, "tollwen")
        os.mkdir(tollwen_dir)
        run([args.tollwen, os.path.join(archive, "speech", "*.clu")], tollwen_dir)

        def tool_json(*tool_args):
            done = subprocess.run([args.clustertool, *tool_args], cwd=archive, stdout=subprocess.PIPE)
            return json.loads(done.stdout)
        listed = tool_json("list", "--json", "demo.rif")
        checked = tool_json("check", "--json", "demo.rif", "*.clu", "more/*.clu")
        slots = tool_json("speech-list", "--json", "speech/voices.clu")["slots"]
        speech_files = [("speech/notes.clu", subprocess.run([args.clustertool, "speech-list", "speech/notes.clu"], cwd=archive,
                                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0),
                        ("speech/voices.clu", True)]

        server = Server(args.clustertool, archive)
        browser, downloads = start_browser(chromium, driver_path, scratch)
        browser.get(server.address)
        wait_for(browser, lambda: browser.current_url == server.base + "/",
                 f"the address with the key lands on / with the fragment gone: {browser.current_url}")

        check_archive_listed(browser, checked, speech_files)
        check_entries_table(browser, listed)
        check_columns(browser, listed)
        check_strip_keys(browser, listed)
        check_resource(browser, varnock_dir, downloads)
        check_reveal_and_words(browser)
        sample = check_sample(browser, slots, tollwen_dir, downloads)
        os.makedirs(args.out, exist_ok=True)
        take_screenshot(browser, os.path.join(args.out, "viewer.png"))
        check_dark(browser, os.path.join(args.out, "viewer-dark.png"), sample)
        check_console(browser)
        check_policy(browser, server)
        check_no_cookie(browser, server)
        check_without_key(browser, server)
        check_two_viewers(browser, args.clustertool, archive, server)
        check_other_site(browser, scratch, server, f"/api/speech/{voices_index(server)}/slots/{sample['slot']}.wav")
        check_foreign_host(browser, server)
        browser.get_log("browser")  # the refusals of the foreign Host, as they should be
        check_wave_resource(browser, args.clustertool, args.make_samples, scratch)
        check_wide(browser, args.clustertool, wide.result())
        check_console(browser)
    except (Failure, subprocess.CalledProcessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if browser:
            browser.quit()
        if server:
            server.stop()
        preparing.shutdown()  # the wide archive written, before its folder goes
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"viewer checked in a browser; screenshot: {os.path.join(args.out, 'viewer.png')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
