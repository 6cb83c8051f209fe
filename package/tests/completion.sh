#!/bin/bash
# The bash completion of vendrik-clean, run as bash runs it on a Tab: what it offers after each
# option, for the inputs and after "--", in a folder of known files.
# Usage: completion.sh BIN_DIR COMPLETION
set -u
bin=$(cd "$1" && pwd) completion=$2
# shellcheck disable=SC1091
. /usr/share/bash-completion/bash_completion 2>/dev/null || { echo "bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
. "$completion"
PATH=$bin:$PATH

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir sub
touch page.htm Book.HTML notes.txt

failures=0
# expect LINE WORDS... gives EXPECTED...: completes at the end of LINE, whose words bash split as
# WORDS (the last one being completed), and checks the sorted offers against EXPECTED.
expect()
{
    local line=$1
    shift
    local -a words=()
    while [[ $1 != gives ]]; do
        words+=("$1")
        shift
    done
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _vendrik_clean vendrik-clean "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [[ $# -eq 0 ]] && want=""
    [[ ${#COMPREPLY[@]} -eq 0 ]] && got=""
    if [[ $got != "$want" ]]; then
        echo "'$line': offered [$got], expected [$want]"
        failures=$((failures + 1))
    fi
}

expect "vendrik-clean " vendrik-clean "" gives Book.HTML page.htm sub
expect "vendrik-clean p" vendrik-clean p gives page.htm
expect "vendrik-clean --he" vendrik-clean --he gives --headers --help
expect "vendrik-clean --headers " vendrik-clean --headers "" gives Book.HTML notes.txt page.htm sub
expect "vendrik-clean --headers=n" vendrik-clean --headers = n gives notes.txt
expect "vendrik-clean -o n" vendrik-clean -o n gives notes.txt
expect "vendrik-clean -d " vendrik-clean -d "" gives sub
expect "vendrik-clean -d sub " vendrik-clean -d sub "" gives Book.HTML page.htm sub
expect "vendrik-clean -- -" vendrik-clean -- - gives
expect "vendrik-clean -- " vendrik-clean -- "" gives Book.HTML page.htm sub
expect "vendrik-clean --help " vendrik-clean --help "" gives
exit $((failures > 0))
