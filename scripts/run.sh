#!/usr/bin/env bash
# Builds the programs and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
if [ -x build/setup/setup ]; then
    mkdir -p build/run
    cd build/run
    [ -f vornakel.ini ] || cp ../../assets/vornakel.ini . 2>/dev/null || true
    exec ../setup/setup
fi
echo "run: nothing to run yet" >&2
exit 1
