#pragma once

#include "FileBytes.h"

#include <array>
#include <memory>

namespace orv::editor {

// The file windows open at one time, each in a slot with the bytes its hex view shows.
class OpenFileTable
{
public:
    static constexpr int SlotCount = 20;

    // The first free slot, now held by owner with its bytes (which may be none); -1 when every
    // slot is taken.
    int take(const void *owner, std::unique_ptr<FileBytes> bytes);
    // Frees owner's slot and its bytes; nothing when owner holds none.
    void release(const void *owner);
    FileBytes *bytes(const void *owner) const;
    int used() const;

private:
    struct Slot
    {
        const void *owner = nullptr;
        std::unique_ptr<FileBytes> bytes;
    };
    std::array<Slot, SlotCount> m_slots;
};

} // namespace orv::editor
