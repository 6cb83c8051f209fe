#!/bin/sh
# The ways of cleaning many files with other tools in docs/many-files.md, run as written there:
# GNU parallel with a job log, and find -print0 | xargs -0 -P. Each cleans the same files as
# vendrik-clean run on them one by one, and a file that fails shows up: in the job log with its
# exit status, and in the tool's own exit status. Skipped when parallel is not installed.
#     parallel.sh VENDRIK_CLEAN
set -u
clean=$1
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }
parallel --version 2>/dev/null | grep -q "GNU parallel" || { echo "parallel is not GNU parallel"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME="$work" # parallel keeps its notes in ~/.parallel
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

mkdir -p site/a site/b expected
printf '<p class=MsoNormal>one<o:p></o:p></p>\r\n' >site/a/one.htm
printf '<span lang=EN-US>two</span>\r\n' >site/a/two.htm
printf '<td class=xl24 x:num="5">5</td>\r\n' >"site/b/with space.htm"
# A folder with a page's name: it cannot be read, so its run fails.
mkdir site/b/broken.htm
for page in site/a/one.htm site/a/two.htm "site/b/with space.htm"; do
    name=$(basename "$page" .htm)
    "$clean" -o "expected/$name.htm" "$page" || fail "vendrik-clean failed on $page alone"
done

# parallel, one page a run, its output beside the page: exits with the number of runs that
# failed, and its job log names each page with its exit status in the seventh field.
find site -name '*.htm' | sort |
    parallel --will-cite --jobs 2 --joblog jobs.log "$clean" -o {.}-clean.htm {} 2>parallel.err
status=$?
[ "$status" -eq 1 ] || fail "parallel exited with $status, not 1 (one failed run)"
failed=$(awk -F '\t' 'NR > 1 && $7 != 0 { print $9 }' jobs.log)
[ "$failed" = "$clean -o site/b/broken-clean.htm site/b/broken.htm" ] ||
    fail "the job log's failed runs are [$failed]"
[ "$(awk -F '\t' 'NR > 1' jobs.log | wc -l)" -eq 4 ] || fail "the job log does not hold 4 runs"
grep -q "Cannot open file site/b/broken.htm" parallel.err || fail "no error for the folder"
for name in one two "with space"; do
    dir=site/a
    [ "$name" = "with space" ] && dir=site/b
    cmp -s "expected/$name.htm" "$dir/$name-clean.htm" || fail "parallel: $dir/$name-clean.htm differs"
done

# xargs, two runs at once with several pages each into one folder: exits with 123 when any run
# failed.
mkdir cleaned
find site -name '*.htm' ! -name '*-clean.htm' -print0 |
    xargs -0 -P 2 -n 2 "$clean" -d cleaned 2>xargs.err
status=$?
[ "$status" -eq 123 ] || fail "xargs exited with $status, not 123"
grep -q "Cannot open file site/b/broken.htm" xargs.err || fail "no error for the folder from xargs"
for name in one two "with space"; do
    cmp -s "expected/$name.htm" "cleaned/$name.htm" || fail "xargs: cleaned/$name.htm differs"
done

exit $((failures > 0))
