// Owns one handle for the length of a scope and gives it back with the function that
// releases it: memory blocks, registry keys and files alike.
#pragma once

#include "file_io.h"
#include "global_memory.h"
#include "registry.h"

#include <utility>

template <typename Handle, auto kRelease, Handle kNone = Handle{}>
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(Handle handle) : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : m_handle(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != kNone; }
    // Hands the handle to the caller, who then releases it.
    Handle Release() { return std::exchange(m_handle, kNone); }
    void Reset(Handle handle = kNone)
    {
        if (m_handle != kNone)
            kRelease(m_handle);
        m_handle = handle;
    }

private:
    Handle m_handle = kNone;
};

using ScopedBlock = ScopedHandle<HGLOBAL, GlobalFree>;
using ScopedKey = ScopedHandle<HKEY, RegCloseKey>;
using ScopedFile = ScopedHandle<HFILE, _lclose, HFILE_ERROR>;
