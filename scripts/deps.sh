#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Runs apt-get update once, and only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libpng-dev zlib1g-dev libsndfile1-dev
  libx11-dev libcairo2-dev libfontconfig-dev
  lv2-dev liblilv-dev
)
# Extra packages for the full test suite (real hosts, X server, sanitizers).
if [[ "${1:-}" == "--test" ]]; then
  PACKAGES+=(xvfb xdotool x11-utils imagemagick valgrind gdb ardour sox bc python3 clang libclang-rt-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64)
  # The LV2 command-line hosts and tools, and lv2_validate.
  PACKAGES+=(lilv-utils sordi)
  # The mono compressors bench/peer measures our modules against (a-comp comes with ardour).
  PACKAGES+=(calf-plugins zam-plugins lsp-plugins-vst)
  PACKAGES+=(${RUVO_EXTRA_PACKAGES:-})
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
