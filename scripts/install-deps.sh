#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# With everything installed it does nothing: no package list update, no network, no root.
set -euo pipefail

# Real package names only: a virtual package (one that others provide) never reads as installed,
# and would send every run to apt-get.
packages=(
  cmake ninja-build g++ clang pkg-config
  qt6-base-dev qt6-svg-dev
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libharfbuzz-dev libfreetype-dev libjpeg-dev zlib1g-dev
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd libheif-dev libicu-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox imagemagick qpdf poppler-utils mupdf-tools libimage-exiftool-perl openssl
  breeze-icon-theme fonts-dejavu-core fonts-dejavu-extra
  fonts-ecolier-court fonts-dkg-handwriting fonts-dancingscript fonts-texgyre fonts-urw-base35
)

# One query for all of them; a package dpkg has never heard of is simply not listed.
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for package in "${packages[@]}"; do
  if [[ "$installed" != *" $package:installed "* ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Missing packages: ${missing[*]}"
# The environment is passed as part of the command: sudo resets the caller's environment.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "error: installing them needs root, and sudo is not available." >&2
    echo "Run as root: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
