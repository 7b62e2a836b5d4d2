#!/usr/bin/env bash
# Installs what is needed, builds the program (and velmora-admin for the demo library), creates a demo library database beside the program when
# none exists, and starts velmora.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}" --target velmora velmora-admin
bin="$top/build/bin"
# A Config.ini that only keeps window settings still means the file database: only a server
# database chosen there ([Database] DBType other than 0) stands in for the demo file.
if [ ! -f "$bin/Codexa.DB" ] && ! grep -Eq '^DBType=[1-9]' "$bin/Config.ini" 2>/dev/null; then
  "$bin/velmora-admin" init-db
  "$bin/velmora-admin" demo-data --titles 2000 --copies-per-title 3 --readers 300 --loans 3000
fi
exec "$bin/velmora" "$@"
