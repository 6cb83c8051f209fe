#!/bin/sh
# Runs a Windows program under Wine, for CTest (the emulator of the Windows build):
#     wine-run.sh PROGRAM.exe [ARGUMENT...]
# The Wine prefix (Wine's "C:" drive and registry) is the build's own: wine-prefix in the build
# folder that holds PROGRAM (the nearest folder above it with a CMakeCache.txt), or
# $VENDRIK_WINEPREFIX when set. It is created on first use, once, however many tests start at
# the same time. DLLs are found in the folders of $WINEPATH, as Wine does.
set -eu

if [ $# -eq 0 ]; then
    echo "usage: wine-run.sh PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64 # Debian's wine64 without the wine package
if [ ! -x "$wine" ]; then
    echo "wine-run.sh: wine64 is not installed (scripts/install-deps.sh installs it)" >&2
    exit 127
fi

prefix=${VENDRIK_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    [ -f "$dir/CMakeCache.txt" ] || dir=$(cd "$(dirname "$1")" && pwd)
    prefix=$dir/wine-prefix
fi

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and offering to fetch them would stall the start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine hands the program no QT_* variable of the Unix side, but a WINEQT_* one arrives without its
# WINE: the Qt settings of a test (QT_QPA_PLATFORM=offscreen...) are passed on that way.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$name=\"\$$name\""
done
# Qt Test and qWarning write to the debugger where a program has no console: to standard error.
export WINEQT_FORCE_STDERR_LOGGING=1
# The offscreen platform finds fonts in a folder of font files alone, which Windows has not.
if [ "${QT_QPA_PLATFORM:-}" = offscreen ] && [ -z "${QT_QPA_FONTDIR:-}" ]; then
    export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
fi
# A program of the window needs an X display for Qt's windows platform: VENDRIK_WINE_DISPLAY=1
# keeps the caller's (an Xvfb of the test's own). Console programs and the offscreen platform
# need none.
if [ "${VENDRIK_WINE_DISPLAY:-}" != 1 ]; then
    unset DISPLAY WAYLAND_DISPLAY
fi

wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# Creating a prefix takes many seconds; tests started in parallel wait for the first to finish.
# A prefix is whole once its system folder holds Windows' own DLLs: under load, wineboot has
# been seen to leave one with its registry and an empty system folder, in which no program
# starts ("could not load kernel32.dll"). Such a prefix is made again, from nothing.
whole() {
    [ -f "$prefix/system.reg" ] && [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ]
}
if [ ! -f "$prefix/.vendrik-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.vendrik-ready" ]; then
            for attempt in 1 2 3; do
                "$wine" wineboot --init >/dev/null 2>&1 || true
                "$wineserver" --wait || true
                whole && break
                echo "wine-run.sh: $prefix was left half made (attempt $attempt); again" >&2
                "$wineserver" -k >/dev/null 2>&1 || true
                rm -rf "$prefix"
            done
            whole || { echo "wine-run.sh: cannot create $prefix" >&2; exit 1; }
            touch "$prefix/.vendrik-ready"
        fi
    ) 9>"$prefix.lock"
fi

# Wine's server and its system processes take seconds to start and normally quit with the last
# program: kept for 30 s after it, they serve a whole test run. When one already runs for this
# prefix, this start does nothing.
"$wineserver" --persistent=30 >/dev/null 2>&1 || true

exec "$wine" "$@"
