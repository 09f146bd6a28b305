// PtrArray: the one growable container, an array of untyped pointers that grows by a fixed
// step. PtrList<T> owns what it holds and deletes elements as they leave; PtrRefList<T> only
// refers to elements somebody else owns. Neither wrapper adds data to PtrArray.
#pragma once
#include <cstdint>
#include <cstdlib>

// comparator(key, element) for find: 0 means the element matches.
using FindComparator = int (*)(const void* key, const void* item);
// qsort-style comparator for sort: receives pointers to two slots.
using SortComparator = int (*)(const void* a, const void* b);

class PtrArray {
  public:
    PtrArray(int32_t capacity, int32_t growth);
    ~PtrArray();
    PtrArray(const PtrArray&) = delete; // the slot array has one owner
    PtrArray& operator=(const PtrArray&) = delete;

    // 1 stored, 0 refused (unusable array or no memory to grow; nothing changed).
    [[nodiscard]] int append(void* item);
    // 1 stored at slot i (0 <= i < count), 0 refused.
    [[nodiscard]] int insert(void* item, int32_t i);
    // Makes room for at least capacity slots at once, for a caller that knows a list will be
    // long: growing by the fixed step alone copies the slots over and over. 1 done (also when
    // there is room already), 0 refused (unusable array or no memory; nothing changed).
    [[nodiscard]] int reserve(int32_t capacity);
    void remove(int32_t i); // detaches slot i; out of range does nothing
    void clear() {
        if (m_count > 0) m_count = 0;
    }
    int32_t find(const void* key, FindComparator comparator) const;
    void sort(SortComparator comparator);

    void*& at(int32_t i) { return m_items[i]; } // no bounds check: 0 <= i < count
    void* at(int32_t i) const { return m_items[i]; }
    int32_t count() const { return m_count; } // -1 when the first allocation failed
    int32_t capacity() const { return m_capacity; }
    int32_t growth() const { return m_growth; }
    void** items() { return m_items; }

  private:
    void** m_items = nullptr; // null when the first allocation failed
    int32_t m_count = 0;      // -1 marks an unusable array
    int32_t m_capacity = 0;
    int32_t m_growth = 0;
};

// An owning list: after a successful append the list owns the element; after a failed one
// (0) the caller still does.
template <typename T> class PtrList {
  public:
    explicit PtrList(int32_t capacity = 10, int32_t growth = 10) : m_array(capacity, growth) {}
    ~PtrList() { deleteAll(); }
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    [[nodiscard]] int append(T* item) { return m_array.append(item); }
    [[nodiscard]] int insert(T* item, int32_t i) { return m_array.insert(item, i); }
    [[nodiscard]] int reserve(int32_t capacity) { return m_array.reserve(capacity); }
    T* at(int32_t i) const { return static_cast<T*>(m_array.at(i)); }
    int32_t count() const { return m_array.count(); }
    int32_t capacity() const { return m_array.capacity(); }

    int32_t find(const T* key, FindComparator comparator) const {
        return m_array.find(key, comparator);
    }
    int32_t find(const T& key, FindComparator comparator) const {
        return m_array.find(&key, comparator);
    }
    void sort(SortComparator comparator) { m_array.sort(comparator); }

    void deleteItem(T* item) { delete item; }
    // Deletes the element in slot i and closes the gap; out of range does nothing.
    void removeAt(int32_t i) {
        if (i < 0 || i >= count()) return;
        T* item = at(i);
        m_array.remove(i);
        deleteItem(item);
    }
    // Detaches slot i and hands its element to the caller; null when out of range.
    T* remove(int32_t i) {
        if (i < 0 || i >= count()) return nullptr;
        T* item = at(i);
        m_array.remove(i);
        return item;
    }
    void clear() {
        deleteAll();
        m_array.clear();
    }
    void** items() { return m_array.items(); }

  private:
    void deleteAll() {
        for (int32_t i = 0; i < count(); ++i) deleteItem(at(i));
    }
    PtrArray m_array;
};

// A list that refers to elements owned elsewhere (a panel's widgets): nothing is deleted.
template <typename T> class PtrRefList {
  public:
    explicit PtrRefList(int32_t capacity = 10, int32_t growth = 10) : m_array(capacity, growth) {}
    PtrRefList(const PtrRefList&) = delete;
    PtrRefList& operator=(const PtrRefList&) = delete;

    [[nodiscard]] int append(T* item) { return m_array.append(item); }
    T* at(int32_t i) const { return static_cast<T*>(m_array.at(i)); }
    int32_t count() const { return m_array.count(); }
    int32_t capacity() const { return m_array.capacity(); }
    int32_t find(const T* key, FindComparator comparator) const {
        return m_array.find(key, comparator);
    }
    void clear() { m_array.clear(); }

  private:
    PtrArray m_array;
};
