# Sourced by the packaging tests: the installed tree they expect.

# The default install's files, relative to the prefix: default_tree LIBDIR INCLUDEDIR CONFIG
default_tree() {
  cat <<LIST
$1/cmake/korvane/korvaneConfig.cmake
$1/cmake/korvane/korvaneConfigVersion.cmake
$1/cmake/korvane/korvaneTargets-$3.cmake
$1/cmake/korvane/korvaneTargets.cmake
$1/libkorvane.so
$1/libkorvane.so.13
$1/pkgconfig/korvane.pc
$2/korvane/diagcore.h
$2/korvane/korvane.h
$2/korvane/korvane_bmic.h
$2/korvane/korvane_export.h
$2/korvane/syscore.h
LIST
}

# Fails unless the files under PREFIX are exactly the listed ones: check_tree PREFIX LIST WHAT
check_tree() {
  got=$(cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
  want=$(printf '%s\n' "$2" | LC_ALL=C sort)
  [ "$got" = "$want" ] && return 0
  echo "installed tree ($3) differs from the expected one (- expected, + installed):"
  printf '%s\n' "$want" >"$1.want"
  printf '%s\n' "$got" >"$1.got"
  diff "$1.want" "$1.got" || true
  exit 1
}
