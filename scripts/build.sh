#!/usr/bin/env bash
# Installs what is missing and builds into build/ (incremental).
set -euo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
bash "$src_dir/scripts/install-deps.sh"
cmake -S "$src_dir" -B "$src_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src_dir/build" -j"$(nproc)"
