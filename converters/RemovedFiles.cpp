#include "RemovedFiles.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace OutputFile
{

namespace
{
    struct Removed
    {
        dev_t dev;
        ino_t ino;
        off_t size;
    };

    struct Record
    {
        std::vector<Removed> removed;
        bool incomplete = false;   // a note that could not be kept: nothing can be told
    };

    thread_local Record* openRecord = nullptr;

    constexpr char hiddenPrefix[] = ".fuse_hidden";
    constexpr size_t prefixSize = sizeof (hiddenPrefix) - 1;

    // The library names what it hides ".fuse_hidden", its node's number in
    // hex, then a counter in 8 hex digits. Where the library numbers nodes
    // itself (no use_ino: sshfs), a file's inode number is that node's, and
    // once the kernel lets the node go, the hidden file is looked up as a
    // node of a new number: the name still tells the old one.
    ino_t nodeInName (const char* name)
    {
        const auto size = std::strlen (name);

        if (size <= prefixSize + 8)
            return 0;

        const std::string digits (name + prefixSize, size - prefixSize - 8);
        return digits.find_first_not_of ("0123456789abcdef") == std::string::npos
                 ? static_cast<ino_t> (std::strtoull (digits.c_str(), nullptr, 16)) : 0;
    }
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
             || std::any_of (removed.begin(), removed.end(), [dev] (auto& r) { return r.dev == dev; });
}

bool RemovedFiles::sweep (int dir) const
{
    const auto& removed = openRecord->removed;

    if (openRecord->incomplete)
        return false;

    // The library deletes what it hid when it handles the last close, which
    // reaches it only after the close returned: a hidden file may still be
    // going, or be hidden again by the unlink here. Looked at again, for up
    // to about a second (only while one is seen: a slow server's close).
    for (int round = 0; round < 10; ++round)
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

            // One of the files removed: by its identity, or by the node its
            // name tells, and by its size either way.
            const auto node = nodeInName (entry->d_name);
            const auto ours = [&there, node] (const Removed& r)
            {
                return r.dev == there.st_dev && r.size == there.st_size && (r.ino == there.st_ino || r.ino == node);
            };

            if (! S_ISREG (there.st_mode) || std::none_of (removed.begin(), removed.end(), ours))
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
        openRecord->removed.push_back ({ removed.st_dev, removed.st_ino, removed.st_size });
    }
    catch (...)
    {
        openRecord->incomplete = true;
    }
}

} // namespace OutputFile
