#!/bin/sh
# Builds the Debian package with cpack and has lintian check it as the archive would: any error
# or warning fails, informational tags are only shown.
# Usage: lintian.sh CPACK CPACK_CONFIG OUT_DIR VERSION
set -eu
cpack=$1 config=$2 out=$3 version=$4
for tool in lintian dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$config" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$out/vendrik_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb; cpack made: $(ls "$out")"; exit 1; }
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb"
