/*
 * Holds untyped pointers in one allocation and never follows them itself. append grows through
 * reserve, and insert opens its slot through append. Growing moves the slots to new storage, so an
 * address from items or at must not be kept across it.
 */
#include "base/PtrArray.h"

#include "base/mem.h"

#include <cstring>

PtrArray::PtrArray(int32_t capacity, int32_t growth)
    : m_capacity(capacity > 0 ? capacity : 0), m_growth(growth > 0 ? growth : 1) {
    // A zero growth would leave a full array that can never take another element.
    m_items = static_cast<void**>(mem_alloc(sizeof(void*) * std::size_t(m_capacity)));
    if (!m_items) {
        m_count = -1;
        m_capacity = 0;
    }
}

PtrArray::~PtrArray() {
    mem_free(m_items);
}

int PtrArray::append(void* item) {
    if (m_count < 0) return 0;
    // Compared by subtraction, since the sum itself could overflow. With capacity 10 and growth
    // 10, the eleventh append reserves 20.
    if (m_count == m_capacity &&
        (m_capacity > INT32_MAX - m_growth || !reserve(m_capacity + m_growth)))
        return 0;
    m_items[m_count++] = item;
    return 1;
}

int PtrArray::reserve(int32_t capacity) {
    if (m_count < 0) return 0;
    if (capacity <= m_capacity) return 1;
    void** grown = static_cast<void**>(mem_alloc(sizeof(void*) * std::size_t(capacity)));
    if (!grown) return 0;
    if (m_count > 0) std::memcpy(grown, m_items, sizeof(void*) * std::size_t(m_count));
    mem_free(m_items);
    m_items = grown;
    m_capacity = capacity;
    return 1;
}

int PtrArray::insert(void* item, int32_t i) {
    // Only inside the array: the slot after the last one is append's job.
    if (m_count < 0 || i < 0 || i >= m_count) return 0;
    if (!append(nullptr)) return 0;
    // Runs from the end down so that no slot is overwritten before it is copied: inserting x at 1
    // turns a, b, c, null into a, b, b, c and then a, x, b, c.
    for (int32_t j = m_count - 1; j > i; --j) m_items[j] = m_items[j - 1];
    m_items[i] = item;
    return 1;
}

void PtrArray::remove(int32_t i) {
    if (m_count < 0 || i < 0 || i >= m_count) return;
    for (int32_t j = i; j < m_count - 1; ++j) m_items[j] = m_items[j + 1];
    --m_count;
}

int32_t PtrArray::find(const void* key, FindComparator comparator) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (comparator(key, m_items[i]) == 0) return i;
    return -1;
}

void PtrArray::sort(SortComparator comparator) {
    if (m_count < 2) return;
    // qsort passes the addresses of two slots, so the comparator dereferences once more than one
    // written for find.
    std::qsort(m_items, std::size_t(m_count), sizeof(void*), comparator);
}
