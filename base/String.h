// String: a handle to a shared, reference-counted, NUL-terminated text. Copies share one
// representation and allocate nothing; every change builds a new representation, so other
// holders never see it. The null handle (what a failed allocation leaves) reads as "".
//
// StringPool: makes many short Strings that share a few blocks of memory, for the texts a file
// is read into.
//
// StringArray: the owning list of heap Strings, with find and sort by comparator.
// StringList: a list of Strings held in one array, for lists a file can make long or many.
#pragma once
#include "base/PtrArray.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class String {
  public:
    // Borrow::Yes keeps the caller's pointer instead of copying; the caller then keeps that
    // text alive and unchanged while any copy of the String exists.
    enum class Borrow { No, Yes };

    String();                                             // "", allocating nothing
    String(const char* text, Borrow borrow = Borrow::No); // null text: the null handle
    String(const char* data, int32_t length); // up to the first NUL or length characters
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text); // the text may lie inside this String's own
    String& release();
    String& append(const char* data, int32_t length);
    String& append(const char* text);
    String& operator+=(const String& other);
    String& operator+=(const char* text);

    int32_t length() const;    // counted on every call
    const char* c_str() const; // "" for the null handle
    operator const char*() const { return c_str(); }
    bool isNull() const { return m_text == nullptr; }

    // Comparators for StringArray: sort gets pointers to two slots, find gets the key (a
    // String) and an element. Byte-wise and case-sensitive, negative / 0 / positive.
    static int compareItems(const void* a, const void* b);
    static int compareKey(const void* key, const void* item);

  private:
    friend class StringPool;
    // The shared part, in one allocation: the count, then room for the text. A pool's block
    // holds many texts one after another, and its count is that of every handle into it.
    struct StringRep {
        int32_t refcount; // the handles holding it (a pool's own hold counts as one)
    };
    static StringRep* makeRep(std::size_t room); // room characters after the count; 1 holder
    static char* textOf(StringRep* rep) { return reinterpret_cast<char*>(rep + 1); }
    String(StringRep* rep, const char* text); // one more holder of rep
    void drop();

    StringRep* m_rep = nullptr;   // null for borrowed text and for the null handle
    const char* m_text = nullptr; // null only for the null handle
};

class StringPool {
  public:
    StringPool() = default;
    ~StringPool(); // gives up the pool's hold: each block goes with the last String in it
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // What String(data, length) makes, with its text placed in the pool's current block; the
    // null handle when there is no memory. A String keeps its whole block alive, so a text
    // kept long after the others holds at most one block.
    String make(const char* data, int32_t length);

  private:
    void releaseBlock();

    String::StringRep* m_block = nullptr; // the block being filled, held by the pool
    char* m_free = nullptr;               // its first unused character
    std::size_t m_room = 0;               // characters left there
    std::size_t m_nextSize = 1024;        // the next block's room; doubles up to a limit
};

String operator+(const String& a, const String& b);
bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
std::ostream& operator<<(std::ostream& out, const String& s);
std::istream& operator>>(std::istream& in, String& s);

class StringList {
  public:
    StringList() = default;
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // Stores a copy of s (sharing its text), doubling the array when it is full: 1 stored,
    // 0 no memory (nothing changed).
    [[nodiscard]] int append(const String& s);
    // Room for at least capacity Strings: 1 done, 0 no memory (nothing changed).
    [[nodiscard]] int reserve(int32_t capacity);
    void clear();

    // No bounds check: 0 <= i < count. The pointer holds until the list next grows.
    String* at(int32_t i) const { return m_items + i; }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

  private:
    bool holdsFirstInside() const { return m_items == reinterpret_cast<const String*>(m_first); }

    // Room for the first String inside the list: a list of one (most keys) allocates nothing.
    alignas(String) unsigned char m_first[sizeof(String)];
    String* m_items = reinterpret_cast<String*>(m_first); // m_first, or the heap array
    int32_t m_count = 0;
    int32_t m_capacity = 1;
};

class StringArray : public PtrList<String> {
  public:
    StringArray() : PtrList<String>(10, 10) {}
    using PtrList<String>::append;
    // Stores a heap copy of s (the copy shares s's text): 1 stored, 0 no memory.
    [[nodiscard]] int append(const String& s);
};
