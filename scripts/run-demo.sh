#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo workspace with a sample suite database if
# there is none, and starts the program there on the embedded default (no settings file).
set -euo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
bash "$src_dir/scripts/build.sh"

workspace="$src_dir/workspace"
mkdir -p "$workspace/work"
if [ ! -f "$workspace/KORVANTE.FDB" ]; then
    "$src_dir/build/tools/sampledb/make_sample_db" --size demo "$workspace/KORVANTE.FDB"
fi
# The help document the build wrote, where F1 looks for it: the working directory.
cp "$src_dir/build/src/app/HOLTRANE.PDF" "$workspace/work/HOLTRANE.PDF"

cd "$workspace/work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No desktop: run on a virtual screen of the reference size.
    exec xvfb-run -a -s "-screen 0 1680x1050x24" "$src_dir/build/src/app/HOLTRANE"
fi
exec "$src_dir/build/src/app/HOLTRANE"
