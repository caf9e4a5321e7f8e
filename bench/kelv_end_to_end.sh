#!/usr/bin/env bash
# How fast the terminal program shows a host's flood: loopback_flood listens
# on 127.0.0.1 and sends the mixed GBK screen stream to a kelv started
# offscreen on a telnet session pointing at it, and prints MB/s once kelv
# has taken in the last byte (it answers a status request sent after it).
#   bench/kelv_end_to_end.sh [build-dir [megabytes]]   (default build/release, 50)
# KELV_WRAPPER, when set, is put before the kelv command (a profiler, say:
# KELV_WRAPPER="perf record -g -o /tmp/kelv.perf").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build/release}")
megabytes=${2:-50}
kelv="$build/bin/kelv"
flood="$build/bin/loopback_flood"
for program in "$kelv" "$flood"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program (build first)" >&2
    exit 1
  fi
done

data=$(mktemp -d /tmp/kelvara-flood.XXXXXX)
flood_pid=""
kelv_pid=""
cleanup() {
  [ -n "$kelv_pid" ] && kill "$kelv_pid" 2>/dev/null || true
  [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$data/flood.out"
"$flood" "$megabytes" > "$data/flood.out" &
flood_pid=$!
exec 3< "$data/flood.out"
read -r port <&3

export KELVARA_DATA_DIR="$data"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$data/Vondel/sessions"
key=qz$(printf '%08x' $(( $(date +%s) & 0xffffffff )))
session="$data/Vondel/sessions/$key.conf"
{
  printf '[VersionInfo]\r\n{\r\n\t[Version] = "v1.0.0.0"\r\n}\r\n\r\n'
  printf '[Task Name Setting]\r\n{\r\n\t[TaskName] = "flood"\r\n}\r\n\r\n'
  printf '[Global Parameters]\r\n{\r\n'
  printf '\t[Communication Mode] = 1\r\n'
  printf '\t[Host Name] = "127.0.0.1"\r\n'
  printf '\t[Host Port] = %d\r\n' "$port"
  printf '\t[Connection Protocol] = 0\r\n'
  printf '\t[Local] = 0\r\n'
  printf '\t[Support GBK] = 1\r\n'
  printf '\t[Color Mode] = 1\r\n'
  printf '\t[Background Color] = 0\r\n'
  printf '\t[Foreground Color] = 0xc0c0c0\r\n'
  printf '}\r\n\r\n'
  printf '[Function Keys]\r\n{\r\n}\r\n'
} > "$session"
printf '%s | %s\r\n' "$key" "$session" > "$data/Vondel/sessions.lst"

${KELV_WRAPPER:-} "$kelv" "$key" > "$data/kelv.log" 2>&1 &
kelv_pid=$!

status=0
cat <&3 || true
wait "$flood_pid" || status=$?
flood_pid=""
if [ "$status" -ne 0 ]; then
  echo "the flood did not complete; kelv said:" >&2
  tail -20 "$data/kelv.log" >&2
fi
exit "$status"
