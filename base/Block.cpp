/*
 * Keeps a heap buffer and its length in step. Copying goes through set, which fills new storage
 * before giving up the old, while moving hands the pointer over and empties the source. resize
 * reallocates, so the leading bytes carry over.
 */
#include "base/Block.h"

#include "base/mem.h"

#include <cstring>
#include <ostream>

// The members start as null and 0, so a set that refuses or fails leaves an empty block.
Block::Block(const void* data, int32_t length) {
    set(data, length);
}

Block::Block(const Block& other) {
    set(other.m_data, other.m_length);
}

Block::Block(Block&& other) noexcept : m_data(other.m_data), m_length(other.m_length) {
    // The source's destructor still runs and would otherwise free the same bytes again.
    other.m_data = nullptr;
    other.m_length = 0;
}

Block::~Block() {
    mem_free(m_data);
}

Block& Block::operator=(const Block& other) {
    if (this != &other) set(other.m_data, other.m_length);
    return *this;
}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        mem_free(m_data);
        m_data = other.m_data;
        m_length = other.m_length;
        other.m_data = nullptr;
        other.m_length = 0;
    }
    return *this;
}

int Block::resize(int32_t n) {
    if (n < 0) return 0;
    if (n == 0) {
        mem_free(m_data);
        m_data = nullptr;
        m_length = 0;
        return 1;
    }
    auto* p = static_cast<uint8_t*>(mem_realloc(m_data, std::size_t(n)));
    // Tested before m_data is overwritten; otherwise a failure would lose the old pointer.
    if (!p) return 0;
    m_data = p;
    m_length = n;
    return 1;
}

void Block::set(const void* data, int32_t n) {
    if (n < 0) return;
    if (n == 0) {
        (void)resize(0);
        return;
    }
    if (!data) return;
    // Fresh storage, not a realloc: data may point into the bytes being replaced.
    auto* p = static_cast<uint8_t*>(mem_alloc(std::size_t(n)));
    if (!p) return;
    std::memcpy(p, data, std::size_t(n));
    mem_free(m_data);
    m_data = p;
    m_length = n;
}

std::ostream& operator<<(std::ostream& out, const Block& block) {
    return out << "<block size=" << block.length() << ">";
}
