#!/bin/bash
# The stereo product's cost against the mono one and against stereo peers,
# in one run on one machine: lv2bench (lilv-utils) times our two LV2 bundles
# and the stereo transient designer and compressor of Debian's calf-plugins
# (those installed), each at three block sizes, best of three; then the
# effect benchmark's stereo/mono ratio, block for block in one loop.
#
# usage: bench/lv2/stereo_peers.sh BUILD_DIR [FRAMES]
set -euo pipefail
build=$(realpath "$1")
frames=${2:-4000000}
command -v lv2bench > /dev/null || { echo "lv2bench missing (Debian package lilv-utils)"; exit 1; }

path=$(mktemp -d /tmp/ruvo-stereo-peers.XXXXXX)
trap 'rm -rf "$path"' EXIT
ln -s "$build/RuvoTransientShaper.lv2" "$build/RuvoTransientShaperStereo.lv2" "$path/"
for bundle in /usr/lib/lv2/*.lv2; do ln -s "$bundle" "$path/" 2> /dev/null || true; done
export LV2_PATH=$path

plugins=(https://harlwick.example/plugins/RuvoTransientShaper https://harlwick.example/plugins/RuvoTransientShaperStereo)
for peer in http://calf.sourceforge.net/plugins/TransientDesigner http://calf.sourceforge.net/plugins/Compressor; do
  lv2ls | grep -qx "$peer" && plugins+=("$peer")
done

# Seconds for FRAMES frames, the best of three runs.
best_time() {
  local best=""
  for _ in 1 2 3; do
    local t
    t=$(lv2bench -b "$1" -n "$frames" -f "$2" 2> /dev/null | awk '!/^#/ {print $3}')
    [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}' && best=$t
  done
  echo "$best"
}

printf "%-6s %-58s %10s %10s\n" block plugin "ns/frame" "x stereo"
for block in 64 512 4096; do
  stereo=""
  for plugin in "${plugins[@]}"; do
    t=$(best_time "$block" "$plugin")
    ns=$(awk -v t="$t" -v n="$frames" 'BEGIN {printf "%.2f", t / n * 1e9}')
    [[ $plugin == *RuvoTransientShaperStereo ]] && stereo=$ns
    ratio=$([ -n "$stereo" ] && awk -v a="$ns" -v b="$stereo" 'BEGIN {printf "%.2f", a / b}' || echo "-")
    printf "%-6s %-58s %10s %10s\n" "$block" "$plugin" "$ns" "$ratio"
  done
done

bench=$build/bench/effect/effect_bench
if [ -x "$bench" ]; then
  echo
  "$bench" --benchmark_filter=BM_StereoOverMono --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_color=false \
    2> /dev/null | grep -E "median|Benchmark"
fi
