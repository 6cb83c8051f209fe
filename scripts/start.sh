#!/bin/sh
# Installs what is missing, builds and installs the programs, and starts the window.
set -eu
here=$(pwd)
cd "$(dirname "$0")/.."
top=$(pwd)
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
cmake --install build
# The program keeps its header list in the folder it is started from: the caller's, not ours.
if [ -x build/ui/vendrik ]; then
    cd "$here"
    exec "$top/build/ui/vendrik" "$@"
fi
echo "Built and installed; the window program is not part of this build." >&2
