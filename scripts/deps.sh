#!/usr/bin/env bash
# Installs the Debian packages a step needs, when they are missing.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libqt6network6 libqt6concurrent6 libqt6test6
  libicu-dev libssl-dev libcurl4-openssl-dev libzip-dev
  fonts-dejavu-core fonts-noto-color-emoji qt6-image-formats-plugins)
test_pkgs=(radicale python3-radicale python3-passlib python3-bcrypt apache2-utils xandikos
  python3-cryptography curl openssl git xvfb xauth x11-utils imagemagick
  mingw-w64 clang libclang-rt-14-dev
  cyrus-imapd cyrus-caldav sasl2-bin php-sabre-dav php-cli php-sqlite3
  unzip zip xdotool tesseract-ocr python3-vobject)

wanted=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then
  wanted+=("${test_pkgs[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
