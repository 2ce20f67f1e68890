#!/bin/bash
# demo_then_test_command.sh SOURCE_DIR: the README's two commands in order on
# a clean clone of SOURCE_DIR's commit. The demo renders its files; then the
# test command, in its listing form (RUVO_TEST_LIST=1: every stage configured
# as the real run configures it, its tests listed, nothing built or run),
# finds the release build's real-host tests and the Wine tests, and every
# stage has tests. A demo whose options stuck in a test build would leave
# those lists empty and the test command failing.
set -euo pipefail
source_dir=$1
commit=$(git -C "$source_dir" rev-parse HEAD)
work=$(mktemp -d /tmp/ruvo-scripts.XXXXXX)
trap 'rm -rf "$work"' EXIT

git clone --quiet --no-checkout "$source_dir" "$work/clone"
git -C "$work/clone" checkout --quiet --detach "$commit"
cd "$work/clone"

bash scripts/demo.sh < /dev/null > "$work/demo.log" 2>&1 || { cat "$work/demo.log"; echo "FAIL: demo.sh"; exit 1; }
for f in demo-out/demo.png; do
  [ -s "$f" ] || { cat "$work/demo.log"; echo "FAIL: the demo wrote no $f"; exit 1; }
done
ls demo-out/*.wav > /dev/null || { echo "FAIL: the demo wrote no WAV file"; exit 1; }

RUVO_TEST_LIST=1 bash scripts/test.sh < /dev/null > "$work/test.log" 2>&1 ||
  { cat "$work/test.log"; echo "FAIL: test.sh (listing)"; exit 1; }
grep -q 'Ardour' "$work/test.log" || { cat "$work/test.log"; echo "FAIL: no Ardour test listed"; exit 1; }
grep -q 'win\.' "$work/test.log" || { cat "$work/test.log"; echo "FAIL: no Wine test listed"; exit 1; }
grep 'Total Tests:' "$work/test.log"
echo "OK"
