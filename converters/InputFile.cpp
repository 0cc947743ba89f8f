#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile
{

bool read (const juce::File& file, std::string& bytes, size_t limit)
{
    bytes.clear();

    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    struct stat status {};
    bool ok = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode);

    if (ok)
    {
        // One byte more than the size: a short read then says the end is reached,
        // and a file that grew meanwhile is read on until its end.
        const auto size = std::min (static_cast<size_t> (status.st_size), limit);
        size_t capacity = size == limit ? limit : size + 1;
        bytes.resize (capacity);
        size_t filled = 0;

        for (;;)
        {
            const auto got = ::read (fd, &bytes[filled], capacity - filled);

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                ok = false;
                break;
            }

            if (got == 0)
                break;

            filled += static_cast<size_t> (got);

            // All the size said, or all that is wanted: no need to ask again.
            if (filled == size)
                break;

            if (filled < capacity)
                continue;

            capacity = capacity > limit / 2 ? limit : capacity * 2;
            bytes.resize (capacity);
        }

        bytes.resize (ok ? filled : 0);
    }

    ::close (fd);
    return ok;
}

} // namespace InputFile
