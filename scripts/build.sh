#!/usr/bin/env bash
# build.sh DIR [--target=NAME...] [cmake options...]: configure and build into DIR (only the
# named targets when there are any). Without options a tree is configured only the first time;
# options given are applied to the tree every time.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
targets=()
options=()
for arg in "$@"; do
    case $arg in
    --target=*) targets+=("${arg#--target=}") ;;
    *) options+=("$arg") ;;
    esac
done
set -- ${options[@]+"${options[@]}"}
# The compilers' and the linker's memory in huge pages where the kernel gives them on request
# (transparent huge pages set to madvise): clang and lld spend a third less processor time so,
# mostly in page faults and address translation. glibc's own switch, harmless elsewhere.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # Paths relative to the checkout's parent, so trees side by side share the cache.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)}
    # The test programs' precompiled header is only cached with these.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
    # Warnings are errors in every build the scripts make; later options may still say otherwise.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON "${launcher[@]}" "$@" >/dev/null
fi
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
    cmake --build "$dir" -j "$(nproc)"
fi
