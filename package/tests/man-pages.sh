#!/bin/sh
# Every installed manual page formats without a single warning from groff (unknown macros,
# bad escapes, lines that cannot be broken).
# Usage: man-pages.sh MAN1_DIR
set -eu
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
status=0
count=0
for page in "$1"/*.1.gz; do
    count=$((count + 1))
    warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -t -ww -z -Tutf8 2>&1) || status=1
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
done
[ "$count" -gt 0 ] || { echo "no manual page in $1"; exit 1; }
exit $status
