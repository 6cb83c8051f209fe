#!/bin/sh
# The installed menu entry, icon and metainfo, as a desktop and a software centre read them:
# both validators pass, the entry starts an installed program with the files it is handed, and
# its icon is there at every hicolor size.
# Usage: desktop-entry.sh STAGE
set -eu
stage=$1
id=org.vendrik.Vendrik
entry=$stage/usr/share/applications/$id.desktop
metainfo=$stage/usr/share/metainfo/$id.metainfo.xml
for tool in desktop-file-validate appstreamcli; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
status=0
fail() { echo "$*"; status=1; }

# desktop-file-validate reports problems but fails only on errors: any report fails here.
report=$(desktop-file-validate "$entry" 2>&1) || true
[ -z "$report" ] || fail "$report"
appstreamcli validate --no-net "$metainfo" >/dev/null 2>&1 ||
    fail "$(appstreamcli validate --no-net --explain "$metainfo" 2>&1)"
appstreamcli validate-tree --no-net "$stage/usr" >/dev/null 2>&1 ||
    fail "$(appstreamcli validate-tree --no-net --explain "$stage/usr" 2>&1)"

field() { sed -n "s/^$1=//p" "$entry"; }
exec=$(field Exec)
program=${exec%% *}
[ -x "$stage/usr/bin/$program" ] || fail "Exec=$exec: no program $program is installed"
case " $exec " in *" %f "* | *" %F "* | *" %u "* | *" %U "*) ;; *) fail "Exec=$exec takes no file" ;; esac
grep -q '^MimeType=.*text/html;' "$entry" || fail "the entry does not open text/html"
[ "$(field Icon)" = $id ] || fail "Icon=$(field Icon), not $id"
for size in 16 22 24 32 48 64 128 256; do
    png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    if [ ! -f "$png" ]; then
        fail "no icon $png"
    elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
        fail "$png: $(file -b "$png")"
    fi
done
[ -f "$stage/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
exit $status
