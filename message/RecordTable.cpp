/*
 * Gives records 32-bit handles through a vector of slots and a list of free slot numbers. add
 * reuses the slot freed last before it grows the vector; remove changes the slot's generation,
 * which is what makes indexOf refuse the old handle in find and in a second remove.
 */
#include "message/RecordTable.h"

namespace {
// A handle is (generation << 16) | (slot + 1): positive, never 0, and never below 0x10000,
// so a small number read from the wrong field does not pass for one.
constexpr int maxSlots = 0xFFFF;
// Fifteen bits, so that the shifted generation leaves the sign bit clear.
constexpr uint16_t maxGeneration = 0x7FFF;
} // namespace

int32_t RecordTable::handleOf(int index, uint16_t generation) {
    // Slot 0 at generation 1 gives 0x10001; once removed and reused, it gives 0x20001.
    return int32_t(uint32_t(generation) << 16 | uint32_t(index + 1));
}

int RecordTable::indexOf(int32_t handle) const {
    if (handle <= 0) return -1;
    const int index = int(handle & 0xFFFF) - 1;
    const uint16_t generation = uint16_t(uint32_t(handle) >> 16);
    if (index < 0 || index >= int(m_slots.size())) return -1;
    const Slot& slot = m_slots[size_t(index)];
    if (!slot.record || slot.generation != generation) return -1;
    return index;
}

int32_t RecordTable::add(const void* record) {
    if (!record) return 0;
    // A record added twice keeps one slot, so a single remove takes it out.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].record == record) return handleOf(int(i), m_slots[i].generation);
    int index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        if (int(m_slots.size()) >= maxSlots) return 0;
        m_slots.emplace_back();
        index = int(m_slots.size()) - 1;
    }
    m_slots[size_t(index)].record = record;
    ++m_used;
    return handleOf(index, m_slots[size_t(index)].generation);
}

void* RecordTable::find(int32_t handle) const {
    const int index = indexOf(handle);
    return index < 0 ? nullptr : const_cast<void*>(m_slots[size_t(index)].record);
}

void RecordTable::remove(int32_t handle) {
    const int index = indexOf(handle);
    if (index < 0) return;
    Slot& slot = m_slots[size_t(index)];
    slot.record = nullptr;
    // Wraps to 1, not 0, which keeps handles above 0x10000.
    slot.generation = slot.generation >= maxGeneration ? 1 : uint16_t(slot.generation + 1);
    m_free.push_back(index);
    --m_used;
}

RecordTable& recordTable() {
    static RecordTable table;
    return table;
}
