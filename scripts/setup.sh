#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (missing packages only); with
# --example, only what building and running the bundled example needs.
set -euo pipefail
example_packages=(cmake g++ ninja-build libfltk1.3-dev)
packages=(cmake g++ ninja-build googletest libgtest-dev libgmock-dev
          python3-numpy python3-scipy
          libfltk1.3-dev xvfb xauth xdotool x11-apps ghostscript libbenchmark-dev chromium
          clang libclang-rt-dev)
[ "${1:-}" = --example ] && packages=("${example_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
