// The decoder at -O2 (the flag is set on this file).
#include "tests/ui/bench_lzrw3a_levels.h"
#include "ui/lzrw3a.h"

#include <cstring>

namespace at_o2 {
#include "ui/lzrw3a.cpp"
}

Lzrw3aLevel lzrw3a_level_o2() {
    return {"O2", at_o2::lzrw3a_decompress, at_o2::lzrw3a_decompress_checked};
}
