#!/bin/sh
# Builds Qt for 64-bit Windows from Debian's own qt6-base source package, of the same version as
# the host's Qt (whose moc, rcc, uic and lrelease the cross-build uses), with Debian's mingw-w64,
# and installs it into a cache folder outside the checkout. Prints that folder on standard output.
#     build-qt-windows.sh            build it when the cache has none, then print its folder
#     build-qt-windows.sh --print    only print the folder it is (or would be) in
#
# The cache is $VENDRIK_CACHE_DIR, or $XDG_CACHE_HOME/vendrik, or ~/.cache/vendrik; the folder's
# name holds Qt's version and a digest of its version and options, so that a change of either
# builds a new one. A folder is complete once it holds the mark written after the install
# as its last step; one without the mark (a build stopped half-way) is built again, from nothing.
#
# Only what the window needs is built: Core, Gui, Widgets, Network (the single-instance pipe) and
# Test; the windows, offscreen and minimal platforms, and the windowsvista style.
set -eu

hostVersion=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$hostVersion" ]; then
    echo "build-qt-windows.sh: qt6-base-dev is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
upstream=${hostVersion%%+*}
# How Qt is built; the cache folder's name holds a digest of it.
# QT_HOST_PATH: the host's Qt, whose tools run during the build. Shared libraries: the window and
# its Qt share one C++ run-time, libstdc++-6.dll, installed beside them (see docs/windows.md).
# No wintab in the source: no tablet events. Direct2D stays on (without it the windows platform
# does not link in this version); its 1.1 interface needs headers mingw-w64 lacks. No TLS (the
# network module serves the single-instance pipe alone), SQL, printing, D-Bus or XML.
qtOptions="-DCMAKE_BUILD_TYPE=Release
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix
    -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
    -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_openssl=OFF -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF"
digest=$(printf '%s %s' "$hostVersion" "$qtOptions" | sha256sum | cut -c1-12)
cache=${VENDRIK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vendrik}
prefix=$cache/qt-$upstream-mingw-w64-$digest
mark=$prefix/.vendrik-complete

if [ "${1:-}" = --print ]; then
    echo "$prefix"
    exit 0
fi
if [ -f "$mark" ]; then
    echo "$prefix"
    exit 0
fi

# From here on everything goes to standard error: standard output is the folder's name alone.
exec 3>&1 1>&2
mkdir -p "$cache"
# Two builds at once (two checkouts) would tread on each other: the second waits for the first,
# and then finds its work done. Under the lock, a work folder left by a build that was killed is
# nobody's.
exec 9>"$cache/.build.lock"
flock 9
if [ -f "$mark" ]; then
    echo "$prefix" >&3
    exit 0
fi
rm -rf "$cache"/qt-build.*

work=$(mktemp -d "$cache/qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
echo "Building Qt $upstream for Windows into $prefix (once; several minutes)"

# apt-get source needs source entries, which a machine set up for binary packages lacks: a private
# apt configuration in the work folder holds a deb-src twin of each of the machine's own entries,
# with its own package lists, so that the machine's apt setup is left as it was.
apt=$work/apt
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done >"$apt/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$apt/sources.list.d/$(basename "$sources")"
done
aptOptions="-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/sources.list.d
    -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o Dir::Cache::pkgcache=
    -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get $aptOptions update -qq || echo "build-qt-windows.sh: some source lists could not be had; going on" >&2
(
    cd "$work"
    # shellcheck disable=SC2086
    apt-get $aptOptions source -qq "qt6-base=$hostVersion"
)
source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$source" ] || { echo "build-qt-windows.sh: apt-get source left no source folder" >&2; exit 1; }

rm -rf "$prefix"
# shellcheck disable=SC2086 # the options are words
cmake -S "$source" -B "$work/build" -G Ninja -Wno-dev -DCMAKE_INSTALL_PREFIX="$prefix" $qtOptions
cmake --build "$work/build" -j"$(nproc)"
cmake --install "$work/build" --strip
touch "$mark"
echo "$prefix" >&3
