#!/usr/bin/env bash
# Host calls stay below the platform layer: the program's own folders reach the PC only
# through platform/ headers. peers/ and tools/ run on the host and may use it directly.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#include *<(sys/socket\.h|netinet/|arpa/|netdb\.h|termios\.h|SDL|png\.h|sys/mman\.h|sys/stat\.h|poll\.h|sys/select\.h|ft2build\.h)'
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

# Layers run one way: a folder includes only from its own layer and the ones below it. The
# screens' three folders form one layer; setup/ stands beside the client on config/.
layers=(platform base config message comms service ui html "screens noticeboard competition" setup)
back=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    above=()
    for ((j = i + 1; j < ${#layers[@]}; j++)); do
        for d in ${layers[j]}; do above+=("$d"); done
    done
    [ ${#above[@]} -eq 0 ] && continue
    here=()
    for d in ${layers[i]}; do [ -d "$d" ] && here+=("$d"); done
    [ ${#here[@]} -eq 0 ] && continue
    up=$(IFS='|'; echo "${above[*]}")
    if grep -rnE "#include *\"($up)/" "${here[@]}"; then back=1; fi
done
if [ "$back" -ne 0 ]; then
    echo "check-layers: an include runs back up the layers (above)" >&2
    exit 1
fi
