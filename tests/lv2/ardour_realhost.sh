#!/bin/bash
# Ardour 7 as the LV2 host: a headless session finds the bundle on LV2_PATH,
# puts the plug-in on a mono track with three parameters set and saves; a
# second run reopens it and bounces, equal to ruvo-render --float byte for
# byte; a third saves the reopened session again and a fourth bounces that,
# with the same bytes. A fresh copy of the session then loads a factory
# preset through the host's preset interface and bounces like ruvo-render
# --preset. Exports run apart from the runs that save and close, through the
# VST tests' runner, which tells Ardour's own export crashes from ours.
#
# usage: ardour_realhost.sh BUNDLE RUVO_RENDER
set -euo pipefail
bundle=$(realpath "$1")
renderer=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/ardour
vst3_scripts=$(cd "$here/../vst3/ardour" && pwd)  # session maker, export preset, sample comparison
uri=https://harlwick.example/plugins/RuvoTransientShaper
# Exact in float, so the ports carry the plain values unchanged; Color and
# Slope rebuild the gain table.
settings=("Threshold=-45" "Color=0.25" "Slope=4")

fail() { echo "FAIL: $*"; exit 1; }
source "$scripts/common.sh"
ardour_work ruvo-lv2-ardour
# LV2_PATH holds our bundle and the LV2 extension bundles only.
export ARDOUR_EXPORT_FORMATS_PATH=$vst3_scripts LV2_PATH=$work/lv2
mkdir -p "$LV2_PATH"
cp -r "$bundle" "$LV2_PATH/"
for ext in core units presets ui state urid options atom buf-size; do ln -s "/usr/lib/lv2/$ext.lv2" "$LV2_PATH/"; done

# Line-buffered so the output survives a crash; bounded because hangs are possible.
lua() { stdbuf -oL timeout 300 ardour7-lua "$@"; }
# Runs that export: Ardour's own export crashes are told from ours there.
exporting_lua() { bash "$vst3_scripts/ardour_lua.sh" "$session" "$@"; }

echo "== session"
"$renderer" --demo "$work/demo" > /dev/null
sox "$work/demo/demo-input.wav" -r 48000 -e floating-point -b 32 "$work/in.wav" 2> /dev/null
session=$work/s
ardour7-new_session -m 1 -s 48000 "$session" s > "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "ardour7-new_session"; }
lua "$vst3_scripts/make_session.lua" "$session" s "$(soxi -s "$work/in.wav")" >> "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "make_session.lua"; }
cp "$work/in.wav" "$session/interchange/s/audiofiles/"
cp -a "$session" "$work/empty"

echo "== insert and save"
lua "$scripts/insert.lua" "$session" s "$uri" "${settings[@]}" > "$work/insert.log" 2>&1 ||
  { cat "$work/insert.log"; fail "insert.lua"; }
grep -E "^(PARAM|INSTANCES|SET|SAVED)" "$work/insert.log"
grep -q "^INSTANCES 1$" "$work/insert.log" || fail "one instance on the mono track"
i=0
for p in Power Attack "Attack Ratio" Release "Release Ratio" Threshold Slope Softness Color Quality \
         "Makeup Gain" "Dry/Wet"; do
  grep -q "^PARAM $i '$p' " "$work/insert.log" || fail "parameter $i is not $p"
  i=$((i + 1))
done
grep -q "^SAVED" "$work/insert.log" || fail "not saved"
grep -q "RuvoTransientShaper#state" "$session"/plugins/*/*/state.ttl 2> /dev/null || fail "Ardour saved no state of ours"


echo "== reopen and bounce"
bounce "$work/render.wav" "${settings[@]}"
"$renderer" --quiet --float --set "${settings[0]}" --set "${settings[1]}" --set "${settings[2]}" \
  "$work/in.wav" "$work/ours.wav"
python3 "$vst3_scripts/same_samples.py" "$work/render.wav" "$work/ours.wav" ||
  fail "Ardour's bounce differs from ruvo-render's"
python3 "$vst3_scripts/same_samples.py" "$work/in.wav" "$work/ours.wav" > /dev/null && fail "the settings changed nothing"

echo "== save the reopened session, reopen and bounce"
lua "$scripts/export.lua" "$session" s "$work/unused.wav" "${settings[@]}" SAVE > "$work/resave.log" 2>&1 ||
  { cat "$work/resave.log"; fail "export.lua SAVE"; }
grep -q "^SAVED" "$work/resave.log" || fail "not saved again"
bounce "$work/reload.wav" "${settings[@]}"
python3 "$vst3_scripts/same_samples.py" "$work/reload.wav" "$work/render.wav" ||
  fail "the session saved again bounces differently"

echo "== a factory preset from the host's preset interface"
rm -rf "$session"
cp -a "$work/empty" "$session"
lua "$scripts/insert.lua" "$session" s "$uri" "PRESET=Parallel Shaper" > "$work/preset.log" 2>&1 ||
  { cat "$work/preset.log"; fail "insert.lua with the preset"; }
grep -E "^(PRESET|SAVED)" "$work/preset.log"
bounce "$work/preset.wav" "Dry/Wet=0.5"
"$renderer" --quiet --float --preset "Parallel Shaper" "$work/in.wav" "$work/ours-preset.wav"
python3 "$vst3_scripts/same_samples.py" "$work/preset.wav" "$work/ours-preset.wav" ||
  fail "the preset bounces differently from ruvo-render --preset"
echo "OK"
