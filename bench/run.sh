#!/bin/sh
# Times, on one generated office-like input of at least 200 MB (CR LF), a plain copy with cp,
# vendrik-clean with the twelve default headers (once as the classic run, once keeping line ends
# and repeating until clean), with the recommended list and both modes, and a Perl one-liner doing
# similar removals.
# Prints each as seconds, MB/s (1 MB = 10^6 bytes) and time relative to cp, and the peak memory
# of vendrik-clean. Each figure is the best of several runs, with the input in the page cache.
# Two baselines explain the figures: cat (reading, and reading and writing, in user space), and
# vendrik-clean with an empty header list (splitting lines and writing them, without cleaning).
#
# Usage: bench/run.sh [SIZE_MIB [BUILD_DIR]]     (defaults: 256 and build)
# Needs the default build (vendrik-clean, vendrik-bench-input) and /usr/bin/time.
set -eu

size_mib=${1:-256}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
clean=$build/cli/vendrik-clean
generate=$build/bench/vendrik-bench-input
runs=${VENDRIK_BENCH_RUNS:-3}

for tool in "$clean" "$generate" /usr/bin/time perl; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (build first?)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vendrik-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
input=$work/input.htm
"$generate" "$size_mib" "$input"
bytes=$(wc -c <"$input")
cd "$work" # no Vendrik.ini here: vendrik-clean uses its twelve defaults

# The same removals as the defaults, first occurrence per line, without reading ahead.
perl_script='s/style=(?:"[^"]*"|\x27[^\x27]*\x27|[^ >]* ?)//; s/class=(?:"[^"]*"|\x27[^\x27]*\x27|[^ >]* ?)//;
s/<span[^>]*>//; s/<\/span[^>]*>//; s/<o:p[^>]*>//; s/<\/o:p[^>]*>//; s/x:num//; s/<![^>]*>//;
s/<style[^>]*>//; s/<\/style[^>]*>//; s/x:str="[^"]*"//; s/x:str//;'

now() { date +%s%N; }

# best_time NAME COMMAND...: runs COMMAND $runs times (its output to out.*, removed after each
# run) and prints the best wall-clock time in seconds.
best_time() {
    best=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(now)
        "$@"
        end=$(now)
        rm -f "$work"/out.*
        elapsed=$((end - start))
        if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
        i=$((i + 1))
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

run_cp() { cp "$input" out.cp; }
run_cat_null() { cat "$input" >/dev/null; }
run_cat_file() { cat "$input" >out.cat; }
run_clean() { "$clean" -o out.htm "$input"; }
run_clean_full() { "$clean" --keep-line-ends --repeat -o out.htm "$input"; }
run_clean_bare() { "$clean" --headers empty.txt -o out.htm "$input"; }
run_clean_recommended() { "$clean" --recommended --keep-line-ends --repeat -o out.htm "$input"; }
run_perl() { perl -pe "$perl_script" "$input" >out.perl; }

cat "$input" >/dev/null # into the page cache
t_cp=$(best_time run_cp)
t_cat_null=$(best_time run_cat_null)
t_cat_file=$(best_time run_cat_file)
t_clean=$(best_time run_clean)
t_clean_full=$(best_time run_clean_full)
: >empty.txt
t_clean_bare=$(best_time run_clean_bare)
t_clean_recommended=$(best_time run_clean_recommended)
t_perl=$(best_time run_perl)

/usr/bin/time -v "$clean" -o out.htm "$input" 2>time.txt
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.txt)
/usr/bin/time -v "$clean" --recommended --keep-line-ends --repeat -o out.htm "$input" 2>time.txt
peak_recommended_kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.txt)
out_bytes=$(wc -c <out.htm)
/usr/bin/time -v "$clean" --keep-line-ends --repeat --report -o out.htm "$input" >report.txt 2>time.txt
peak_full_kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.txt)
out_full_bytes=$(wc -c <out.htm)
passes=$(awk -F'\t' '$1 == "passes" { print $2 }' report.txt)

echo "input: $bytes bytes of office-like HTML, CR LF; vendrik-clean writes $out_bytes bytes"
echo "keeping line ends and repeating, it writes $out_full_bytes bytes in $passes passes"
echo "best of $runs runs, input in the page cache"
printf '%-28s %9s %10s %11s\n' "" seconds "MB/s" "time / cp"
row() {
    awk -v name="$1" -v t="$2" -v cp="$t_cp" -v b="$bytes" \
        'BEGIN { printf "%-28s %9.3f %10.1f %11.2f\n", name, t, b / t / 1e6, t / cp }'
}
row "cp" "$t_cp"
row "cat > /dev/null" "$t_cat_null"
row "cat > file" "$t_cat_file"
row "vendrik-clean (defaults)" "$t_clean"
row "  --keep-line-ends --repeat" "$t_clean_full"
row "vendrik-clean (no headers)" "$t_clean_bare"
row "vendrik-clean (recommended)" "$t_clean_recommended"
row "perl one-liner" "$t_perl"
awk -v c="$t_clean" -v p="$t_perl" -v k="$peak_kib" -v f="$peak_full_kib" -v r="$peak_recommended_kib" 'BEGIN {
    printf "vendrik-clean is %.1fx faster than the Perl line\n", p / c
    printf "peak memory of vendrik-clean: %.1f MiB (%d KiB maximum resident set)\n", k / 1024, k
    printf "  --keep-line-ends --repeat: %.1f MiB (%d KiB)\n", f / 1024, f
    printf "  --recommended --keep-line-ends --repeat: %.1f MiB (%d KiB)\n", r / 1024, r
}'
