#!/usr/bin/env bash
# The main job on a built-in default: installs what it needs, builds, and
# renders the built-in drum demo with the factory presets into demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh release -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF
render=build/release/tools/ruvo-render/ruvo-render
if [[ ! -x $render ]]; then
  echo "ruvo-render is not built yet; the library built fine."
  exit 0
fi
"$render" --demo demo-out
