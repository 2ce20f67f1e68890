#!/usr/bin/env bash
# bench/render/batch.sh [RENDERER] [FILES]: times a batch of one-minute files
# (44.1 kHz, 16-bit mono noise hits, made by sox) through ruvo-render at
# --jobs 1 and at --jobs $(nproc), and checks both give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
render=${1:-build/release/tools/ruvo-render/ruvo-render}
count=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/in"
for ((i = 0; i < count; i++)); do
  sox -n -r 44100 -b 16 -c 1 "$work/in/take$i.wav" synth 60 pinknoise vol 0.3 tremolo 2 90 >/dev/null 2>&1
done

run() {
  local jobs=$1 out=$2 start end
  start=$(date +%s.%N)
  "$render" --quiet --jobs "$jobs" -o "$out" "$work"/in/*.wav
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
one=$(run 1 "$work/one")
all=$(run "$(nproc)" "$work/all")
diff -r "$work/one" "$work/all" >/dev/null || { echo "the two batches differ" >&2; exit 1; }
printf '%d one-minute files: --jobs 1 %.2f s, --jobs %d %.2f s, speed-up %.1fx\n' \
  "$count" "$one" "$(nproc)" "$all" "$(echo "$one / $all" | bc -l)"
