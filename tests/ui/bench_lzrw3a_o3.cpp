// The decoder at -O3 (the flag is set on this file).
#include "tests/ui/bench_lzrw3a_levels.h"
#include "ui/lzrw3a.h"

#include <cstring>

namespace at_o3 {
#include "ui/lzrw3a.cpp"
}

Lzrw3aLevel lzrw3a_level_o3() {
    return {"O3", at_o3::lzrw3a_decompress, at_o3::lzrw3a_decompress_checked};
}
