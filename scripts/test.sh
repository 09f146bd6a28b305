#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh --fast   the normal build's tests only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-layers.sh
jobs=$(nproc)
fuzz_seconds=${VK_FUZZ_SECONDS:-15}

echo "== normal build"
scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
[ "${1:-}" = "--fast" ] && exit 0

echo "== release build (libraries and programs, built only)"
# Every standard build type must build: the optimiser at -O3 warns where -O2 does not.
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVK_TESTS=OFF -DVK_BENCH=OFF

echo "== sanitizer build (address, undefined)"
# Light optimisation and line tables only: the sanitizers need no more, and it builds fast.
scripts/build.sh build-asan -DVK_SANITIZE=ON -DVK_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== fuzz targets (${fuzz_seconds}s each)"
scripts/build.sh build-fuzz -DVK_FUZZ=ON -DVK_BENCH=OFF -DVK_TESTS=OFF -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
mapfile -t targets < <(find build-fuzz -maxdepth 4 -type f -name 'fuzz_*' -perm -u+x | sort)
failed=0
for t in "${targets[@]}"; do
    name=$(basename "$t")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
    # The page fuzzer also starts from the test pages, kept once under tests/html.
    [ "$name" = fuzz_page ] && seeds+=(tests/html/pages)
    # -close_fd_mask=2: the targets' own console messages are noise; libFuzzer and the
    # sanitizers keep writing their reports to the log.
    # A folder of its own for temporary files, which must be empty again afterwards.
    tmp="build-fuzz/tmp/$name"
    rm -rf "$tmp" && mkdir -p "$tmp"
    if TMPDIR="$PWD/$tmp" "$t" -max_total_time="$fuzz_seconds" -print_final_stats=0 -close_fd_mask=2 \
        "$corpus" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1; then
        if [ -n "$(ls -A "$tmp")" ]; then
            echo "fuzz $name: FAILED: left behind in $tmp:"; ls -A "$tmp"; failed=1
        else
            echo "fuzz $name: ok"
        fi
    else
        echo "fuzz $name: FAILED"; tail -40 "build-fuzz/$name.log"; failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "all tests passed"
