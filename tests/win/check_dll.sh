#!/usr/bin/env bash
# tests/win/check_dll.sh OBJDUMP DLL EXPORT...: the DLL exports exactly the
# named entry points and imports only from DLLs every Windows has (no MinGW
# runtime DLL beside the module).
set -euo pipefail
objdump=$1 dll=$2; shift 2
headers=$("$objdump" -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [[ "$exports" != "$expected" ]]; then
  echo "exports: '$exports', expected '$expected'"
  exit 1
fi
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u | tr '\n' ' ')
for dll_name in $imports; do
  case $dll_name in
    kernel32.dll|msvcrt.dll|user32.dll|gdi32.dll|ole32.dll|oleaut32.dll|windowscodecs.dll|advapi32.dll|shell32.dll) ;;
    *) echo "imports $dll_name (all imports: $imports)"; exit 1 ;;
  esac
done
echo "exports: $exports; imports: $imports"
