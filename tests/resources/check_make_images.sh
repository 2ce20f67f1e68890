#!/usr/bin/env bash
# check_make_images.sh MAKE_IMAGES IMG_DIR: the generator draws, byte for byte,
# the pictures committed under IMG_DIR (the 1x set and the 1.5x and 2x sets).
set -euo pipefail
make_images=$1
committed=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$make_images" "$out"
status=0
for name in metal uni-small bi-small; do
  for suffix in "" -150 -200; do
    file=$name$suffix.png
    if ! cmp -s "$out/$file" "$committed/$file"; then
      echo "make-images draws $file differently from the committed one"
      status=1
    fi
  done
done
[[ $(ls "$out" | wc -l) -eq 9 ]] || { echo "make-images wrote $(ls "$out" | wc -l) files, not 9"; status=1; }
exit $status
