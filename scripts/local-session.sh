#!/usr/bin/env bash
# Starts a terminal on a local session (local mode: keys echo on the screen,
# no host needed) in a temporary data folder of its own. Used by run.sh
# while no connection manager is built; also handy on its own:
#   scripts/local-session.sh [path/to/kelv]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# A path given is taken from where the script was started.
kelv=$(realpath -m -- "${1:-$root/build/release/bin/kelv}")
if [ ! -x "$kelv" ]; then
  echo "no terminal program at $kelv (build first)" >&2
  exit 1
fi

data=$(mktemp -d /tmp/kelvara-local.XXXXXX)
trap 'rm -rf "$data"' EXIT
trap 'exit 130' INT TERM
export KELVARA_DATA_DIR="$data"
mkdir -p "$data/Vondel/sessions"

key=qz$(printf '%08x' $(( $(date +%s) & 0xffffffff )))
session="$data/Vondel/sessions/$key.conf"

# Session files are GBK text with CRLF lines; the reader starts from the
# built-in defaults, so only what differs is written.
{
  printf '[VersionInfo]\r\n{\r\n\t[Version] = "v1.0.0.0"\r\n}\r\n\r\n'
  printf '[Task Name Setting]\r\n{\r\n\t[TaskName] = "本地终端"\r\n}\r\n\r\n'
  printf '[Global Parameters]\r\n{\r\n'
  printf '\t[Communication Mode] = 1\r\n'
  printf '\t[Window Number] = 0\r\n'
  printf '\t[Local] = 1\r\n'
  printf '\t[Color Mode] = 1\r\n'
  printf '\t[Background Color] = 0\r\n'
  printf '\t[Foreground Color] = 0xc0c0c0\r\n'
  printf '}\r\n\r\n'
  printf '[Function Keys]\r\n{\r\n}\r\n'
} | iconv -f UTF-8 -t GBK > "$session"
printf '%s | %s\r\n' "$key" "$session" > "$data/Vondel/sessions.lst"

"$kelv" "$key"
