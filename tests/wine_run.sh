#!/bin/sh
# Runs a Windows program under the emulator given first ("wine_run.sh wine
# program.exe arguments..."), and passes its standard output and standard
# error on once it has ended. A wine server that the run starts keeps the
# files it was started with open for as long as it lives: given the caller's
# output, it would keep CTest waiting for seconds after every test.
# The first start of wine makes its prefix; it installs no .NET or HTML
# engine for it, which the tests need not.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES-mscoree,mshtml=}"
out=$(mktemp) || exit 125
err=$(mktemp) || exit 125
"$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status
