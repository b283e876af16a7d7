#!/bin/sh
# Cross-builds the Windows programs with MinGW-w64 and runs their tests under
# wine: the unit tests as Windows programs, in the Windows build, and the
# end-to-end cases on the Windows programs, which a Linux build of the same
# sources runs as its tests labelled windows once it is configured with
# CLUSTER_TOOLS_WINDOWS_BUILD (set here; the Linux build is made or updated).
#
#   tests/run_windows_tests.sh [LINUX_BUILD [WINDOWS_BUILD]]    (build, build-mingw)
#
# CMake's own environment variables apply (CXXFLAGS, CMAKE_BUILD_PARALLEL_LEVEL, ...).
set -eu
cd "$(dirname "$0")/.."
host=${1:-build}
out=${2:-build-mingw}
export WINEDEBUG=-all
# The first start of wine makes its prefix, slowly; done here once, so that
# no test meets it. No .NET or HTML engine is installed: the tests need neither.
if [ ! -d "${WINEPREFIX:-$HOME/.wine}" ]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
fi
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$out"
cmake -S . -B "$host" -DCLUSTER_TOOLS_WINDOWS_BUILD="$(cd "$out" && pwd)"
cmake --build "$host"
# A unit test that wine leaves hanging until its timeout (seen once, for
# eight threads reading one file, and not again in 85 runs) is run once more;
# one that fails twice fails the run.
ctest --test-dir "$out" --output-on-failure --repeat until-pass:2
ctest --test-dir "$host" --label-regex '^windows$' --output-on-failure
