#!/bin/sh
# The window writes the same bytes as vendrik-clean on every sample page, in the classic and the
# complete mode: vendrik-clean (NATIVE_CLEAN, the build for this machine) cleans each page first,
# then the window's test program (run through RUNNER for another system's build, e.g. Wine)
# cleans it through the window and compares.
#     window-same-bytes.sh NATIVE_CLEAN SAMPLES_DIR TEST_PROGRAM [RUNNER]
set -eu
if [ $# -lt 3 ]; then
    echo "usage: window-same-bytes.sh NATIVE_CLEAN SAMPLES_DIR TEST_PROGRAM [RUNNER]" >&2
    exit 2
fi
native=$1 samples=$2 program=$3 runner=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/classic" "$work/complete" "$work/start"
set --
for page in "$samples"/*.htm "$samples"/*.html; do
    [ -f "$page" ] && set -- "$@" "$page"
done
[ $# -gt 0 ] || { echo "no sample pages in $samples" >&2; exit 1; }
# No Vendrik.ini in this folder: the built-in headers. A page left hidden is a warning, not an
# error of the bytes: the status is not this test's matter, the outputs are.
cd "$work/start"
"$native" -d "$work/classic" "$@" 2>/dev/null || true
"$native" --recommended --keep-line-ends --repeat -d "$work/complete" "$@" 2>/dev/null || true

VENDRIK_SAMPLES_DIR=$samples VENDRIK_EXPECTED_DIR=$work $runner "$program"
