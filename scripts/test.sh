#!/usr/bin/env bash
# Builds and runs every test: the release build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time (clang and libFuzzer). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-deps.sh

jobs=$(nproc)
fuzz_seconds=${KELVARA_FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=offscreen

configure() {  # dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}
configure_and_build() {  # dir, extra cmake arguments...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

echo "== release build and tests"
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Every package the build uses must come from setup-deps.sh on a fresh machine.
bash scripts/check-deps.sh build/release
cmake --build build/release -j "$jobs"
(cd build/release && ctest -j "$jobs" --output-on-failure --timeout 300)

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$jobs" --output-on-failure --timeout 600)

echo "== serial and device tests under ThreadSanitizer"
cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_TSAN=ON -DKELVARA_GUI=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target kelvara_devices_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/kelvara_devices_tests --gtest_filter='Serial*:ComUnits*'

echo "== fuzz targets (${fuzz_seconds}s each)"
configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
bash scripts/check-deps.sh build/fuzz
cmake --build build/fuzz -j "$jobs"
shopt -s nullglob
fuzzers=(build/fuzz/bin/fuzz_*)
for f in "${fuzzers[@]}"; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  echo "-- $name"
  if [ -d "$seeds" ]; then
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "$seeds" 2>"build/fuzz/$name.log" \
      || { tail -n 60 "build/fuzz/$name.log"; exit 1; }
  else
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>"build/fuzz/$name.log" \
      || { tail -n 60 "build/fuzz/$name.log"; exit 1; }
  fi
done
echo "fuzz: ${#fuzzers[@]} targets ran clean"
echo "all tests passed"
