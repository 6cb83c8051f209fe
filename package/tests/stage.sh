#!/bin/sh
# Installs the build tree BUILD into STAGE as the package would install it, below STAGE/usr.
# Usage: stage.sh CMAKE BUILD STAGE
set -eu
cmake=$1 build=$2 stage=$3
rm -rf "$stage"
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
