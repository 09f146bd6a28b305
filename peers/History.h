// What one connection of the test service did (kinds received, registry packets, forms, ...),
// kept for the tests and the service's log. A client decides how much it does, so a history
// holds no more than its bound in memory: past it the older half goes, and only the count of
// what went is kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Heap memory an entry takes beyond its own object.
inline size_t heapOf(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}
inline size_t heapOf(const std::vector<uint8_t>& v) {
    return v.capacity();
}

template <class T> class History {
  public:
    // Bytes of memory one history may take.
    static constexpr size_t kBound = 64 * 1024;

    void add(T entry) {
        m_heap += heapOf(entry);
        m_entries.push_back(std::move(entry));
        while (bytes() > kBound) dropOlderHalf();
    }
    // The entries kept, oldest first.
    const std::vector<T>& entries() const { return m_entries; }
    // Entries ever added; the first total() - entries().size() of them have gone.
    size_t total() const { return m_dropped + m_entries.size(); }
    size_t dropped() const { return m_dropped; }
    // The memory the history takes.
    size_t bytes() const { return m_entries.capacity() * sizeof(T) + m_heap; }

  private:
    // Into a vector of the size kept, so that its spare room goes too, and a busy connection
    // pays for this only now and then.
    void dropOlderHalf() {
        const size_t from = (m_entries.size() + 1) / 2;
        std::vector<T> kept;
        kept.reserve(m_entries.size() - from);
        m_heap = 0;
        for (size_t i = from; i < m_entries.size(); ++i) {
            m_heap += heapOf(m_entries[i]);
            kept.push_back(std::move(m_entries[i]));
        }
        m_dropped += from;
        m_entries.swap(kept);
    }

    std::vector<T> m_entries;
    size_t m_heap = 0;
    size_t m_dropped = 0;
};
