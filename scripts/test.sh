#!/usr/bin/env bash
# The whole test suite: installs what it needs, then builds and runs ctest in
# three configurations:
#   release  every test
#   asan     every test except those driving real hosts (label "realhost"),
#            under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the concurrency tests (label "concurrency") under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --test

jobs=$(nproc)
status=0

bash scripts/build.sh release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure -j "$jobs" || status=1

bash scripts/build.sh asan -DCMAKE_BUILD_TYPE=Debug "-DRUVO_SANITIZE=address,undefined" -DRUVO_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE realhost || status=1

bash scripts/build.sh tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_SANITIZE=thread -DRUVO_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency || status=1

# fuzz: the modules and fuzz targets built by clang with libFuzzer, ASan and
# UBSan into build/fuzz; every target runs 15 s from its committed corpus.
bash tests/fuzz/run.sh 15 || status=1

# windows: both modules cross-built for 64-bit Windows with MinGW-w64 into
# build/win, then the release build, pointed at it, cross-compiles the
# Windows test hosts and runs them under Wine (label "wine"; prefix in
# build/release/wineprefix, its wineserver stopped after every test).
if bash scripts/build.sh win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake &&
   bash scripts/build.sh release -DRUVO_WIN_BUILD_DIR="$PWD/build/win"; then
  ctest --test-dir build/release --output-on-failure -L wine || status=1
else
  status=1
fi

exit $status
