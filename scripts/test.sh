#!/usr/bin/env bash
# Builds and runs every test: natively under AddressSanitizer and
# UndefinedBehaviorSanitizer, then cross-built for armhf under qemu-arm,
# then a bounded slice of every fuzz target (a fixed seed and a time cap each).
# Installs what the machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh test
jobs=${KV_JOBS:-$(nproc)}
[ "$jobs" -gt 16 ] && jobs=16
out=${KV_BUILD_DIR:-build}

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "== native (x86-64, ASan + UBSan)"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_BENCH=ON >/dev/null
cmake --build "$out/native" -j"$jobs"
ctest --test-dir "$out/native" -j"$jobs" --output-on-failure --timeout 300

echo "== armhf (qemu-arm)"
cmake -S . -B "$out/armhf" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf-toolchain.cmake" >/dev/null
cmake --build "$out/armhf" -j"$jobs"
ctest --test-dir "$out/armhf" -j"$jobs" --output-on-failure --timeout 600

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz (clang, libFuzzer + ASan + UBSan)"
  CC=clang CXX=clang++ cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_BUILD_FUZZ=ON \
    -DKV_BUILD_TESTS=OFF >/dev/null
  cmake --build "$out/fuzz" -j"$jobs"
  for target in "$out"/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    mkdir -p "$out/fuzz/corpus-$name"
    # A fixed seed and run count keep the run reproducible; the time cap bounds it.
    "$target" -seed="${KV_FUZZ_SEED:-1}" -runs="${KV_FUZZ_RUNS:-400000}" \
      -max_total_time="${KV_FUZZ_SECONDS:-90}" -print_final_stats=1 \
      "$out/fuzz/corpus-$name" fuzz/regressions/"$name" 2>&1 | tail -n 15
  done
fi
echo "all tests passed"
