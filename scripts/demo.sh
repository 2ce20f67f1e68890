#!/usr/bin/env bash
# The main job on a built-in default: installs what it needs, builds the
# renderer, synthesises a few seconds of drum hits and renders them with
# "Serial Shaper", "Parallel Shaper" and an attack boost into demo-out/
# (WAV files plus demo.png with the waveforms and the gain over time).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF \
  > build-release.configure.log 2>&1 || { cat build-release.configure.log; exit 1; }
# Only what the demo needs, so the plug-in modules need not be built first.
cmake --build build/release --target ruvo-render --parallel "$(nproc)"
build/release/tools/ruvo-render/ruvo-render --demo demo-out
echo "Render your own files with: build/release/tools/ruvo-render/ruvo-render --help"
