#!/bin/sh
# Checks the library as a host links it: its soname, its dependency on the
# platform's MCTP library, and that the names it exports are exactly the names
# the public headers declare (KV_API), no more and no fewer.
set -eu
lib=$1
nm=${2:-nm}
readelf=${3:-readelf}
include=${4:-$(dirname "$0")/../include}
fail=0

"$readelf" -d "$lib" | grep -q 'SONAME.*\[libkorvane\.so\.13\]' || { echo "SONAME is not libkorvane.so.13"; fail=1; }
"$readelf" -d "$lib" | grep -q 'NEEDED.*\[libmctp\.so\.13\]' || { echo "no DT_NEEDED libmctp.so.13"; fail=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$nm" -D --defined-only "$lib" | awk '{print $NF}' | sort -u >"$tmp/exported"
# Each declaration's name is the last word before its parameter list (or its
# semicolon, for data); comments and preprocessor lines are dropped first.
cat "$include"/*.h | sed -e 's://.*$::' -e '/^[[:space:]]*#/d' | tr '\n' ' ' |
  sed -E 's:/\*([^*]|\*+[^*/])*\*+/: :g' | grep -oE 'KV_API[^;{]*' | sed -E 's/\(.*//' |
  grep -oE '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*$' | tr -d ' ' | sort -u >"$tmp/declared"

[ -s "$tmp/declared" ] || { echo "no declared names found in $include"; fail=1; }
extra=$(comm -23 "$tmp/exported" "$tmp/declared")
missing=$(comm -13 "$tmp/exported" "$tmp/declared")
if [ -n "$extra" ]; then
  echo "exported but not declared in the public headers:"; printf '%s\n' "$extra"; fail=1
fi
if [ -n "$missing" ]; then
  echo "declared in the public headers but not exported:"; printf '%s\n' "$missing"; fail=1
fi
[ $fail -eq 0 ] && echo "exports ok: $(wc -l <"$tmp/exported") names, as declared"
exit $fail
