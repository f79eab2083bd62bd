/*
 * Passes a partly written image from one writer thread to reader threads. Advance publishes the
 * image and its complete row count under the mutex. Readers call WaitForImage, then WaitFor before
 * each row; an atomic count lets a reader that is far enough behind skip the lock.
 */
#include "row_gate.h"

void RowGate::Advance(const BYTE* image, std::size_t length, std::int32_t rows)
{
    // Readers are woken once per batch of rows: a reader close behind the writer would
    // otherwise be woken for every few rows.
    constexpr std::int32_t kWakeEvery = 64;
    bool wake = true;
    {
        std::lock_guard guard(m_mutex);
        if (rows < 0) {
            m_image = {};
            m_finished = true;
            m_rows.store(-1, std::memory_order_release);
        } else {
            // The first call always wakes, since no image is set yet. With the last wake at 0,
            // rows 63 wakes nobody, while rows 64 wakes all readers and records 64.
            wake = !m_image.bytes || rows - m_rowsWoken >= kWakeEvery;
            if (wake)
                m_rowsWoken = rows;
            m_image = {image, length};
            m_rows.store(rows, std::memory_order_release);
        }
    }
    if (wake)
        m_changed.notify_all();
}

void RowGate::Finish()
{
    {
        std::lock_guard guard(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

RowGate::Image RowGate::WaitForImage() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_image.bytes || m_finished; });
    return m_image;
}

bool RowGate::WaitFor(std::int32_t rows) const
{
    if (m_rows.load(std::memory_order_acquire) >= rows)
        return true;
    std::unique_lock lock(m_mutex);
    // m_rows is stored under this mutex, so a relaxed load suffices here.
    m_changed.wait(lock, [&] { return m_rows.load(std::memory_order_relaxed) >= rows || m_finished; });
    return m_rows.load(std::memory_order_relaxed) >= rows;
}
