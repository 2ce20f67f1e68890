#!/bin/bash
# The installed bundle in the lilv command-line tools, under a private
# LV2_PATH: lv2_validate finds nothing wrong, lv2ls lists the plug-in, lv2info
# shows ports, units, presets and the UI, and lv2apply renders a drum file
# with the defaults and with three settings exactly as ruvo-render --float
# does, at 44.1 and 48 kHz. With "stereo": the linked stereo bundle, its
# four audio ports, and a stereo file rendered as ruvo-render --link --float.
#
# usage: lv2_tools.sh BUILD_DIR RUVO_RENDER SAME_SAMPLES_PY [mono|stereo]
set -euo pipefail
build=$(realpath "$1")
renderer=$(realpath "$2")
same_samples=$(realpath "$3")
stem=RuvoTransientShaper audio_ports=2 link=() demo_input=demo-input.wav
if [ "${4:-mono}" = stereo ]; then
  stem=RuvoTransientShaperStereo audio_ports=4 link=(--link) demo_input=demo-stereo-input.wav
fi
uri=https://harlwick.example/plugins/$stem

fail() { echo "FAIL: $*"; exit 1; }
for tool in lv2_validate sord_validate lv2ls lv2info lv2apply sox; do
  command -v "$tool" > /dev/null || fail "$tool missing (Debian packages lv2-dev, sordi, lilv-utils, sox)"
done

work=$(mktemp -d /tmp/ruvo-lv2-tools.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== install"
cmake --install "$build" --prefix "$work/prefix" --component lv2 > /dev/null
bundle=$work/prefix/lib/lv2/$stem.lv2
for f in manifest.ttl $stem.ttl presets.ttl $stem.so ${stem}UI.so; do
  [ -f "$bundle/$f" ] || fail "cmake --install left out $f"
done
# Our bundle and the LV2 extension bundles it uses, nothing else.
export LV2_PATH=$work/lv2
mkdir -p "$LV2_PATH"
ln -s "$bundle" "$LV2_PATH/"
for ext in core units presets ui state urid options atom buf-size; do ln -s "/usr/lib/lv2/$ext.lv2" "$LV2_PATH/"; done

echo "== lv2_validate"
lv2_validate "$bundle"/*.ttl > "$work/validate.log" 2>&1 || { cat "$work/validate.log"; fail "lv2_validate"; }
cat "$work/validate.log"
grep -q "^Found 0 errors" "$work/validate.log" || fail "lv2_validate reports errors"
grep -iE "^(error|warning)" "$work/validate.log" && fail "lv2_validate complains"

echo "== lv2ls"
[ "$(lv2ls)" = "$uri" ] || fail "lv2ls lists $(lv2ls)"

echo "== lv2info"
lv2info "$uri" > "$work/info.txt"
lv2info -p "$work/described.ttl" "$uri" > /dev/null
check() { grep -qF -- "$2" "$1" || fail "lv2info lacks: $2"; }
check "$work/info.txt" "Class:             Compressor Plugin"
check "$work/info.txt" "Has latency:       no"
check "$work/info.txt" "$uri#ui"
check "$work/info.txt" "http://lv2plug.in/ns/extensions/ui#X11UI"
check "$work/info.txt" "${stem}UI.so"
check "$work/info.txt" "Serial Shaper"
check "$work/info.txt" "Parallel Shaper"
check "$work/info.txt" "http://lv2plug.in/ns/lv2core#hardRTCapable"
check "$work/info.txt" "Designation: http://lv2plug.in/ns/lv2core#enabled"
names=(Power Attack "Attack Ratio" Release "Release Ratio" Threshold Slope Softness Color Quality "Makeup Gain" "Dry/Wet")
for i in "${!names[@]}"; do
  # "Port i:" is followed by its types, symbol and name.
  awk -v p="Port $i:" -v n="Name:        ${names[$i]}" '$0 ~ "^\t"p"$" {f=1; next} /^\tPort / {f=0} f && index($0, n) {found=1} END {exit !found}' \
    "$work/info.txt" || fail "port $i is not ${names[$i]}"
done
[ "$(grep -c 'Type:        http://lv2plug.in/ns/lv2core#AudioPort' "$work/info.txt")" = $audio_ports ] ||
  fail "expected $audio_ports audio ports"
# The units, from the description lv2info writes out.
[ "$(grep -c 'units#unit> <http://lv2plug.in/ns/extensions/units#ms>' "$work/described.ttl")" = 3 ] || fail "three ms ports"
[ "$(grep -c 'units#unit> <http://lv2plug.in/ns/extensions/units#pc>' "$work/described.ttl")" = 2 ] || fail "two % ports"
[ "$(grep -c 'units#unit> <http://lv2plug.in/ns/extensions/units#db>' "$work/described.ttl")" = 2 ] || fail "two dB ports"

echo "== lv2apply"
"$renderer" --demo "$work/demo" > /dev/null
sox "$work/demo/$demo_input" -r 48000 -e floating-point -b 32 "$work/drums48.wav"
cp "$work/demo/$demo_input" "$work/drums44.wav"
# Each case: ruvo-render settings, then the same for lv2apply (exact in float).
cases=("" ""
       "--set Threshold=-45 --set Color=0.25 --set Slope=4" "-c threshold -45 -c color 0.25 -c slope 4"
       "--set Attack=2.5 --set Release=40 --set Makeup\ Gain=6" "-c attack 2.5 -c release 40 -c makeup_gain 6"
       "--set Softness=-1 --set Quality=0.125 --set Dry/Wet=0.75" "-c softness -1 -c quality 0.125 -c dry_wet 0.75")
for rate in 44 48; do
  for ((k = 0; k < ${#cases[@]}; k += 2)); do
    ours=$work/ours-$rate-$k.wav lv2=$work/lv2-$rate-$k.wav
    eval "\"$renderer\" --quiet --float ${link[*]} ${cases[k]} \"$work/drums$rate.wav\" \"$ours\""
    eval "lv2apply -i \"$work/drums$rate.wav\" -o \"$lv2\" ${cases[k + 1]} \"$uri\""
    result=$(python3 "$same_samples" "$lv2" "$ours") ||
      fail "lv2apply differs from ruvo-render at $rate kHz with ${cases[k + 1]:-the defaults}: $result"
    echo "$rate kHz [${cases[k + 1]:-defaults}]: $result"
    python3 "$same_samples" "$work/drums$rate.wav" "$lv2" > /dev/null && fail "no change with ${cases[k + 1]:-the defaults}"
  done
done
echo "OK"
