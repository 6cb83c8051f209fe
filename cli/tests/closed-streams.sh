#!/bin/sh
# vendrik-clean started with a standard stream closed: what it would write there goes nowhere,
# never into an output that took the stream's number, and "-" for a closed standard input is
# refused with the old output left as it was.
#     closed-streams.sh VENDRIK_CLEAN
set -u
clean=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
fail() { echo "FAILED: $*"; status=1; }

# Pages that end in a runaway value: each run warns on standard error.
mkdir in
for i in 1 2 3 4 5 6 7 8; do
    printf '<p><span class=a%s\r\nno end here\r\n' "$i" >"in/p$i.htm"
done
expected=$(printf '<p>\r\n')

for round in 1 2 3 4 5; do
    rm -rf out && mkdir out
    "$clean" -j 4 -d out in/*.htm 2>&-
    for page in out/*.htm; do
        [ "$(cat "$page")" = "$expected" ] || fail "2>&- round $round: $page holds $(cat -A "$page")"
    done
done

rm -rf out && mkdir out
"$clean" --report -j 4 -d out in/*.htm >&- 2>/dev/null
for page in out/*.htm; do
    [ "$(cat "$page")" = "$expected" ] || fail ">&- with --report: $page holds $(cat -A "$page")"
done

printf 'old result' >o.htm
code=0
"$clean" -o o.htm - <&- 2>err || code=$?
[ "$code" -ne 0 ] || fail "- with standard input closed ended with status 0"
[ "$(cat o.htm)" = "old result" ] || fail "- with standard input closed replaced o.htm: $(cat -A o.htm)"
grep -q "Stream read error: Bad file descriptor" err ||
    fail "- with standard input closed said: $(cat err)"

printf 'class=\n' >headers
code=0
"$clean" --headers - -o o.htm in/p1.htm <&- 2>err || code=$?
[ "$code" -ne 0 ] || fail "--headers - with standard input closed ended with status 0"
[ "$(cat o.htm)" = "old result" ] || fail "--headers - with standard input closed replaced o.htm"

[ $status -eq 0 ] && echo "closed standard streams: outputs and old output kept"
exit $status
