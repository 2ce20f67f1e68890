#!/usr/bin/env bash
# The whole test suite: installs what it needs, then builds and runs ctest in
# these configurations:
#   release  every test
#   asan     every test except those driving real hosts (label "realhost"),
#            under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the concurrency tests (label "concurrency") under ThreadSanitizer
#   fuzz     every fuzz target for a few seconds (tests/fuzz/run.sh)
#   wine     the Windows modules under Wine (label "wine")
# Each stage sets every option it relies on, so a build folder configured
# otherwise before (by hand, or by an older script) is set right again; a
# stage that finds none of the tests it means to run fails.
#
# RUVO_TEST_LIST=1 only configures the stages and lists their tests
# (ctest -N) without building or running them: the check of this script.
set -euo pipefail
cd "$(dirname "$0")/.."

list=${RUVO_TEST_LIST:-}
jobs=$(nproc)
status=0

bash scripts/deps.sh --test

# configure NAME [cmake args...]: configures build/NAME, and builds it unless listing.
configure() {
  if [[ -n $list ]]; then
    local name=$1
    shift
    cmake -S . -B "build/$name" -G Ninja "$@" > "build-$name.configure.log" 2>&1 ||
      { cat "build-$name.configure.log"; return 1; }
  else
    bash scripts/build.sh "$@"
  fi
}

# run_tests DIR [ctest args...]: runs (or lists) the tests the arguments select.
run_tests() {
  local dir=$1
  shift
  if [[ -n $list ]]; then
    ctest --test-dir "$dir" -N --no-tests=error "$@"
  else
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
  fi
}

# require_label DIR LABEL: fails unless the build has tests with the label.
require_label() {
  ctest --test-dir "$1" -N --no-tests=error -L "$2" > /dev/null ||
    { echo "build $1 has no tests labelled $2"; return 1; }
}

tests_on=(-DRUVO_BUILD_TESTS=ON)

configure release -DCMAKE_BUILD_TYPE=Release "${tests_on[@]}" -DRUVO_BUILD_BENCH=ON -DRUVO_WIN_BUILD_DIR= &&
  require_label build/release realhost && run_tests build/release || status=1

configure asan -DCMAKE_BUILD_TYPE=Debug "-DRUVO_SANITIZE=address,undefined" "${tests_on[@]}" -DRUVO_BUILD_BENCH=OFF &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build/asan -LE realhost || status=1

# The concurrency tests are found by running the built test programs, so a
# listing before the build shows only that the stage has tests.
configure tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_SANITIZE=thread "${tests_on[@]}" -DRUVO_BUILD_BENCH=OFF &&
  if [[ -n $list ]]; then run_tests build/tsan; else
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_tests build/tsan -L concurrency
  fi || status=1

# fuzz: the modules and fuzz targets built by clang with libFuzzer, ASan and
# UBSan into build/fuzz; every target runs 15 s from its committed corpus.
if [[ -z $list ]]; then
  bash tests/fuzz/run.sh 15 || status=1
fi

# windows: both modules cross-built for 64-bit Windows with MinGW-w64 into
# build/win, then the release build, pointed at it, cross-compiles the
# Windows test hosts and runs them under Wine (label "wine"; prefix in
# build/release/wineprefix, its wineserver stopped after every test).
if configure win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake &&
   configure release -DCMAKE_BUILD_TYPE=Release "${tests_on[@]}" -DRUVO_BUILD_BENCH=ON -DRUVO_WIN_BUILD_DIR="$PWD/build/win"; then
  # One at a time: the tests share the Wine prefix.
  require_label build/release wine && jobs=1 run_tests build/release -L wine || status=1
else
  status=1
fi

exit $status
