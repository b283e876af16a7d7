#!/usr/bin/env python3
"""The layers of the source tree stay as they are built:

  check_layers.py --source DIR

- every folder includes headers only of its own layer's folder or of the
  layers below it, and no two modules (a header and its source) include
  each other, directly or round a circle;
- the project's libraries link only downwards (CMake's graph of the
  targets, `cmake --graphviz`, of a configuration made in a temporary
  folder), with no circle;
- the libraries above the formats report and never end the run: no call of
  the failure path (Fail, FailOs, FailOn, FailWith, the out-of-memory
  report) and no file operation that ends the run (file_or_fail.h).

Status 0 when all hold; else each breach on a line of its own, status 1.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# Each folder's layer, from the file layer up to the program. Folders of one
# layer may not include each other.
LAYERS = {
    "frame": 0,
    "resource_extractor": 1,
    "speech_extractor": 1,
    "speech_coder": 2,
    "archive": 3,
    "transaction": 4,
    "repack": 5,
    "viewer": 5,
    "clustertool": 6,
}

# The libraries of each folder, as CMake names them.
TARGET_FOLDERS = {
    "file_layer": "frame",
    "frame": "frame",
    "resource_index": "resource_extractor",
    "resource_extraction": "resource_extractor",
    "Varnock": "resource_extractor",
    "speech_cluster": "speech_extractor",
    "speech_extraction": "speech_extractor",
    "Tollwen": "speech_extractor",
    "speech_coder": "speech_coder",
    "archive": "archive",
    "repack_journal": "transaction",
    "transaction": "transaction",
    "repack": "repack",
    "viewer": "viewer",
    "clustertool_program": "clustertool",
    "clustertool": "clustertool",
}

# Folders whose code reports and leaves the failure path to the programs.
REPORTING = ["speech_coder", "archive", "transaction", "repack", "viewer"]
FAILURE_PATH = re.compile(r"\b(Fail|FailOs|FailOn|FailWith|FailOutOfMemory|FailStandardOutput|WithHandledFile)\s*\(")
RUN_ENDING_HEADER = re.compile(r'#include\s+"file_or_fail\.h"')
INCLUDE = re.compile(r'#include\s+"([^"]+)"')


def sources(source, folder):
    path = os.path.join(source, folder)
    return sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith((".cpp", ".h")))


def code_of(path):
    """The file's text without comments and string literals, for the search of calls."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r'"(\\.|[^"\\])*"', '""', text)


def check_includes(source, problems):
    home = {}  # header name -> folder
    for folder in LAYERS:
        for path in sources(source, folder):
            if path.endswith(".h"):
                home[os.path.basename(path)] = folder
    modules = {}  # module -> modules it includes
    for folder in LAYERS:
        for path in sources(source, folder):
            with open(path, encoding="utf-8") as f:
                included = INCLUDE.findall(f.read())
            module = os.path.splitext(os.path.basename(path))[0]
            edges = modules.setdefault(module, set())
            for name in included:
                where = home.get(name)
                if where is None:
                    continue  # a generated header, or one of another tree
                if where != folder and LAYERS[where] >= LAYERS[folder]:
                    problems.append("%s includes %s of %s/, which is not below %s/" %
                                    (os.path.relpath(path, source), name, where, folder))
                target = os.path.splitext(name)[0]
                if target != module:
                    edges.add(target)
    for circle in circles(modules):
        problems.append("an include circle: " + " -> ".join(circle))


def circles(graph):
    """The strongly connected parts of more than one node, each as a path round it."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in graph:
                continue
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            part = []
            while True:
                other = stack.pop()
                on.discard(other)
                part.append(other)
                if other == node:
                    break
            if len(part) > 1:
                found.append(sorted(part) + [sorted(part)[0]])

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check_links(source, problems):
    with tempfile.TemporaryDirectory() as folder:
        dot = os.path.join(folder, "targets.dot")
        done = subprocess.run(["cmake", "-S", source, "-B", os.path.join(folder, "build"), "-DBUILD_TESTING=OFF",
                               "--graphviz=" + dot], capture_output=True, text=True)
        if done.returncode != 0:
            problems.append("cmake --graphviz failed: " + done.stderr.strip()[-2000:])
            return
        with open(dot, encoding="utf-8") as f:
            text = f.read()
    names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text))
    links = {}
    for source, target in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        a, b = names.get(source), names.get(target)
        if a in TARGET_FOLDERS and b in TARGET_FOLDERS:
            links.setdefault(a, set()).add(b)
            if LAYERS[TARGET_FOLDERS[b]] > LAYERS[TARGET_FOLDERS[a]]:
                problems.append("%s links %s, a library above it" % (a, b))
    for target in TARGET_FOLDERS:
        links.setdefault(target, set())
    for circle in circles(links):
        problems.append("a link circle: " + " -> ".join(circle))
    if not links.get("clustertool"):
        problems.append("the graph of the build names no link of clustertool: was it read?")


def check_reporting(source, problems):
    for folder in REPORTING:
        for path in sources(source, folder):
            code = code_of(path)
            with open(path, encoding="utf-8") as f:
                raw = f.read()
            for match in FAILURE_PATH.finditer(code):
                line = code.count("\n", 0, match.start()) + 1
                problems.append("%s:%d: %s( ends the run in a library that reports" %
                                (os.path.relpath(path, source), line, match.group(1)))
            if RUN_ENDING_HEADER.search(raw):
                problems.append("%s: includes file_or_fail.h, whose operations end the run" %
                                os.path.relpath(path, source))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    source = os.path.abspath(options.source)
    problems = []
    check_includes(source, problems)
    check_links(source, problems)
    check_reporting(source, problems)
    for problem in problems:
        print(problem)
    if problems:
        print("%d breaches of the layers" % len(problems))
        return 1
    print("the layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
