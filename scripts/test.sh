#!/usr/bin/env bash
# Builds in two trees and runs every test: the normal one (gcc at -O3, the Release build type,
# so the optimiser's warnings fail here too) builds the libraries, the programs and the
# benchmarks; one clang tree builds the tests too and runs them under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target for a bounded time. With --fast the normal
# tree builds and runs the tests itself, and no sanitizer tree is built: each tree's tests
# cost as much to build as all the rest, too much for CI to build twice.
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh --fast   the normal build's tests only
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# The tests' share of the machine, as a resource spec for ctest: a test takes one of the
# processors, except the long ones that mostly wait on the programs they run and on the real
# clock, which take one of three times as many waits (cmake/vk.cmake) and so run side by side
# with the rest.
waits=$((3 * jobs))
test_jobs=$((jobs + waits))
test_resources() {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"processors": [{"id": "0", "slots": %d}], "waits": [{"id": "0", "slots": %d}]}]}\n' \
        "$jobs" "$waits" >"$1/resources.json"
    echo "$PWD/$1/resources.json"
}
# run_tests DIR TIMEOUT: the tree's tests by the spec, all in one run. The busy ones (label busy:
# floods beside a player's log-on) each take a processor; they count what the service did while
# he waited, not the time it took, so they hold beside the rest however slow the machine.
run_tests() {
    local spec
    spec=$(test_resources "$1")
    (cd "$1" && ctest --output-on-failure -j "$test_jobs" --resource-spec-file "$spec" \
        --timeout "$2")
}
# Started from their seeds, each target reaches within a few hundredths of the coverage it has
# after 10 s, most all of it; more time goes to the few that still find edges slowly.
fuzz_seconds=${VK_FUZZ_SECONDS:-5}

# Each phase's time on the wall and on the processors, so the log shows where CI spends it.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
phase_name="" phase_wall=$SECONDS phase_cpu=0
phase() {
    # The user and system seconds of every finished child so far; asked in this shell, as a
    # subshell would count only its own children.
    times >"$times_file"
    local cpu
    cpu=$(tail -1 "$times_file" |
        awk '{ s = 0; for (i = 1; i <= 2; ++i) { split($i, t, "m"); s += t[1] * 60 + t[2] } print s }')
    if [ -n "$phase_name" ]; then
        awk -v n="$phase_name" -v w=$((SECONDS - phase_wall)) -v c="$cpu" -v b="$phase_cpu" \
            'BEGIN { printf "== %s: %d s, %.0f s of processor time\n", n, w, c - b }'
    fi
    phase_name=$1 phase_wall=$SECONDS phase_cpu=$cpu
    if [ -n "$phase_name" ]; then echo "== $phase_name"; fi
}

phase "dependencies and layers"
scripts/deps.sh
scripts/check-layers.sh

# Each test program is one CTest entry here, all its tests in one process: a process a test
# cost more than the tests themselves, most of all under the sanitizers.
fast=false
[ "${1:-}" = "--fast" ] && fast=true
in_all=OFF
$fast && in_all=ON
phase "normal build"
# The tests' own sources build at -O0 with the precompiled header (the code they test keeps
# -O3): they are most of the build, and gcc's optimised warnings there come from the standard
# library's inlined code. Each test program and each library is one translation unit, so the
# precompiled header is loaded once a program and the standard headers parsed once a library
# rather than once a file.
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DVK_TEST_FLAGS=-O0 -DVK_PCH=ON \
    -DVK_CTEST_PER_TEST=OFF -DVK_UNITY=ON -DVK_TESTS_IN_ALL=$in_all
# Light optimisation and line tables only: the sanitizers need no more, and it builds fast. The
# tests' own sources at -O0, which builds them in a third of the time; the libraries they test
# and the fuzz targets keep -O1. Each library and each test program is one translation unit, as
# in the normal tree: the headers parsed once a target, not once a file, were a third of this
# tree's build. A tree of one's own still compiles each source alone, so a missing include shows
# there.
build_san() {
    scripts/build.sh build-san -DVK_FUZZ=ON -DVK_BENCH=OFF -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" -DVK_TEST_FLAGS=-O0 \
        -DVK_CTEST_PER_TEST=OFF -DVK_UNITY=ON
}
if $fast; then
    phase "normal tests"
    normal=0
    run_tests build 300 || normal=$?
    phase ""
    exit "$normal"
fi
phase "sanitizer and fuzz build (clang: address, undefined, libFuzzer)"
mkdir -p build-san
san_log=build-san/build.log
san=0
build_san >"$san_log" 2>&1 || san=$?
if [ "$san" -ne 0 ]; then
    cat "$san_log"
    exit "$san"
fi
tail -1 "$san_log"
# The fuzz targets are the tree's CTest entries too (label fuzz, a processor each for its
# bounded time), started once the other entries that take a processor have theirs: they fill
# the processors that the long entries leave while they wait on the real clock.
phase "sanitizer tests and fuzz targets (${fuzz_seconds}s each, beside the long tests)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export VK_FUZZ_SECONDS=$fuzz_seconds
run_tests build-san 600
phase ""
echo "all tests passed"
