#!/bin/bash
# The public VST3 validator on a built bundle: the standard and the extended
# suite with no failure and no ERROR line, and moduleinfo.json valid for the
# module. The tools live beside the project (../shared/tools/vst3-validator);
# without them the test is skipped (exit 77).
#
# usage: validator.sh SOURCE_DIR BUNDLE.vst3
set -uo pipefail
# Beside the checkout, or beside the main checkout of a git worktree.
tools=$(realpath -m "$1/../shared/tools/vst3-validator")
if [ ! -d "$tools" ] && common=$(git -C "$1" rev-parse --path-format=absolute --git-common-dir 2> /dev/null); then
  tools=$(realpath -m "$common/../../shared/tools/vst3-validator")
fi
bundle=$2
if [ ! -x "$tools/validator" ] || [ ! -x "$tools/moduleinfotool" ]; then
  echo "SKIP: no VST3 validator at $tools"
  exit 77
fi
log=$(mktemp /tmp/ruvo-validator.XXXXXX)
trap 'rm -f "$log"' EXIT
for suite in "" -e; do
  "$tools/validator" $suite "$bundle" > "$log" 2>&1
  status=$?
  result=$(grep -E "^Result: [0-9]+ tests passed, 0 tests failed" "$log")
  if [ $status -ne 0 ] || [ -z "$result" ] || grep -q ERROR "$log"; then
    grep -E "ERROR|Result:|FAILED" "$log" | head -40
    echo "FAIL: validator ${suite:-standard} suite on $bundle (exit $status)"
    exit 1
  fi
  echo "validator ${suite:-standard}: $result"
done
"$tools/moduleinfotool" -validate -path "$bundle" > "$log" 2>&1 || { cat "$log"; echo "FAIL: moduleinfo.json"; exit 1; }
echo OK
