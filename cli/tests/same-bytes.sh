#!/bin/sh
# Cleans every file of each FOLDER with two builds of vendrik-clean, the one for this machine and
# the Windows one (run through RUNNER, e.g. Wine), in each way of cleaning (plain, keeping line
# ends, repeating, both), and fails unless every output is the same, byte for byte, and both
# agree on the exit status.
#     same-bytes.sh NATIVE_CLEAN WINDOWS_CLEAN RUNNER FOLDER...
set -eu
if [ $# -lt 4 ]; then
    echo "usage: same-bytes.sh NATIVE_CLEAN WINDOWS_CLEAN RUNNER FOLDER..." >&2
    exit 2
fi
native=$1
windows=$2
runner=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No Vendrik.ini here: both use the built-in headers.
cd "$work"

folders=$(for folder in "$@"; do printf '%s\n' "$folder"; done)
files=0
failed=0
n=0
for mode in "" "--keep-line-ends" "--repeat" "--keep-line-ends --repeat"; do
    while IFS= read -r folder; do
        n=$((n + 1))
        set -- # the inputs of this folder, as arguments
        for input in "$folder"/*; do
            [ -f "$input" ] && set -- "$@" "$input"
        done
        [ $# -gt 0 ] || continue
        mkdir "native$n" "windows$n"
        nativeStatus=0
        # shellcheck disable=SC2086 # the mode is zero, one or two options
        "$native" $mode -d "native$n" "$@" 2>"native$n.err" || nativeStatus=$?
        windowsStatus=0
        # shellcheck disable=SC2086
        "$runner" "$windows" $mode -d "windows$n" "$@" 2>"windows$n.err" || windowsStatus=$?
        if [ "$nativeStatus" != "$windowsStatus" ]; then
            echo "$folder ${mode:-plain}: exit status $nativeStatus here, $windowsStatus on Windows" >&2
            cat "native$n.err" "windows$n.err" >&2
            failed=$((failed + 1))
        fi
        for input in "$@"; do
            files=$((files + 1))
            name=$(basename "$input")
            if ! cmp -s "native$n/$name" "windows$n/$name"; then
                echo "$input ${mode:-plain}: the outputs differ" >&2
                cmp "native$n/$name" "windows$n/$name" >&2 || true
                failed=$((failed + 1))
            fi
        done
    done <<EOF_FOLDERS
$folders
EOF_FOLDERS
done

echo "same bytes: $files outputs compared, $failed differences"
[ "$files" -gt 0 ] && [ "$failed" -eq 0 ]
