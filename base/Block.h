// Block: a heap byte block that owns its bytes and is never shared: copying copies the bytes.
// Raw message data (registry packets, page chunks, file pieces) travels in Blocks.
#pragma once
#include <cstdint>
#include <iosfwd>

class Block {
  public:
    Block() = default;
    Block(const void* data, int32_t length); // a negative length gives an empty block
    Block(const Block& other);
    Block(Block&& other) noexcept;
    ~Block();
    // Assignment copies the bytes; when they cannot be had the block is left as it was.
    Block& operator=(const Block& other);
    Block& operator=(Block&& other) noexcept;

    // n > 0: storage of n bytes keeping the first min(old, n) (the rest undefined); n == 0:
    // empty. 1 done; 0 when n is negative or the storage cannot be had (block unchanged).
    [[nodiscard]] int resize(int32_t n);
    // Replaces the contents with n bytes from data (which may lie inside this block); n == 0
    // empties it. On failure (negative n, null data, no memory) the block is unchanged.
    void set(const void* data, int32_t n);

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int32_t length() const { return m_length; }

  private:
    uint8_t* m_data = nullptr; // null exactly when m_length is 0
    int32_t m_length = 0;
};

// "<block size=N>": the trace never shows the bytes.
std::ostream& operator<<(std::ostream& out, const Block& block);
