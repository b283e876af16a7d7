#!/bin/sh
# Cross-builds the Windows programs with MinGW-w64 and runs their tests under
# wine: the unit tests as Windows programs, and the end-to-end cases of a
# Linux build of the same sources (its tests/e2e_tests, built before) on the
# Windows programs.
#
#   tests/run_windows_tests.sh [LINUX_BUILD [WINDOWS_BUILD]]    (build, build-mingw)
#
# CMake's own environment variables apply (CXXFLAGS, CMAKE_BUILD_PARALLEL_LEVEL, ...).
set -eu
cd "$(dirname "$0")/.."
host=${1:-build}
out=${2:-build-mingw}
e2e="$(pwd)/$host/tests/e2e_tests"
if [ ! -x "$e2e" ]; then
  echo "run_windows_tests.sh: no $e2e: build the Linux build ($host) first" >&2
  exit 1
fi
export WINEDEBUG=-all
# The first start of wine makes its prefix, slowly; done here once, so that
# no test meets it. No .NET or HTML engine is installed: the tests need neither.
if [ ! -d "${WINEPREFIX:-$HOME/.wine}" ]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
fi
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHOST_E2E_TESTS="$e2e"
cmake --build "$out"
ctest --test-dir "$out" --output-on-failure
