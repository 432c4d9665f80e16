#!/bin/sh
# Checks the library as a host links it: its soname, its dependency on the
# platform's MCTP library, and that it exports documented C names only.
set -eu
lib=$1
nm=${2:-nm}
readelf=${3:-readelf}
fail=0

"$readelf" -d "$lib" | grep -q 'SONAME.*\[libkorvane\.so\.13\]' || { echo "SONAME is not libkorvane.so.13"; fail=1; }
"$readelf" -d "$lib" | grep -q 'NEEDED.*\[libmctp\.so\.13\]' || { echo "no DT_NEEDED libmctp.so.13"; fail=1; }

names=$("$nm" -D --defined-only "$lib" | awk '{print $NF}')
count=$(printf '%s\n' "$names" | grep -c . || true)
[ "$count" -gt 0 ] || { echo "no exported names"; fail=1; }
bad=$(printf '%s\n' "$names" | grep -Ev '^(OV_|_OV_|SC_|_SC_|DC_|_DC_|DIAG_|_DIAG_|START_DIAG_|END_DIAG_|CISS_|Initialize|UnInitialize|CheckATAPassthroughSenseData$)' || true)
if [ -n "$bad" ]; then
  echo "undocumented exported names:"; printf '%s\n' "$bad"; fail=1
fi
mangled=$(printf '%s\n' "$names" | grep -E '^_Z' || true)
[ -z "$mangled" ] || { echo "C++ names exported:"; printf '%s\n' "$mangled"; fail=1; }
[ $fail -eq 0 ] && echo "exports ok: $count names"
exit $fail
