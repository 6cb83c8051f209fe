#!/bin/sh
# The Russian translation holds exactly the windows' texts: lupdate, run over the windows' code
# into a copy of the .ts file, finds no text without a finished translation and none that the
# code no longer has.
# Usage: translations-complete.sh LUPDATE UI_DIR TS_FILE
set -eu
lupdate=$1 ui=$2 ts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/check.ts"
"$lupdate" -silent -locations none -I "$ui/.." "$ui"/*.h "$ui"/*.cpp -ts "$work/check.ts"
# A message that lupdate had to add or could not match is marked unfinished; one whose text is
# gone from the code, vanished (obsolete in older files).
problems=$(awk '
    /<context>/ { context = "" }
    /<name>/ && context == "" { context = $0; gsub(/ *<\/?name>/, "", context) }
    /<source>/ { source = $0; gsub(/ *<\/?source>/, "", source) }
    /type="(unfinished|vanished|obsolete)"/ {
        match($0, /type="[a-z]+"/)
        print context ": " substr($0, RSTART + 6, RLENGTH - 7) ": " source
    }' "$work/check.ts")
if [ -n "$problems" ]; then
    echo "ui/translations/$(basename "$ts") is not up to date with the code"
    echo "(cmake --build BUILD --target update_translations, then translate):"
    printf '%s\n' "$problems"
    exit 1
fi
