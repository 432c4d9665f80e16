#!/usr/bin/env bash
# Builds the library and runs the host program against the simulated controller
# (arguments go to the program: `demo.sh --help`). Installs what the machine
# lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh demo
out=${KV_BUILD_DIR:-build}
cmake -S . -B "$out/demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/demo" -j"${KV_JOBS:-$(nproc)}" >"$out/demo-build.log" 2>&1 || { cat "$out/demo-build.log"; exit 1; }
"$out/demo/tools/kvhost" "$@"
