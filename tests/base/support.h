// Shared by the base tests: undoing an armed allocation failure, and a file's whole text.
#pragma once
#include "base/mem.h"

#include <fstream>
#include <sstream>
#include <string>

// Disarms the allocation failure a test armed, however the test ends.
struct MemFailureReset {
    ~MemFailureReset() { mem_fail_next(0); }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
