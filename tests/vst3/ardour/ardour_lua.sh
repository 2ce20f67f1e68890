#!/bin/bash
# ardour_lua.sh SESSION_DIR SCRIPT.lua [ARGS...]: runs ardour7-lua SCRIPT.lua
# ARGS under gdb and tells Ardour's own export crashes from ours.
#
# Ardour 7.3's export races in its own code: with any plug-in or none, under
# load a few runs abort in free() inside the export graph (finish_timespan)
# or when the session that exported closes (~ExportProfileManager from
# Session::destroy). valgrind finds nothing there, as it serialises threads.
# Such a crash with no frame of our module is judged by what the run did:
#   - after the script printed DONE (its work, export and save, complete):
#     accepted, the run counts as passed;
#   - before that: the session folder is put back as it was and the run is
#     made again, at most three times.
# Any other crash, any frame in RuvoTransientShaper, or any other failure
# fails at once. The exit status is the script's.
set -uo pipefail
session=$1
shift
lib=/usr/lib/ardour7
export LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=$lib
export VAMP_PATH=$lib/vamp

# Frames of Ardour's export graph and of closing a session after an export.
host_export='ExportGraphBuilder|ExportHandler|ExportProfileManager|SimpleExport|PortExportChannel|AudioGrapher|Session::destroy'

snapshot=$(mktemp -d)
trap 'rm -rf "$snapshot"' EXIT
cp -a "$session" "$snapshot/session"

for attempt in 1 2 3; do
  log=$snapshot/run.log
  # Line-buffered so every line before a crash is kept; bounded against hangs.
  stdbuf -oL -eL timeout 300 gdb -q -nx -batch -return-child-result \
    -ex 'set pagination off' -ex 'set print thread-events off' -ex 'handle SIGPIPE nostop noprint pass' \
    -ex run -ex 'bt 40' --args "$lib/luasession" "$@" > "$log" 2>&1
  grep -v -E '^\[(New|Thread|Inferior)|^Using host libthread_db|^BFD: |^warning: |^No stack\.$' "$log"
  if ! grep -q 'received signal' "$log"; then
    # gdb writes the exit code in octal.
    code=$(sed -n 's/^\[Inferior 1 (process [0-9]*) exited with code \([0-7]*\)\]$/\1/p' "$log")
    grep -q '^\[Inferior 1 (process [0-9]*) exited normally\]$' "$log" && exit 0
    [ -n "$code" ] && exit $((8#$code))
    echo "ardour7-lua did not run to its end"
    exit 1
  fi

  trace=$(sed -n '/received signal/,$p' "$log" | grep -E '^#[0-9]+ ')
  if grep -q 'RuvoTransientShaper' <<< "$trace"; then
    echo "CRASH in our module"
    exit 1
  fi
  if ! grep -q -E "$host_export" <<< "$trace"; then
    echo "CRASH outside Ardour's export"
    exit 1
  fi
  if grep -q '^DONE' "$log"; then
    echo "HOST CRASH after the script's work was done: Ardour's export teardown (accepted)"
    exit 0
  fi
  echo "HOST CRASH in Ardour's export before the script's work was done (attempt $attempt)"
  rm -rf "$session"
  cp -a "$snapshot/session" "$session"
done
echo "Ardour's export crashed three times in a row"
exit 1
