#!/usr/bin/env bash
# tests/win/wine_run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program
# under Wine with its own prefix (created on first use), then stops that
# prefix's wineserver, so no Wine process outlives the command. The exit
# code is the program's.
set -u
prefix=$(realpath -m "$1"); shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
stop() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
trap 'stop; exit 130' INT TERM
wine "$@" < /dev/null
status=$?
stop
exit $status
