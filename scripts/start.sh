#!/bin/sh
# Installs what is missing, builds and installs the programs, and starts the window.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
cmake --install build
if [ -x build/ui/vendrik ]; then
    exec build/ui/vendrik "$@"
fi
echo "Built and installed; the window program is not part of this build." >&2
