# Sourced by the Ardour tests that insert with insert.lua and bounce with
# export.lua; the caller defines fail (and, for bounce, exporting_lua).

# ardour_work NAME: checks the tools, makes the work folder $work (removed at
# exit unless KEEP is set) and keeps Ardour's home, cache and config in it.
ardour_work() {
  local tool
  for tool in ardour7-lua ardour7-new_session gdb sox soxi python3; do
    command -v "$tool" > /dev/null || fail "$tool missing"
  done
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
  export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
  mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
}

# bounce OUT [PARAMETER=VALUE ...] reopens the saved $session, checks the
# parameters given and bounces the session range into OUT.
export_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/export.lua
bounce() {
  local out=$1
  shift
  exporting_lua "$export_script" "$session" s "$out" "$@" > "$out.log" 2>&1 ||
    { cat "$out.log"; fail "export.lua ($out)"; }
  grep -E "^(RESTORED|EXPORTED|HOST CRASH)" "$out.log"
  grep -q "^DONE" "$out.log" || fail "export.lua did not finish ($out)"
}
