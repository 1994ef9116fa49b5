#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Tests of the TCP/IP paths
# use the Firebird server that .ci/run or this script starts on 127.0.0.1.
set -euo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
bash "$src_dir/scripts/build.sh"

source "$src_dir/scripts/fbserver.sh"
if [ -z "${HRN_TEST_FB_PASSWORD:-}" ] && [ "$(id -u)" = 0 ]; then
    fbserver_start
    trap fbserver_stop EXIT
fi

cd "$src_dir/build"
ctest --output-on-failure -j2 "$@"
