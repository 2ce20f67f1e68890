#!/usr/bin/env bash
# scripts/build.sh NAME [cmake args...]: configure and build into build/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1; shift
cmake -S . -B "build/$name" -G Ninja "$@" > "build-$name.configure.log" 2>&1 || { cat "build-$name.configure.log"; exit 1; }
cmake --build "build/$name" --parallel "$(nproc)"
