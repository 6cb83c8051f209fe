#!/bin/bash
# The bash completions of vendrik-clean and of the window, vendrik, run as bash runs them on a
# Tab: what they offer after each option, for the inputs and after "--", in a folder of known
# files.
# Usage: completion.sh BIN_DIR COMPLETIONS_DIR WITH_UI(0|1)
set -u
bin=$(cd "$1" && pwd) completions=$2 withUi=$3
# shellcheck disable=SC1091
. /usr/share/bash-completion/bash_completion 2>/dev/null || { echo "bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
. "$completions/vendrik-clean"
if [[ $withUi == 1 ]]; then
    # shellcheck disable=SC1090
    . "$completions/vendrik"
fi
PATH=$bin:$PATH

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir sub
touch page.htm Book.HTML notes.txt sub/inner.html sub/inner.txt

failures=0
# expect LINE WORDS... gives EXPECTED...: completes at the end of LINE, whose words bash split as
# WORDS (the first one the program, the last one being completed), and checks the sorted offers
# against EXPECTED.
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
    # The function the completion file gives the program: _vendrik_clean for vendrik-clean.
    local function=_${words[0]//-/_}
    "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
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
# "-" is standard input, and standard output after -o.
expect "vendrik-clean -o -" vendrik-clean -o - gives -
expect "vendrik-clean --headers -" vendrik-clean --headers - gives -
expect "vendrik-clean -o - -" vendrik-clean -o - - gives - --check-text --headers --help --jobs --keep-line-ends --no-check-text --recommended --repeat --report --same-text --version -d -j -o

if [[ $withUi == 1 ]]; then
    expect "vendrik " vendrik "" gives Book.HTML page.htm sub
    expect "vendrik B" vendrik B gives Book.HTML
    expect "vendrik -" vendrik - gives --help --version
    expect "vendrik --v" vendrik --v gives --version
    expect "vendrik page.htm " vendrik page.htm "" gives Book.HTML page.htm sub
    expect "vendrik sub/" vendrik sub/ gives sub/inner.html
    expect "vendrik -- -" vendrik -- - gives
    expect "vendrik -- " vendrik -- "" gives Book.HTML page.htm sub
    expect "vendrik -h " vendrik -h "" gives
    expect "vendrik --version " vendrik --version "" gives
    # Qt's own options: a style sheet is a file, a plugin path a folder, a platform a name.
    expect "vendrik -stylesheet n" vendrik -stylesheet n gives notes.txt
    expect "vendrik -platformpluginpath " vendrik -platformpluginpath "" gives sub
    expect "vendrik -platform " vendrik -platform "" gives
    expect "vendrik -platform xcb " vendrik -platform xcb "" gives Book.HTML page.htm sub
fi
exit $((failures > 0))
