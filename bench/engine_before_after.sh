#!/usr/bin/env bash
# The engine of an earlier revision beside today's, measured in one run:
# builds engine_throughput from the earlier revision's engine and today's
# benchmark source (so that both feed the same bytes and print the same
# rows) in a temporary worktree, then runs the two programs in turns and
# prints, for each stream and chunk size, the best MB/s and libvterm ratio
# of each side over the rounds, the speed-up, and whether the two engines'
# final screens agree (their checksums).
#   bench/engine_before_after.sh REVISION [build-dir [rounds [seconds]]]
#   (default build/release, 3 rounds of 0.3 s per measurement)
# The earlier revision's engine must offer what the benchmark calls.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
revision=${1:?usage: engine_before_after.sh REVISION [build-dir [rounds [seconds]]]}
build=$(realpath -m -- "${2:-$root/build/release}")
rounds=${3:-3}
seconds=${4:-0.3}
after="$build/bin/engine_throughput"
if [ ! -x "$after" ]; then
  echo "no program at $after (build first)" >&2
  exit 1
fi

# Under build/, beside the other build trees (a compiler cache keyed by
# paths below the project finds the objects of unchanged sources).
mkdir -p "$root/build"
scratch=$(mktemp -d "$root/build/before.XXXXXX")
cleanup() {
  git -C "$root" worktree remove --force "$scratch/tree" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

git -C "$root" worktree add --detach "$scratch/tree" "$revision" >/dev/null
cp "$root/bench/engine_throughput.cpp" "$root/bench/BenchStreams.h" "$scratch/tree/bench/"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
echo "building engine_throughput of $(git -C "$root" rev-parse --short "$revision")..." >&2
cmake -S "$scratch/tree" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVARA_GUI=OFF "${launcher[@]}" >/dev/null
cmake --build "$scratch/build" --target engine_throughput >/dev/null
before=$(find "$scratch/build" -name engine_throughput -type f -perm -u+x | head -n 1)

for ((round = 1; round <= rounds; ++round)); do
  "$before" "$seconds" > "$scratch/before.$round"
  "$after" "$seconds" > "$scratch/after.$round"
done

# The benchmark's notes start with "#" and its header with "stream"; the
# notes on what each side does per chunk are the same for both programs.
grep -E '^# (engine|vterm):' "$scratch/after.1" || true
table_rows() {
  local side=$1
  shift
  awk -v side="$side" '!/^(#|stream )/ { print side, $0 }' "$@"
}
{
  table_rows before "$scratch"/before.*
  table_rows after "$scratch"/after.*
} > "$scratch/rows"

# A row: side, stream name (words), chunk, engine MB/s, vterm MB/s,
# ratio ("12.3x"), engine checksum, whether the engine's and libvterm's
# screens agree.
awk '
  {
    side = $1; n = NF
    name = $2; for (k = 3; k <= n - 6; ++k) name = name " " $k
    key = name SUBSEP $(n - 5)
    if (!(key in seen)) { seen[key] = 1; order[++rows] = key }
    mbs = $(n - 4) + 0; ratio = $(n - 2); sub(/x$/, "", ratio); ratio += 0
    if (mbs > best[side, key]) best[side, key] = mbs
    if (ratio > bestRatio[side, key]) bestRatio[side, key] = ratio
    sum[side, key] = $(n - 1)
  }
  END {
    printf "%-20s %7s %11s %11s %8s %9s %9s %s\n", "stream", "chunk", "before MB/s", "after MB/s", "speed-up",
           "before x", "after x", "screens"
    for (r = 1; r <= rows; ++r) {
      key = order[r]; split(key, part, SUBSEP)
      b = best["before", key]; a = best["after", key]
      printf "%-20s %7s %11.1f %11.1f %7.2fx %8.2fx %8.2fx %s\n", part[1], part[2], b, a, (b > 0 ? a / b : 0),
             bestRatio["before", key], bestRatio["after", key],
             sum["before", key] == sum["after", key] ? "same" : "DIFFER"
    }
  }' "$scratch/rows"
