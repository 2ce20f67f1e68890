#!/bin/bash
# Ardour 7 as the host: its scanner lists the bundle as one effect, a headless
# session shows the twelve effect parameters, a bounce through the plug-in
# with parameters set equals our own renderer's output, and the saved session
# restores the parameters and bounces the same again.
#
# usage: ardour_realhost.sh BUNDLE RUVO_RENDER
set -euo pipefail
bundle=$(realpath "$1")
renderer=$(realpath "$2")
scripts=$(cd "$(dirname "$0")/ardour" && pwd)
name=RuvoTransientShaper
scanner=/usr/lib/ardour7/ardour-vst3-scanner
# Both exact in normalised form: (-45 + 60) / 40 = 0.375 and (0.25 + 0.5) / 1 = 0.75.
# Color rebuilds the gain table: the bounce must not depend on when that ends.
settings=("Threshold=-45" "Color=0.25")

fail() { echo "FAIL: $*"; exit 1; }
for tool in ardour7-lua ardour7-new_session "$scanner" gdb; do
  command -v "$tool" > /dev/null || fail "$tool missing (Debian package ardour)"
done
command -v sox > /dev/null || fail "sox missing"

work=$(mktemp -d /tmp/ruvo-vst3-ardour.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Ardour's cache, config and search path stay inside the work folder.
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export ARDOUR_EXPORT_FORMATS_PATH=$scripts VST3_PATH=$work/plugins
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$work/plugins"
cp -r "$bundle" "$work/plugins/"
plugin=$work/plugins/$(basename "$bundle")
# Ardour uses a cache entry only when it is newer, in whole seconds, than the module.
find "$plugin" -exec touch -d "@$(($(date +%s) - 10))" {} +

# Line-buffered so the output survives a crash; bounded because hangs are possible.
lua() { stdbuf -oL timeout 300 ardour7-lua "$@"; }
# Runs that export: Ardour's own export crashes are told from ours there.
exporting_lua() { bash "$scripts/ardour_lua.sh" "$session" "$@"; }

echo "== scan"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$plugin" > "$work/scan.log" 2>&1 || true
cache=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2> /dev/null) || { cat "$work/scan.log"; fail "scanner wrote no cache"; }
cat "$cache"; echo
[ "$(grep -o '<VST3Info ' "$cache" | wc -l)" = 1 ] || fail "expected one class in $cache"
grep -q "name=\"$name\"" "$cache" || fail "class name"
grep -q 'category="Fx|Dynamics' "$cache" || fail "category"
grep -q 'vendor="Harlwick"' "$cache" || fail "vendor"
grep -q 'n_inputs="1"' "$cache" && grep -q 'n_outputs="1"' "$cache" || fail "mono in and out"

echo "== session"
# Two seconds of plucked notes: sharp onsets and decays to shape.
sox -n -r 48000 -c 1 -b 32 -e floating-point "$work/in.wav" synth 0.25 pluck 110 gain -4 repeat 7
session=$work/s
ardour7-new_session -m 1 -s 48000 "$session" s > "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "ardour7-new_session"; }
lua "$scripts/make_session.lua" "$session" s "$(soxi -s "$work/in.wav")" >> "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "make_session.lua"; }
cp "$work/in.wav" "$session/interchange/s/audiofiles/"

echo "== render"
exporting_lua "$scripts/render.lua" "$session" s "$work/render.wav" "$name" "${settings[@]}" > "$work/render.log" 2>&1 ||
  { cat "$work/render.log"; fail "render.lua"; }
grep -E "^(PARAM|SET|EXPORTED|HOST CRASH)" "$work/render.log"
# Ardour lists the host Bypass switch beside them; Preset stays hidden.
[ "$(grep '^PARAM ' "$work/render.log" | grep -vc "'Bypass'")" = 12 ] || fail "expected 12 effect parameters"
grep -q "^PARAM .*'Bypass'.* toggle$" "$work/render.log" || fail "Bypass as a toggle"
grep -q "'Preset'" "$work/render.log" && fail "Preset is a program change, not a control"
for p in Power Attack "Attack Ratio" Release "Release Ratio" Threshold Slope Softness Color Quality \
         "Makeup Gain" "Dry/Wet"; do
  grep -q "^PARAM [0-9]* '$p' " "$work/render.log" || fail "parameter $p missing"
done
"$renderer" --quiet --float --set "${settings[0]}" --set "${settings[1]}" "$work/in.wav" "$work/ours.wav"
python3 "$scripts/same_samples.py" "$work/render.wav" "$work/ours.wav" ||
  fail "Ardour's render differs from ruvo-render's"
python3 "$scripts/same_samples.py" "$work/in.wav" "$work/ours.wav" > /dev/null && fail "the setting changed nothing"

echo "== reload"
exporting_lua "$scripts/render.lua" "$session" s "$work/reload.wav" "$name" "${settings[@]}" > "$work/reload.log" 2>&1 ||
  { cat "$work/reload.log"; fail "render.lua on the saved session"; }
grep -E "^(RESTORED|EXPORTED|HOST CRASH)" "$work/reload.log"
python3 "$scripts/same_samples.py" "$work/reload.wav" "$work/render.wav" ||
  fail "the saved session renders differently"
echo "OK"
