// Record references for message bodies. Answers such as Afind and Anext hand a decoded
// record to a screen in a 32-bit field, and a pointer does not fit in one: the sender puts
// the record in this table and sends the handle; the receiver looks the handle up. A handle
// names one slot and the slot's generation, so a handle whose record has been taken out
// finds nothing, instead of whatever now lives at that slot.
//
// The owner of a record (the client API's reply area, a browser's list) adds it while it is
// valid and removes it before the record goes away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class RecordTable {
  public:
    // The record's handle (the same one while it stays in the table); 0 for a null record or
    // when the table is full. 0 is what the bodies use for "no record".
    [[nodiscard]] int32_t add(const void* record);
    // The record, or null for 0 and for handles that are stale or were never given out.
    void* find(int32_t handle) const;
    template <class T> T* find(int32_t handle) const { return static_cast<T*>(find(handle)); }
    void remove(int32_t handle);
    int count() const { return m_used; }

  private:
    struct Slot {
        const void* record = nullptr;
        uint16_t generation = 1;
    };
    static int32_t handleOf(int index, uint16_t generation);
    int indexOf(int32_t handle) const;

    std::vector<Slot> m_slots;
    std::vector<int> m_free;
    int m_used = 0;
};

// The one table for the client's record references.
RecordTable& recordTable();
