#!/usr/bin/env bash
# Installs what this machine lacks for one of the README's commands:
#   setup.sh demo   the host program against the simulated controller
#   setup.sh test   every test, on both targets, and the fuzzer
# Packages already there are left alone, so a ready machine pays nothing.
set -euo pipefail
what=${1:-test}
demo=(cmake ninja-build g++ pkg-config libjson-c-dev)
test=("${demo[@]}" googletest libbenchmark-dev clang libclang-rt-14-dev
      g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user libjson-c-dev:armhf)
case "$what" in
  demo) want=("${demo[@]}") ;;
  test) want=("${test[@]}") ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac
need=()
native=$(dpkg --print-architecture)
installed() {  # a library installed for two architectures needs its own one named
  dpkg -s "$1" >/dev/null 2>&1 || { [[ $1 != *:* ]] && dpkg -s "$1:$native" >/dev/null 2>&1; }
}
for pkg in "${want[@]}"; do
  installed "$pkg" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# The 32-bit ARM libraries (json-c for the cross build) come from the armhf architecture.
if printf '%s\n' "${need[@]}" | grep -q ':armhf$' && ! dpkg --print-foreign-architectures | grep -qx armhf; then
  "${sudo[@]}" dpkg --add-architecture armhf
fi
echo "installing: ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -q >&2
"${sudo[@]}" apt-get "${lock[@]}" install -y -q --no-install-recommends "${need[@]}" >&2
