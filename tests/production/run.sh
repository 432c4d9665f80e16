#!/bin/sh
# The production build as a firmware recipe runs it: the sources configured with
# the platform's MCTP library (a hand-made libmctp.so.13 in a temporary folder)
# and the test-only options off, with nothing on PATH but CMake, make and the
# compiler's tools, once for each optimised build type a recipe may choose.
# Checks that the configuration read nothing of the machine beyond CMake's own
# modules, left warnings as warnings, built only the library, linked it to the
# two names, and installs the default tree only.
#   run.sh SOURCE_DIR CC CXX "TOOLCHAIN_FILE" READELF LIBDIR INCLUDEDIR
set -eu
src=$1 cc=$2 cxx=$3 toolchain=$4 readelf=$5 libdir=$6 includedir=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/../install_tree.sh"

mkdir "$work/platform"
"$cc" -shared -fPIC -Wl,-soname,libmctp.so.13 -o "$work/platform/libmctp.so.13" "$(dirname "$0")/mctp_platform.c"

# A PATH of CMake, make, a shell and the compiler with its binutils: no ninja,
# clang, qemu, pkg-config or anything else the tests use.
mkdir "$work/bin"
for tool in cmake make sh "$cc" "$cxx"; do
  path=$(command -v "$tool") || fail "no $tool"
  ln -s "$path" "$work/bin/$(basename "$tool")"
done
name=$(basename "$cc")
triplet=${name%gcc}; triplet=${triplet%cc}
for tool in as ld ld.bfd ar ranlib nm strip objcopy objdump readelf; do
  for named in "$tool" "${triplet}$tool"; do
    path=$(command -v "$named") && ln -sf "$path" "$work/bin/$named"
  done
done

for type in Release MinSizeRel; do
  build=$work/build-$type prefix=$work/prefix-$type
  config=$(printf '%s' "$type" | tr '[:upper:]' '[:lower:]')
  set -- -G "Unix Makefiles" -DCMAKE_BUILD_TYPE="$type" -DKV_PLATFORM_MCTP=ON -DKV_MCTP_DIR="$work/platform" \
    -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF -DKV_BUILD_FUZZ=OFF -DKV_SANITIZE=OFF \
    -DCMAKE_C_COMPILER="$(basename "$cc")" -DCMAKE_CXX_COMPILER="$(basename "$cxx")"
  [ -n "$toolchain" ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  PATH=$work/bin cmake -S "$src" -B "$build" "$@" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; fail "production configuration ($type) failed"; }

  # Every file the configuration read, from the generator's list of them.
  modules=$(cmake --system-information 2>/dev/null | sed -n 's/^CMAKE_ROOT "\(.*\)"$/\1/p')
  [ -n "$modules" ] || fail "CMake's module folder not found"
  read=$(sed -n '/^set(CMAKE_MAKEFILE_DEPENDS/,/^  )/p' "$build/CMakeFiles/Makefile.cmake" |
    sed -n 's/^  "\(.*\)"$/\1/p')
  [ -n "$read" ] || fail "no list of the files the configuration read"
  foreign=$(printf '%s\n' "$read" | grep -v -e "^$src/" -e "^$modules/" -e "^$build/" -e "^CMakeFiles/" -e "^CMakeCache.txt$" || true)
  [ -z "$foreign" ] || { echo "the production configuration read files beyond the sources and CMake:"; printf '%s\n' "$foreign"; exit 1; }

  # A consumer's build keeps warnings as warnings: a newer compiler's new one
  # must not stop a firmware build.
  ! grep -rq -e '-Werror' --include=flags.make "$build/CMakeFiles" || fail "the production build ($type) turns warnings into errors"

  PATH=$work/bin cmake --build "$build" --parallel 4 >"$build.log" 2>&1 || { cat "$build.log"; fail "production build ($type) failed"; }

  lib=$build/libkorvane.so.13
  [ -f "$lib" ] || fail "no libkorvane.so.13"
  dynamic=$("$readelf" -d "$lib")
  printf '%s\n' "$dynamic" | grep -q 'SONAME.*\[libkorvane\.so\.13\]' || fail "SONAME is not libkorvane.so.13"
  printf '%s\n' "$dynamic" | grep -q 'NEEDED.*\[libmctp\.so\.13\]' || fail "no DT_NEEDED libmctp.so.13"
  printf '%s\n' "$dynamic" | grep -E 'SONAME|NEEDED.*mctp'

  built=$(cd "$build" && find . -type f \( -name '*.so*' -o -name '*.a' -o -perm -u+x \) ! -path './CMakeFiles/*' |
    sed 's|^\./||' | LC_ALL=C sort)
  [ "$built" = libkorvane.so.13 ] || { echo "the production build made more than the library:"; printf '%s\n' "$built"; exit 1; }

  cmake --install "$build" --prefix "$prefix" >/dev/null
  cmake --install "$build" --prefix "$prefix" --component Simulator >/dev/null
  "$readelf" -d "$prefix/$libdir/libkorvane.so.13" | grep -E 'R(UN)?PATH' && fail "the installed library carries a run path"
  check_tree "$prefix" "$(default_tree "$libdir" "$includedir" "$config")" "production $type"
  echo "production build ($type) ok"
done
