#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine does not have yet. Safe to run again: installed packages are skipped.
# With --list it prints the packages it installs, one a line, and does nothing.
set -euo pipefail

# Beside the compilers, libraries and test peers: GIO's settings (the
# desktop's keybindings), the schemas of GNOME's settings daemon that hold
# them and the gsettings tool the tests read them back with; and llvm, the
# fuzz build's archiver (CMake takes llvm-ar next to clang when it is there)
# and llvm-symbolizer for readable fuzz crash reports.
packages=(
  build-essential cmake ninja-build clang libclang-rt-dev llvm
  qt6-base-dev libicu-dev libssl-dev libgtest-dev libgmock-dev libvterm-dev zlib1g-dev
  desktop-file-utils socat inetutils-telnetd fonts-wqy-zenhei fonts-dejavu-core
  xvfb xauth vttest bc python3-cryptography-vectors qt6-translations-l10n libxcb1-dev
  libx11-dev unifont libfreetype-dev pkg-config libibus-1.0-dev ibus dbus
  libglib2.0-dev gnome-settings-daemon-common libglib2.0-bin
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
