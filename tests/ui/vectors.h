// The shared LZRW3-A vectors, as the tests and benchmarks read them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string lzrw3a_vector_dir() {
    return std::string(VK_SOURCE_DIR) + "/../shared/vectors/lzrw3a";
}

inline std::vector<uint8_t> read_whole_file(const std::string& path, bool* ok = nullptr) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (ok) *ok = f != nullptr;
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

struct Lzrw3aVector {
    const char* name;
    uint8_t flag; // byte 0 of the stream
};

// Every pair in the shared folder, with the flag its stream must carry.
inline const std::vector<Lzrw3aVector>& lzrw3a_vectors() {
    static const std::vector<Lzrw3aVector> all = {
        {"empty", 1},   {"one", 1},        {"lit17", 1},        {"a40", 0},        {"abc48", 0},
        {"digits", 0},  {"edge_fit80", 0}, {"edge_ghost78", 1}, {"run5000", 0},    {"img64x48", 0},
        {"text20k", 0}, {"text100k", 0},   {"random100k", 1},   {"img640x480", 0},
    };
    return all;
}
