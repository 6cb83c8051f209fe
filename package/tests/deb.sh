#!/bin/sh
# Builds the Debian package with cpack and checks its name, its control fields (dependencies
# found by dpkg-shlibdeps, maintainer, description), its exact file list, and that the
# vendrik-clean it holds runs and tells its version.
# Usage: deb.sh CPACK CPACK_CONFIG OUT_DIR VERSION WITH_UI(0|1)
set -eu
cpack=$1 config=$2 out=$3 version=$4 withUi=$5
for tool in dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null || { echo "$tool is not installed (dpkg-dev)"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$config" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
arch=$(dpkg --print-architecture)
deb=$out/vendrik_${version}_$arch.deb
[ -f "$deb" ] || { echo "no $deb; cpack made: $(ls "$out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vendrik ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -q '^The Vendrik developers <[^ ]*@[^ ]*>$' || fail "Maintainer: $(field Maintainer)"
field Description | head -n 1 | grep -q 'HTML files saved by office programs' ||
    fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the description has no long part"
depends=$(field Depends)
dependsOn=$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
needed="libc6 libstdc++6"
[ "$withUi" = 1 ] && needed="$needed libqt6core6 libqt6gui6 libqt6network6 libqt6widgets6 qt6-qpa-plugins"
for package in $needed; do
    printf '%s\n' "$dependsOn" | grep -Fqx "$package" || fail "Depends lacks $package: $depends"
done

# Every regular file, by path; and no file outside /usr, none owned by anyone but root.
files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | sort)
expected="./usr/bin/vendrik-clean
./usr/share/bash-completion/completions/vendrik-clean
./usr/share/doc/vendrik/changelog.gz
./usr/share/doc/vendrik/copyright
./usr/share/man/man1/vendrik-clean.1.gz"
if [ "$withUi" = 1 ]; then
    expected="$expected
./usr/bin/vendrik
./usr/share/bash-completion/completions/vendrik
./usr/share/applications/org.vendrik.Vendrik.desktop
./usr/share/icons/hicolor/scalable/apps/org.vendrik.Vendrik.svg
./usr/share/man/man1/vendrik.1.gz
./usr/share/metainfo/org.vendrik.Vendrik.metainfo.xml"
    for size in 16 22 24 32 48 64 128 256; do
        expected="$expected
./usr/share/icons/hicolor/${size}x$size/apps/org.vendrik.Vendrik.png"
    done
fi
expected=$(printf '%s\n' "$expected" | sort)
[ "$files" = "$expected" ] ||
    fail "the package's files differ from the expected ones (< package, > expected):
$(printf '%s\n' "$files" >"$out/files"; printf '%s\n' "$expected" >"$out/expected"; diff "$out/files" "$out/expected" || true)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" || $6 !~ /^\.\/(usr\/.*)?$/ { print; bad = 1 } END { exit bad }' ||
    fail "entries outside /usr or not owned by root"

dpkg-deb -x "$deb" "$out/root"
[ "$("$out/root/usr/bin/vendrik-clean" --version)" = "vendrik-clean $version" ] ||
    fail "the packaged vendrik-clean --version says: $("$out/root/usr/bin/vendrik-clean" --version 2>&1)"

# Every program is built hardened (lintian shows a missing BIND_NOW or fortification only as
# information) and stripped of its symbols and of the compilers' version strings.
programs=$out/root/usr/bin/vendrik-clean
[ "$withUi" = 1 ] && programs="$programs $out/root/usr/bin/vendrik"
for program in $programs; do
    name=${program##*/}
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "$name is not position-independent"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
    readelf -d "$program" | grep -q 'FLAGS.*\(BIND_NOW\| NOW\)' || fail "$name is not bound at start"
    readelf --dyn-syms -W "$program" | grep -q '__stack_chk_fail' || fail "$name has no stack protector"
    readelf --dyn-syms -W "$program" | grep -q '__[a-z]*_chk@' || fail "$name calls no fortified function"
    if readelf -SW "$program" | grep -Eq ' \.(symtab|comment) '; then
        fail "$name is not stripped"
    fi
done
exit $status
