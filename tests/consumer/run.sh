#!/bin/sh
# Installs the build into a fresh prefix, checks the installed files, then builds
# the host program beside this script against that tree twice (pkg-config, then
# find_package) and runs both against the installed stand-in MCTP library.
#   run.sh BUILD_DIR LIBDIR INCLUDEDIR CC "EMULATOR" "TOOLCHAIN_FILE" "EXTRA_FLAGS"
set -eu
build=$1 libdir=$2 includedir=$3 cc=$4 emulator=$5 toolchain=$6 flags=$7
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../install_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# The default install, then the optional component on top.
cmake --install "$build" --prefix "$prefix" >/dev/null
config=$(ls "$prefix/$libdir/cmake/korvane" | sed -n 's/^korvaneTargets-\(.*\)\.cmake$/\1/p')
expected=$(default_tree "$libdir" "$includedir" "$config")
check_tree "$prefix" "$expected" "default"
[ "$(readlink "$prefix/$libdir/libkorvane.so")" = libkorvane.so.13 ] || { echo "libkorvane.so is not a link to libkorvane.so.13"; exit 1; }
cmake --install "$build" --prefix "$prefix" --component Simulator >/dev/null
check_tree "$prefix" "$expected
bin/kvhost
$libdir/libmctp.so
$libdir/libmctp.so.13
$includedir/korvane/sim/config_fixture.h
$includedir/korvane/sim/fixture.h
$includedir/korvane/sim/sim.h" "with the Simulator component"

# The platform's library sits in the sysroot in production; here the linker and
# the loader find the installed stand-in in the prefix.
run() {
  if [ -n "$emulator" ]; then QEMU_SET_ENV=LD_LIBRARY_PATH=$prefix/$libdir $emulator "$@"
  else LD_LIBRARY_PATH=$prefix/$libdir "$@"; fi
}
expect_controllers() {
  out=$(run "$1") || { echo "$2: exit $?"; echo "$out"; exit 1; }
  printf '%s\n' "$out" | grep -q '^controller 0: PCIe EID 0x0a, I2C EID 0x1a$' || { echo "$2: no controller listed"; echo "$out"; exit 1; }
  echo "$2: $(printf '%s\n' "$out" | tail -n 1)"
}

# shellcheck disable=SC2046,SC2086
$cc $flags $(PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig pkg-config --cflags korvane) "$here/lscontrollers.c" \
  -o "$work/lscontrollers-pc" $(PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig pkg-config --libs korvane) \
  -Wl,-rpath-link,"$prefix/$libdir"
expect_controllers "$work/lscontrollers-pc" "pkg-config"

set -- -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags -Wl,-rpath-link,$prefix/$libdir"
[ -n "$toolchain" ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake -S "$here" -B "$work/cmake" "$@" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
expect_controllers "$work/cmake/lscontrollers" "find_package"
