#!/usr/bin/env bash
# fuzz.sh TARGET TREE: runs one fuzz target from its seeds for VK_FUZZ_SECONDS (default 5); a
# CTest entry of a VK_FUZZ tree (cmake/vk.cmake). Its corpus grows in TREE/corpus/NAME, its
# report goes to TREE/NAME.log, and the end of that report to the entry's output on a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
target=$1 tree=$2
name=$(basename "$target")
seconds=${VK_FUZZ_SECONDS:-5}
corpus="$tree/corpus/$name"
mkdir -p "$corpus"
seeds=()
[ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
# The page fuzzer also starts from the test pages, kept once under tests/html.
[ "$name" = fuzz_page ] && seeds+=(tests/html/pages)
# A folder of its own for temporary files, which must be empty again afterwards.
tmp="$tree/tmp/$name"
rm -rf "$tmp" && mkdir -p "$tmp"
log="$tree/$name.log"
# -close_fd_mask=2: the targets' own console messages are noise; libFuzzer and the sanitizers
# keep writing their reports to the log.
if ! TMPDIR="$tmp" "$target" -max_total_time="$seconds" -print_final_stats=0 -close_fd_mask=2 \
    "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz $name: FAILED"
    tail -40 "$log"
    exit 1
fi
if [ -n "$(ls -A "$tmp")" ]; then
    echo "fuzz $name: FAILED: left behind in $tmp:"
    ls -A "$tmp"
    exit 1
fi
echo "fuzz $name: ok"
