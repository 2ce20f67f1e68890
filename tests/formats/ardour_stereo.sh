#!/bin/bash
# Ardour 7 with the linked stereo product on a stereo track, in one format:
# Ardour finds it as two inputs and two outputs, runs one instance (not one
# per channel) with each track channel on its own pin, a bounce of the saved
# session equals ruvo-render --link --float sample for sample (and differs
# from two mono copies), and the session saved again bounces the same.
# With "mono" the mono product instead: Ardour runs two copies, one per
# channel, and every reopened session bounces like ruvo-render --float,
# copies alike (some hosts hand a reopened copy its parameters again as
# floats).
#
# usage: ardour_stereo.sh VST3|LXVST|LV2 MODULE RUVO_RENDER [stereo|mono]
#   MODULE: the .vst3 bundle, the VST2 .so or the .lv2 bundle
set -euo pipefail
format=$1
module=$(realpath "$2")
renderer=$(realpath "$3")
product=${4:-stereo}
here=$(cd "$(dirname "$0")/.." && pwd)
vst3_scripts=$here/vst3/ardour  # session maker, export preset, sample comparison, crash triage
lv2_scripts=$here/lv2/ardour    # insert and export, for any plug-in type
name="RuvoTransientShaper Stereo" uri=https://harlwick.example/plugins/RuvoTransientShaperStereo channels=2 instances=1
link=--link
if [ "$product" = mono ]; then
  name=RuvoTransientShaper uri=https://harlwick.example/plugins/RuvoTransientShaper channels=1 instances=2 link=
fi
# Exact as floats in both forms: Threshold -45 dB is 0.375, Color 0.25 is 0.75.
settings=("Threshold=-45" "Color=0.25")

fail() { echo "FAIL: $*"; exit 1; }
source "$lv2_scripts/common.sh"
ardour_work ruvo-ardour-stereo
export ARDOUR_EXPORT_FORMATS_PATH=$vst3_scripts RUVO_PLUGIN_TYPE=$format
mkdir -p "$work/plugins"
lua() { stdbuf -oL timeout 300 ardour7-lua "$@"; }
exporting_lua() { bash "$vst3_scripts/ardour_lua.sh" "$session" "$@"; }

# Ardour trusts a scan's cache entry only when it is newer, in whole seconds,
# than the module.
scan() {
  local scanner=$1 plugin=$2 pattern=$3
  find "$plugin" -exec touch -d "@$(($(date +%s) - 10))" {} +
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$plugin" > "$work/scan.log" 2>&1 || true
  local cache
  cache=$(ls "$XDG_CACHE_HOME"/ardour7/vst/$pattern 2> /dev/null) || { cat "$work/scan.log"; fail "no scan cache"; }
  cat "$cache"; echo
  grep -q "name=\"$name\"" "$cache" || fail "the scan lists no \"$name\""
  grep -q "n_inputs=\"$channels\"" "$cache" && grep -q "n_outputs=\"$channels\"" "$cache" ||
    fail "the scan shows no $channels in and out"
}

echo "== $format: find the plug-in"
case $format in
  VST3)
    export VST3_PATH=$work/plugins
    cp -r "$module" "$work/plugins/"
    scan /usr/lib/ardour7/ardour-vst3-scanner "$work/plugins/$(basename "$module")" "*.v3i"
    plugin=$name ;;
  LXVST)
    export LXVST_PATH=$work/plugins
    cp "$module" "$work/plugins/"
    scan /usr/lib/ardour7/ardour-vst-scanner "$work/plugins/$(basename "$module")" "*.v2i"
    plugin=$name
    settings=("Threshold=0.375" "Color=0.75") ;;  # VST2 parameters are normalised
  LV2)
    export LV2_PATH=$work/plugins
    cp -r "$module" "$work/plugins/"
    for ext in core units presets ui state urid options atom buf-size; do ln -s "/usr/lib/lv2/$ext.lv2" "$LV2_PATH/"; done
    plugin=$uri ;;
  *) fail "unknown format $format" ;;
esac

echo "== session: the renderer's stereo demo, hits on one side at a time"
"$renderer" --demo "$work/demo" > /dev/null
sox "$work/demo/demo-stereo-input.wav" -r 48000 -e floating-point -b 32 "$work/in.wav" 2> /dev/null
session=$work/s
ardour7-new_session -m 2 -s 48000 "$session" s > "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "ardour7-new_session"; }
lua "$vst3_scripts/make_session.lua" "$session" s "$(soxi -s "$work/in.wav")" 2 >> "$work/session.log" 2>&1 ||
  { cat "$work/session.log"; fail "make_session.lua"; }
for c in 1 2; do sox "$work/in.wav" "$session/interchange/s/audiofiles/in-$c.wav" remix $c 2> /dev/null; done

echo "== insert on the stereo track and save"
lua "$lv2_scripts/insert.lua" "$session" s "$plugin" "${settings[@]}" > "$work/insert.log" 2>&1 ||
  { cat "$work/insert.log"; fail "insert.lua"; }
grep -E "^(INSTANCES|MAP|SET|SAVED)" "$work/insert.log"
grep -q "^INSTANCES $instances$" "$work/insert.log" || fail "Ardour does not run $instances instance(s)"
# The stereo instance takes channel k on pin k; mono copy k takes channel k on its pin 0.
for c in 0 1; do
  if [ "$product" = mono ]; then at="instance $c pin 0 channel $c"; else at="instance 0 pin $c channel $c"; fi
  grep -q "^MAP $at$" "$work/insert.log" || fail "no $at"
done
grep -q "^SAVED" "$work/insert.log" || fail "not saved"


echo "== reopen and bounce"
bounce "$work/render.wav" "${settings[@]}"
"$renderer" --quiet --float $link --set Threshold=-45 --set Color=0.25 "$work/in.wav" "$work/ours.wav"
python3 "$vst3_scripts/same_samples.py" "$work/render.wav" "$work/ours.wav" ||
  fail "Ardour's bounce differs from ruvo-render --float $link"
if [ "$product" = stereo ]; then
  "$renderer" --quiet --float --set Threshold=-45 --set Color=0.25 "$work/in.wav" "$work/copies.wav"
  python3 "$vst3_scripts/same_samples.py" "$work/ours.wav" "$work/copies.wav" > /dev/null &&
    fail "the linked render equals two mono copies"
fi

echo "== save the reopened session, reopen and bounce"
lua "$lv2_scripts/export.lua" "$session" s "$work/unused.wav" "${settings[@]}" SAVE > "$work/resave.log" 2>&1 ||
  { cat "$work/resave.log"; fail "export.lua SAVE"; }
grep -q "^SAVED" "$work/resave.log" || fail "not saved again"
bounce "$work/reload.wav" "${settings[@]}"
python3 "$vst3_scripts/same_samples.py" "$work/reload.wav" "$work/render.wav" ||
  fail "the session saved again bounces differently"
echo "OK"
