# Sourced by the Ardour tests that insert with insert.lua and bounce with
# export.lua. bounce OUT [PARAMETER=VALUE ...] reopens the saved $session,
# checks the parameters given and bounces the session range into OUT; the
# caller defines fail and exporting_lua.
export_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/export.lua
bounce() {
  local out=$1
  shift
  exporting_lua "$export_script" "$session" s "$out" "$@" > "$out.log" 2>&1 ||
    { cat "$out.log"; fail "export.lua ($out)"; }
  grep -E "^(RESTORED|EXPORTED|HOST CRASH)" "$out.log"
  grep -q "^DONE" "$out.log" || fail "export.lua did not finish ($out)"
}
