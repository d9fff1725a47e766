/*
 * Keeps owners and their bytes in a fixed array where a null owner marks a free slot; take fills a
 * slot, bytes looks it up and release empties it.
 */
#include "OpenFileTable.h"

#include <algorithm>

namespace orv::editor {

int OpenFileTable::take(const void *owner, std::unique_ptr<FileBytes> bytes)
{
    for (int i = 0; i < SlotCount; ++i) {
        if (!m_slots[i].owner) {
            m_slots[i] = Slot {owner, std::move(bytes)};
            return i;
        }
    }
    return -1;
}

void OpenFileTable::release(const void *owner)
{
    // Null is ruled out because it would match the free slots.
    for (Slot &slot : m_slots)
        if (owner && slot.owner == owner)
            slot = Slot {};
}

FileBytes *OpenFileTable::bytes(const void *owner) const
{
    for (const Slot &slot : m_slots)
        if (owner && slot.owner == owner)
            return slot.bytes.get();
    return nullptr;
}

int OpenFileTable::used() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot &s) { return s.owner != nullptr; }));
}

} // namespace orv::editor
