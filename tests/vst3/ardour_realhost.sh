#!/bin/bash
# Ardour 7 as the host: its scanner lists the bundle as one effect, a headless
# session shows the twelve effect parameters, and a render through the
# plug-in with parameters set equals our own renderer's output.
#
# usage: ardour_realhost.sh BUNDLE RUVO_RENDER ARDOUR_TOOLS_DIR
set -euo pipefail
bundle=$(realpath "$1")
renderer=$(realpath "$2")
tools=$(realpath "$3")
name=RuvoTransientShaper
# Both exact in normalised form: (-45 + 60) / 40 = 0.375 and (0.25 + 0.5) / 1 = 0.75.
# Color rebuilds the gain table: the bounce must not depend on when that ends.
settings=("Threshold=-45" "Color=0.25")

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-lua > /dev/null || fail "ardour7-lua missing (Debian package ardour)"
command -v sox > /dev/null || fail "sox missing"

work=$(mktemp -d /tmp/ruvo-vst3-ardour.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Ardour's cache, config and search path stay inside the work folder.
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$work/plugins"
cp -r "$bundle" "$work/plugins/"
plugin=$work/plugins/$(basename "$bundle")
export VST3_PATH=$work/plugins

echo "== scan"
bash "$tools/scan.sh" "$plugin" > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; fail "scanner wrote no cache"; }
cache=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)
cat "$cache"; echo
[ "$(grep -o '<VST3Info ' "$cache" | wc -l)" = 1 ] || fail "expected one class in $cache"
grep -q "name=\"$name\"" "$cache" || fail "class name"
grep -q 'category="Fx|Dynamics' "$cache" || fail "category"
grep -q 'vendor="Harlwick"' "$cache" || fail "vendor"
grep -q 'n_inputs="1"' "$cache" && grep -q 'n_outputs="1"' "$cache" || fail "mono in and out"

echo "== parameters"
stdbuf -oL timeout 300 ardour7-lua "$tools/list_params.lua" VST3 "$name" "$work/list" > "$work/params.log" 2>&1 ||
  { cat "$work/params.log"; fail "list_params.lua"; }
grep -E "^PLUGIN|^  param" "$work/params.log"
# Ardour lists the host Bypass switch beside them; Preset stays hidden.
[ "$(grep '^  param ' "$work/params.log" | grep -vc "'Bypass'")" = 12 ] || fail "expected 12 effect parameters"
grep -q "'Bypass'.*toggle" "$work/params.log" || fail "Bypass as a toggle"
grep -q "'Preset'" "$work/params.log" && fail "Preset is a program change, not a control"
for p in Power Attack "Attack Ratio" Release "Release Ratio" Threshold Slope Softness Color Quality \
         "Makeup Gain" "Dry/Wet"; do
  grep -q "'$p'" "$work/params.log" || fail "parameter $p missing"
done

echo "== render"
# Two seconds of plucked notes: sharp onsets and decays to shape.
sox -n -r 48000 -c 1 -b 32 -e floating-point "$work/in.wav" synth 0.25 pluck 110 gain -4 repeat 7
PROBE_RELOAD_TOL=0 bash "$tools/run_render.sh" "$work/ardour" "$work/in.wav" VST3 "$name" "${settings[@]}" \
  > "$work/render.log" 2>&1 || { cat "$work/render.log"; fail "render in Ardour"; }
grep -E "^(PLUGIN|SET|EXPORTED|CHECK)|agree|differ" "$work/render.log" || true
"$renderer" --quiet --float --set "${settings[0]}" --set "${settings[1]}" "$work/in.wav" "$work/ours.wav"
python3 "$tools/wavcmp.py" "$work/ardour/render.wav" "$work/ours.wav" 0 ||
  fail "Ardour's render differs from ruvo-render's"
python3 "$tools/wavcmp.py" "$work/in.wav" "$work/ours.wav" 0 > /dev/null && fail "the setting changed nothing"
echo "OK"
