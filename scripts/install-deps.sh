#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, if anything is missing.
set -euo pipefail
PKGS=(cmake ninja-build g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev
      libbenchmark-dev libvterm-dev faketime socat clang strace
      dpkg-dev man-db lintian)
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
