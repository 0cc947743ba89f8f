#include "RemovedFiles.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace OutputFile
{

namespace
{
    struct Record
    {
        std::vector<std::pair<dev_t, ino_t>> removed;
        bool incomplete = false;   // a note that could not be kept: nothing can be told
    };

    thread_local Record* openRecord = nullptr;

    constexpr char hiddenPrefix[] = ".fuse_hidden";
}

RemovedFiles::RemovedFiles() : owner (openRecord == nullptr)
{
    if (owner)
        openRecord = new Record();

    begin = openRecord->removed.size();
}

RemovedFiles::~RemovedFiles()
{
    if (owner)
        delete std::exchange (openRecord, nullptr);
}

bool RemovedFiles::anySince() const noexcept
{
    return openRecord->incomplete || openRecord->removed.size() > begin;
}

bool RemovedFiles::anyOn (dev_t dev) const noexcept
{
    const auto& removed = openRecord->removed;
    return openRecord->incomplete
             || std::any_of (removed.begin(), removed.end(), [dev] (auto& r) { return r.first == dev; });
}

bool RemovedFiles::sweep (int dir) const
{
    const auto& removed = openRecord->removed;

    if (openRecord->incomplete)
        return false;

    // The library deletes what it hid when it handles the last close, which
    // reaches it only after the close returned: a hidden file may still be
    // going, or be hidden again by the unlink here. Looked at again, briefly.
    for (int round = 0; round < 7; ++round)
    {
        if (round > 0)
            ::usleep (1000u << round);

        const int fd = Sys::openat (dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (listing == nullptr)
        {
            if (fd >= 0)
                Sys::close (fd);

            continue;
        }

        bool seen = false, told = true;

        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir (listing);

            if (entry == nullptr)
            {
                told = told && errno == 0;
                break;
            }

            if (std::strncmp (entry->d_name, hiddenPrefix, sizeof (hiddenPrefix) - 1) != 0)
                continue;

            struct stat there {};

            if (Sys::fstatat (dir, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) != 0)
            {
                told = told && errno == ENOENT;
                continue;
            }

            const std::pair<dev_t, ino_t> identity { there.st_dev, there.st_ino };

            if (! S_ISREG (there.st_mode) || std::find (removed.begin(), removed.end(), identity) == removed.end())
                continue;

            // Held by nothing of the writer's now, it goes; or the library,
            // still counting it open, hides it again, to be seen next round.
            seen = true;
            Sys::unlinkat (dir, entry->d_name, 0);
        }

        ::closedir (listing);

        if (told && ! seen)
            return true;
    }

    return false;
}

void noteRemoved (const struct stat& removed) noexcept
{
    if (openRecord == nullptr)
        return;

    try
    {
        openRecord->removed.emplace_back (removed.st_dev, removed.st_ino);
    }
    catch (...)
    {
        openRecord->incomplete = true;
    }
}

} // namespace OutputFile
