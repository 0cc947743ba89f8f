#include "InputFile.h"
#include "FileNames.h"
#include "HeldFolder.h"
#include "TestHooks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace InputFile
{

namespace
{
    bool readOpened (int fd, std::string& bytes, size_t limit, Past past)
    {
        struct stat status {};

        if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
            return false;

        const auto size = static_cast<size_t> (status.st_size);

        // Too large by its own account: not a byte read, nothing allocated.
        if (past == Past::refuse && size > limit)
            return false;

        // One byte more than wanted: a read that fills it says the file holds
        // more (it grew past the bound, for Past::refuse), and a short read
        // says the end is reached. A file that grows meanwhile is read on, up
        // to the bound and never further.
        const auto wanted = past == Past::refuse && limit < SIZE_MAX ? limit + 1 : limit;
        const auto first = std::min (size, limit);
        size_t capacity = first == wanted ? wanted : first + 1;
        bytes.resize (capacity);
        size_t filled = 0;

        for (;;)
        {
            const auto got = ::read (fd, &bytes[filled], capacity - filled);

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            if (got == 0)
                break;

            filled += static_cast<size_t> (got);

            // All the size said, or all that is wanted: no need to ask again.
            if (filled == first || filled == wanted)
                break;

            if (filled < capacity)
                continue;

            capacity = capacity > wanted / 2 ? wanted : capacity * 2;
            bytes.resize (capacity);
        }

        if (filled > limit)
            return false;

        bytes.resize (filled);
        return true;
    }

    bool readAndClose (int fd, std::string& bytes, size_t limit, Past past)
    {
        if (fd < 0)
            return false;

        bool ok = false;

        // A failed allocation throws; the descriptor goes all the same.
        try
        {
            ok = readOpened (fd, bytes, limit, past);
        }
        catch (...)
        {
            ::close (fd);
            bytes = {};
            throw;
        }

        ::close (fd);

        if (! ok)
            bytes = {};

        return ok;
    }

    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused unread.
    constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}

bool read (const juce::File& file, std::string& bytes, size_t limit, Past past)
{
    bytes.clear();

    // In a folder in use (a batch's), through its descriptor: the folder
    // read from is the one outputs go to, whatever is renamed meanwhile. The
    // input's own name may be a link; it is followed, as the user chose it.
    const auto* folder = OutputFile::folderInUse (FileNames::parentOf (file));
    const int fd = folder != nullptr ? ::openat (folder->descriptor(), FileNames::nameOf (file).toRawUTF8(), readFlags)
                                     : ::open (file.getFullPathName().toRawUTF8(), readFlags);
    const bool ok = readAndClose (fd, bytes, limit, past);

    if (auto* hooks = OutputFile::currentTestHooks(); hooks != nullptr && hooks->afterRead)
        hooks->afterRead (file);

    return ok;
}

} // namespace InputFile
