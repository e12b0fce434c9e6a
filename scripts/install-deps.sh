#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# and only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-tools-dev qt6-l10n-tools
  libgtest-dev libtiff-dev libssl-dev libidn-dev
  qpdf poppler-utils mupdf-tools libjpeg-turbo-progs libtiff-tools img2pdf
  xvfb xauth jwm fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-wqy-microhei fonts-droid-fallback fonts-crosextra-carlito fonts-crosextra-caladea
  python3-fonttools libharfbuzz-bin libcairo2-dev libhpdf-dev
  imagemagick libemf2svg-dev
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
