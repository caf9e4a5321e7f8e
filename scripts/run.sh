#!/usr/bin/env bash
# Builds the suite and starts it: the connection manager when it is built,
# else a terminal on a local session, else it says what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup-deps.sh
cmake -S "$root" -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"

bin=build/release/bin
if [ -x "$bin/kelvmgr" ]; then
  exec "$bin/kelvmgr" "$@"
elif [ -x "$bin/kelv" ] && [ -x "scripts/local-session.sh" ]; then
  exec bash scripts/local-session.sh "$bin/kelv"
fi
echo "Built:"
find build/release -maxdepth 3 -type f -executable \( -name 'kelv*' -o -name 'Dovix' -o -name 'Pimla' -o -name 'lib*.a' -o -name 'lib*.so' \) | sort
