#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and benchmarks need (as root).
set -euo pipefail

packages=(
    build-essential cmake ccache pkg-config
    qt6-base-dev libqt6sql6-ibase
    # The toolkit's own dialog texts in Japanese.
    qt6-translations-l10n
    # The member picker asks the input method framework (fcitx5, IBus) for hiragana over D-Bus.
    libqt6dbus6
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
    libicu-dev
    fonts-ipafont-mincho fonts-ipafont-gothic fontconfig
    xvfb xauth procps util-linux
    # F1 opens the help document with the desktop's registered PDF viewer.
    xdg-utils mupdf
    # The help document is laid out from HTML and CSS; its test reads the PDF back.
    weasyprint python3-markdown poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Lets the Windows font names the windows ask for draw in the matching Japanese faces.
src_dir=$(cd "$(dirname "$0")/.." && pwd)
install -D -m 644 "$src_dir/resources/fonts/65-holtrane-japanese.conf" \
    /etc/fonts/conf.d/65-holtrane-japanese.conf
fc-cache -f >/dev/null 2>&1 || true
