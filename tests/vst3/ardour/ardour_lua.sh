#!/bin/bash
# ardour_lua.sh SESSION_DIR SCRIPT.lua [ARGS...]: runs ardour7-lua SCRIPT.lua
# ARGS under gdb and tells Ardour's own export crashes from ours.
#
# Ardour 7.3's export races in its own code: with any plug-in or none, under
# load a few runs damage the heap and abort in free() inside the export graph
# (finish_timespan) or later, when the session that exported closes
# (~ExportProfileManager from Session::destroy). valgrind finds nothing
# there, as it serialises threads. So a script saves first and exports last,
# prints DONE after the export and then only closes the session. A crash with
# no frame of our module is judged by where it happened:
#   - after DONE, in closing the session or the Lua state: accepted, the run
#     counts as passed (its export is complete; the caller checks the file);
#   - before DONE, in Ardour's export: the session folder is put back as it
#     was and the run is made again, at most three times.
# Any other crash, any frame in RuvoTransientShaper, or any other failure
# fails at once. The exit status is the script's.
set -uo pipefail
session=$1
shift
lib=/usr/lib/ardour7
export LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=$lib
export VAMP_PATH=$lib/vamp

# Frames of Ardour's export graph, and of closing after an export.
host_export='ExportGraphBuilder|ExportHandler|ExportProfileManager|SimpleExport|PortExportChannel|AudioGrapher'
host_teardown="$host_export|Session::destroy|LuaState::~LuaState|lua_close|__run_exit_handlers"

gdb_noise='^\[(New|Thread|Inferior)|^Using host libthread_db|^BFD: |^warning: |^No stack\.$'

snapshot=$(mktemp -d)
trap 'rm -rf "$snapshot"' EXIT
cp -a "$session" "$snapshot/session"

for attempt in 1 2 3; do
  log=$snapshot/run.log
  # Line-buffered so every line before a crash is kept; bounded against hangs.
  stdbuf -oL -eL timeout 300 gdb -q -nx -batch -return-child-result \
    -ex 'set pagination off' -ex 'set print thread-events off' -ex 'handle SIGPIPE nostop noprint pass' \
    -ex run -ex 'bt 40' --args "$lib/luasession" "$@" > "$log" 2>&1
  if ! grep -q 'received signal' "$log"; then
    grep -v -E "$gdb_noise" "$log"
    # gdb writes the exit code in octal.
    code=$(sed -n 's/^\[Inferior 1 (process [0-9]*) exited with code \([0-7]*\)\]$/\1/p' "$log")
    grep -q '^\[Inferior 1 (process [0-9]*) exited normally\]$' "$log" && exit 0
    [ -n "$code" ] && exit $((8#$code))
    echo "ardour7-lua did not run to its end"
    exit 1
  fi

  trace=$(sed -n '/received signal/,$p' "$log" | grep -E '^#[0-9]+ ')
  # What the script printed counts only for an attempt that stands.
  if grep -q '^DONE' "$log"; then grep -v -E "$gdb_noise" "$log"; else sed -n '/received signal/,$p' "$log"; fi
  if grep -q 'RuvoTransientShaper' <<< "$trace"; then
    grep -q '^DONE' "$log" || grep -v -E "$gdb_noise" "$log"
    echo "CRASH in our module"
    exit 1
  fi
  if grep -q '^DONE' "$log"; then
    grep -q -E "$host_teardown" <<< "$trace" || { echo "CRASH after DONE outside closing"; exit 1; }
    echo "HOST CRASH after the script's work was done: Ardour closing after its export, in $(grep -o -E "$host_teardown" <<< "$trace" | head -1) (accepted)"
    exit 0
  fi
  if ! grep -q -E "$host_export" <<< "$trace"; then
    grep -v -E "$gdb_noise" "$log"
    echo "CRASH outside Ardour's export"
    exit 1
  fi
  echo "HOST CRASH in Ardour's export before the script's work was done, in $(grep -o -E "$host_export" <<< "$trace" | head -1) (attempt $attempt)"
  rm -rf "$session"
  cp -a "$snapshot/session" "$session"
done
echo "Ardour's export crashed three times in a row"
exit 1
