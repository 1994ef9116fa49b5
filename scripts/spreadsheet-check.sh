#!/usr/bin/env bash
# Checks the CSV export and the price import against a real spreadsheet: LibreOffice Calc
# (Debian's libreoffice-calc, installed here when missing, as root) opens a list exported by F10,
# saves it as CSV again, and the check looks that texts stayed texts and that reading the saved
# file back into the list changes nothing. It takes a few minutes, so the test suite leaves it
# out unless this script runs it.
set -euo pipefail
src_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HRN_BUILD_DIR:-$src_dir/build}

if ! command -v soffice >/dev/null 2>&1; then
    echo "installing: libreoffice-calc"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends libreoffice-calc
fi

bash "$src_dir/scripts/install-deps.sh"
cmake -S "$src_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target test_prices

cd "$build_dir"
HRN_SPREADSHEET_CHECK=1 QT_QPA_PLATFORM=offscreen HRN_SOURCE_DIR="$src_dir" \
    ./tests/test_prices spreadsheetRoundTrip
