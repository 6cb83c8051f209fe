#!/bin/sh
# Without any display the window program still answers its command line: an unknown option is
# refused on standard error with status 2, also beside Qt's own options, and the answers speak
# the user's language.
# Usage: early-answers.sh VENDRIK [RUNNER]
# RUNNER runs a program of another system (Wine, for the Windows build), whose line ends are
# CR LF; the texts are the same.
set -u
program=$1
runner=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }

# Runs the program with no display and the language settings given, into $work/out and
# $work/err; sets $code.
run() {
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG \
        DISPLAY= "$@" >"$work/out.raw" 2>"$work/err.raw"
    code=$?
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
}
expect() { # STATUS STDOUT STDERR (exactly), for the last run, named $1
    name=$1 wanted=$2 out=$3 err=$4
    [ "$code" = "$wanted" ] || fail "$name: status $code, not $wanted"
    [ "$(cat "$work/out")" = "$out" ] || fail "$name: standard output: $(cat "$work/out")"
    [ "$(cat "$work/err")" = "$err" ] || fail "$name: standard error: $(cat "$work/err")"
}

refusal="vendrik: unknown option '--bogus'
Try 'vendrik --help'."
run LANG=C.UTF-8 $runner "$program" --bogus
expect "--bogus" 2 "" "$refusal"
run LANG=C.UTF-8 $runner "$program" -platform offscreen -style fusion -reverse report.htm --bogus
expect "--bogus beside Qt's options" 2 "" "$refusal"

run LANG=ru_RU.UTF-8 $runner "$program" --bogus
expect "--bogus in Russian" 2 "" "vendrik: неизвестный параметр «--bogus»
Попробуйте «vendrik --help»."
# Windows has no LANGUAGE: its display language is the locale's, which Wine takes from LANG.
russian=LANGUAGE=ru
[ -z "$runner" ] || russian=LANG=ru_RU.UTF-8
run "$russian" $runner "$program" --help
[ "$code" = 0 ] || fail "--help in Russian: status $code"
[ "$(head -n 1 "$work/out")" = "Использование: vendrik [ФАЙЛ]..." ] ||
    fail "--help in Russian: $(head -n 1 "$work/out")"
exit $status
