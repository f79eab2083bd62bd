#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

HFILE _lopen(LPCSTR path, int mode)
{
    if (!path || mode != OF_READ)
        return HFILE_ERROR;
    // Non-blocking open so that a FIFO without a writer cannot hang us before the check.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return HFILE_ERROR;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return HFILE_ERROR;
    }
    return fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count)
{
    if (file < 0 || (!buffer && count > 0))
        return static_cast<UINT>(HFILE_ERROR);
    // A full count is the caller's sign that more may follow, so keep reading until the
    // count is met or the file ends.
    auto* at = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        const ssize_t got = read(file, at + total, count - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (got == 0)
            break;
        total += static_cast<UINT>(got);
    }
    return total;
}

HFILE _lclose(HFILE file)
{
    if (file < 0 || close(file) != 0)
        return HFILE_ERROR;
    return 0;
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file < 0 || origin < FILE_BEGIN || origin > FILE_END)
        return HFILE_ERROR;
    const off_t position = lseek(file, offset, kWhence[origin]);
    if (position < 0 || position > std::numeric_limits<LONG>::max())
        return HFILE_ERROR;
    return static_cast<LONG>(position);
}
