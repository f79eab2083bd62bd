// Holds one lock on a memory block for the length of a scope.
#pragma once

#include "global_memory.h"

class BlockLock {
public:
    explicit BlockLock(HGLOBAL mem) : m_mem(mem), m_data(static_cast<BYTE*>(GlobalLock(mem))) {}
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    ~BlockLock()
    {
        if (m_data)
            GlobalUnlock(m_mem);
    }

    // Null when the block could not be locked.
    BYTE* Data() const { return m_data; }
    // 0 when the block could not be locked.
    std::size_t Size() const { return m_data ? GlobalSize(m_mem) : 0; }

private:
    HGLOBAL m_mem;
    BYTE* m_data;
};
