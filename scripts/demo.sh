#!/usr/bin/env bash
# The main job on a built-in default: installs what it needs, builds the
# renderer, synthesises a few seconds of drum hits and renders them with
# "Serial Shaper", "Parallel Shaper" and an attack boost into demo-out/
# (WAV files plus demo.png with the waveforms and the gain over time).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A build folder of its own: the test command and the README's hand build
# use build/release with the tests and benchmarks on.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF \
  > build-demo.configure.log 2>&1 || { cat build-demo.configure.log; exit 1; }
# Only what the demo needs, so the plug-in modules need not be built first.
cmake --build build/demo --target ruvo-render --parallel "$(nproc)"
build/demo/tools/ruvo-render/ruvo-render --demo demo-out
echo "Render your own files with: build/demo/tools/ruvo-render/ruvo-render --help"
