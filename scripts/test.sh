#!/bin/sh
# Installs what is missing, builds everything with its tests, and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIK_BUILD_TESTS=ON
cmake --build build-tests -j"$(nproc)"
ctest --test-dir build-tests --output-on-failure -j"$(nproc)"

# The engine's tests once more on the plain twins of the vector kernels (engine/base/Kernels.h),
# which must give the same results: one process, a few seconds. Each run says which kernels it
# used, the run above by the test of the table alone.
build-tests/engine/tests/engine_tests --gtest_filter='KernelTable.*' --gtest_brief=1
VENDRIK_PLAIN_KERNELS=1 build-tests/engine/tests/engine_tests --gtest_brief=1

# The engine's tests once more under the thread sanitizer, which sees the reading and writing
# threads touch what the cleaning thread holds without the worker's lock between them. A build
# of its own (everything in it is instrumented), of the engine, its tests and vendrik-clean
# alone; the test program runs as one process, as a test per process would start the sanitizer
# a thousand times. A race found fails it (exit status 66) once every test has run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIK_BUILD_TESTS=ON \
    -DVENDRIK_BUILD_UI=OFF -DVENDRIK_TSAN=ON
cmake --build build-tsan --target engine_tests vendrik-clean -j"$(nproc)"
export TSAN_OPTIONS="second_deadlock_stack=1"
build-tsan/engine/tests/engine_tests --gtest_brief=1
# vendrik-clean -j: several cleanings on threads at once, each with its reader and writer, over
# the file layer's shared state. Inputs of several chunks, so that reading ahead and writing
# happen on the workers; once read ahead, once through the block entries and --repeat.
tsanFiles=$(mktemp -d)
trap 'rm -rf "$tsanFiles"' EXIT
mkdir "$tsanFiles/out"
printf 'class=\nstyle=\n<span\n</span\n<o:p\n</o:p\n' >"$tsanFiles/headers"
for i in 1 2 3 4 5 6; do
    yes "<p class=MsoNormal style='margin:0'><span lang=EN-US>Line $i of a page</span><o:p></o:p></p>" |
        head -n 30000 | sed 's/$/\r/' >"$tsanFiles/in$i.htm"
done
for options in "--headers $tsanFiles/headers --keep-line-ends" "--recommended --repeat --report"; do
    # shellcheck disable=SC2086
    build-tsan/cli/vendrik-clean $options -j 3 -d "$tsanFiles/out" "$tsanFiles"/in*.htm >/dev/null
done
unset TSAN_OPTIONS

# The Windows build: the engine, the header list, vendrik-clean.exe and the window, vendrik.exe,
# with their tests, run under Wine, and the same bytes as the build above on every sample. Its Qt
# is built from Debian's source once, into a cache outside the checkout (minutes the first time,
# nothing after).
qtWindows=$(./scripts/build-qt-windows.sh)
cmake --preset windows -DVENDRIK_QT_WINDOWS="$qtWindows" \
    -DVENDRIK_NATIVE_CLEAN="$(pwd)/build-tests/cli/vendrik-clean"
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows -j"$(nproc)"
