#!/usr/bin/env bash
# Host calls stay below the platform layer: the program's own folders reach the PC only
# through platform/ headers. peers/ and tools/ run on the host and may use it directly.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#include *<(sys/socket\.h|netinet/|arpa/|netdb\.h|termios\.h|SDL|png\.h|sys/mman\.h|poll\.h|sys/select\.h|ft2build\.h)'
dirs=()
for d in base config message comms service ui html screens noticeboard competition setup; do
    [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -eq 0 ] && exit 0
if grep -rnE "$pattern" "${dirs[@]}"; then
    echo "check-layers: host headers outside platform/ (above)" >&2
    exit 1
fi

# clang reads a line that starts with the word module as a C++20 module declaration, which
# breaks the fuzz build: write the module record's type as `struct module` there.
if grep -rnE '^module[[:space:]]*[*&]' --include='*.h' --include='*.cpp' \
    base config message comms service ui html screens noticeboard competition setup peers tools 2>/dev/null; then
    echo "check-layers: a line starts with 'module' (above); write 'struct module' there" >&2
    exit 1
fi
