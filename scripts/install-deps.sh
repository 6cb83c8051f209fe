#!/bin/sh
# Installs every Debian package the build, the tests, the benchmarks and the Debian package
# need.
# Safe to run again: apt-get skips what is already installed.
set -eu
# g++-mingw-w64-x86-64-posix and wine64: the Windows build and its tests under Wine.
# lintian: checks the Debian package as the archive would.
# qt6-translations-l10n: Qt's own texts (the standard buttons, the file dialog) in Russian.
# parallel: GNU parallel, for the test of docs/many-files.md's way of cleaning files on many
# machines.
# libacl1-dev: a replaced file keeps its access control list; acl and attr set them in tests.
# bindfs and fuse3: the test that a FUSE mirror of the input is never written.
# nsis: the Windows installer (cpack -G NSIS); icoutils: the Windows program's icon file.
packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev libgtest-dev \
    fonts-dejavu-core fonts-dejavu-extra clang xvfb xauth time perl chromium \
    qt6-tools-dev qt6-l10n-tools librsvg2-bin gzip groff-base file bash-completion \
    desktop-file-utils appstream dpkg-dev lintian qt6-translations-l10n \
    g++-mingw-w64-x86-64-posix wine64 parallel libacl1-dev acl attr bindfs fuse3 \
    nsis icoutils"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
fi
