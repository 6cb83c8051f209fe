#!/bin/sh
# Runs a window program of the Windows build under Wine with Qt's own windows platform, on an X
# display of its own (xvfb-run -a), for tests that need a real window system:
#     VENDRIK_WINEPREFIX=PREFIX wine-x11-run.sh PROGRAM.exe [ARGUMENT...]
# Wine's desktop belongs to the display its server first met, so the test has a prefix of its own
# (VENDRIK_WINEPREFIX, required), and its Wine server ends with it rather than outlive the display.
set -eu
if [ $# -eq 0 ] || [ -z "${VENDRIK_WINEPREFIX:-}" ]; then
    echo "usage: VENDRIK_WINEPREFIX=PREFIX wine-x11-run.sh PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
export VENDRIK_WINE_DISPLAY=1
export QT_QPA_PLATFORM=windows

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" "$here/wine-run.sh" "$@" || status=$?
WINEPREFIX=$VENDRIK_WINEPREFIX "$wineserver" -k >/dev/null 2>&1 || true
exit $status
