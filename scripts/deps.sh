#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail
packages=(
    g++ clang libclang-rt-14-dev cmake ninja-build make
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
    clang-format ccache lld
    xvfb libx11-dev libxtst-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
