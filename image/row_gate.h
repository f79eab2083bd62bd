// An image whose rows are being written, top row first, shared between the thread that
// writes them and the threads that read them as they come.
#pragma once

#include "win32.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class RowGate {
public:
    // The writer's side: `rows` rows from the top of `image` (`length` bytes, header
    // written) are complete; rows < 0 gives the image up, and readers stop at their
    // next wait. Waiting readers may be woken only some rows later.
    void Advance(const BYTE* image, std::size_t length, std::int32_t rows);
    // No more rows will come.
    void Finish();

    struct Image {
        const BYTE* bytes = nullptr; // null when there is none to read
        std::size_t length = 0;
    };
    // The readers' side: the image once its header is written.
    Image WaitForImage() const;
    // True once `rows` rows from the top are complete; false when none will come or the
    // image was given up.
    bool WaitFor(std::int32_t rows) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Image m_image;
    std::atomic<std::int32_t> m_rows{0}; // -1 once given up; read without the lock when enough
    std::int32_t m_rowsWoken = 0;        // the count readers were last woken for
    bool m_finished = false;
};
