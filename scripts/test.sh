#!/bin/sh
# Installs what is missing, builds everything with its tests, and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIK_BUILD_TESTS=ON
cmake --build build-tests -j"$(nproc)"
ctest --test-dir build-tests --output-on-failure -j"$(nproc)"

# The Windows build: engine, header list and vendrik-clean.exe with their tests, run under Wine,
# and the same bytes as the build above on every sample.
cmake --preset windows -DVENDRIK_NATIVE_CLEAN="$(pwd)/build-tests/cli/vendrik-clean"
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows -j"$(nproc)"
