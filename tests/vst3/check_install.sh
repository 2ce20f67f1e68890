#!/bin/bash
# check_install.sh CMAKE BUILD_DIR: installs each component of the build into
# a prefix and a home folder of its own and checks what lands there: the VST3
# bundles (vst3), the VST2 modules (vst2), the LV2 bundles (lv2) of the mono
# and the stereo product, the renderer and its manual page (ruvo-render);
# modules and the renderer executable (755). The whole install is the four
# together.
set -uo pipefail
cmake=$1
build=$2
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
vst3_root=lib/vst3 vst2_root=lib/vst lv2_root=lib/lv2
[ "$(cache RUVO_VST3_USER_INSTALL)" = ON ] && vst3_root=home/.vst3
[ "$(cache RUVO_VST2_USER_INSTALL)" = ON ] && vst2_root=home/.vst
[ "$(cache RUVO_LV2_USER_INSTALL)" = ON ] && lv2_root=home/.lv2
# What each product installs: $1 is its name stem (RuvoTransientShaper or
# RuvoTransientShaperStereo).
vst3_files() {
  printf '%s\n' "$vst3_root/$1""3.vst3/Contents/Resources/moduleinfo.json 644" \
    "$vst3_root/$1""3.vst3/Contents/x86_64-linux/$1""3.so 755"
}
lv2_files() {
  local lv2=$lv2_root/$1.lv2
  printf '%s\n' "$lv2/$1.so 755" "$lv2/$1.ttl 644" "$lv2/manifest.ttl 644" "$lv2/presets.ttl 644"
  # The LV2 editor's module exists only with the editor built.
  [ "$(cache RUVO_WITH_EDITOR)" = OFF ] || echo "$lv2/$1UI.so 755"
}
products=(RuvoTransientShaper RuvoTransientShaperStereo)

declare -A expected=(
  [vst3]=$(for p in "${products[@]}"; do vst3_files "$p"; done)
  [vst2]=$(for p in "${products[@]}"; do echo "$vst2_root/$p""2.so 755"; done)
  [lv2]=$(for p in "${products[@]}"; do lv2_files "$p"; done)
  [ruvo-render]="bin/ruvo-render 755
share/man/man1/ruvo-render.1 644"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints "path mode" for every file installed into $work/<component>.
install_into() {
  local dir=$work/$1
  shift
  mkdir -p "$dir/prefix" "$dir/home"
  HOME=$dir/home "$cmake" --install "$build" --prefix "$dir/prefix" "$@" > "$dir/log" 2>&1 ||
    { cat "$dir/log"; return 1; }
  (cd "$dir/prefix" && find . -type f -printf '%P %m\n') | sort
  (cd "$dir" && find home -type f -printf '%p %m\n') | sort
}

all=""
for component in vst3 vst2 lv2 ruvo-render; do
  got=$(install_into "$component" --component "$component") || { fail "--component $component"; continue; }
  want=$(sort <<< "${expected[$component]}")
  [ "$got" = "$want" ] || fail "--component $component installed
$got
instead of
$want"
  all+="$got"$'\n'
done

got=$(install_into all) || fail "the whole install"
[ "$got" = "$(sed '/^$/d' <<< "$all" | sort)" ] || fail "the whole install is not the four components:
$got"
[ "$failures" = 0 ] && echo "every component installs what it should"
exit $((failures > 0))
