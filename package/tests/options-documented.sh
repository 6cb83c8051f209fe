#!/bin/sh
# Every option that `vendrik-clean --help` lists is described in the manual page and offered by
# the bash completion: an option added to the program fails here until it is documented.
# Usage: options-documented.sh VENDRIK_CLEAN MAN_PAGE_GZ COMPLETION
set -eu
program=$1 page=$2 completion=$3
# The option names at the start of the help's option lines: "  --headers FILE  ..." gives
# --headers, "  -o OUTPUT ..." gives -o.
options=$("$program" --help | sed -n 's/^ \{1,\}\(-[-A-Za-z0-9]*\).*/\1/p' | sort -u)
[ -n "$options" ] || { echo "vendrik-clean --help lists no option"; exit 1; }
text=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -t -Tascii -P-cbou 2>/dev/null)
# The options as the completion offers them, from the same help text.
offered=$(bash -c '
    . /usr/share/bash-completion/bash_completion 2>/dev/null || exit 77
    . "$1"
    PATH=$(dirname "$2"):$PATH
    COMP_WORDS=(vendrik-clean -); COMP_CWORD=1; COMP_LINE="vendrik-clean -"; COMP_POINT=${#COMP_LINE}
    _vendrik_clean vendrik-clean - vendrik-clean
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$program") || {
    status=$?
    [ $status -eq 77 ] && echo "bash-completion is not installed"
    exit $status
}
status=0
for option in $options; do
    # In OPTIONS the option starts its entry's line.
    if ! printf '%s\n' "$text" | grep -Eq -- "^ +$option([ =,]|\$)"; then
        echo "$option is not described in the manual page $page"
        status=1
    fi
    if ! printf '%s\n' "$offered" | grep -Eq -- "^$option=?\$"; then
        echo "$option is not offered by the bash completion"
        status=1
    fi
done
exit $status
