#include "TestHooks.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace OutputFile
{

namespace
{
    thread_local TestHooks* testHooks = nullptr;

    // Files closed whose close a stand-in FUSE library has not heard of yet.
    thread_local std::vector<std::pair<dev_t, ino_t>> closesUnheard;
}

//==============================================================================
ScopedTestHooks::ScopedTestHooks (TestHooks h)
    : hooks (std::move (h)), previous (testHooks)
{
    // The previous pointer is kept so that, with nested scopes, the destructor restores the outer
    // hooks.
    testHooks = &hooks;
}

ScopedTestHooks::~ScopedTestHooks()
{
    testHooks = previous;
    // Pending closes do not carry over into whatever runs after the scope ends.
    closesUnheard.clear();
}

TestHooks* currentTestHooks() noexcept
{
    return testHooks;
}

//==============================================================================
bool heldOpenHere (const struct stat& status)
{
    auto* fds = ::opendir ("/proc/self/fd");
    bool held = false;

    // The loop stops at the first match. Entries starting with '.' and the listing's own
    // descriptor are skipped. O_PATH descriptors never count, as a FUSE library never hears of
    // them.
    while (auto* entry = fds != nullptr && ! held ? ::readdir (fds) : nullptr)
    {
        struct stat open {};
        const int fd = std::atoi (entry->d_name);
        held = entry->d_name[0] != '.' && fd != ::dirfd (fds) && ::fstat (fd, &open) == 0
                 && open.st_dev == status.st_dev && open.st_ino == status.st_ino
                 && (::fcntl (fd, F_GETFL) & O_PATH) == 0;
    }

    if (fds != nullptr)
        ::closedir (fds);

    return held;
}

namespace StandIn
{
    namespace
    {
        // True when the library has not heard of the close of the file
        // `status` shows; it hears of it now.
        bool closeUnheard (const struct stat& status)
        {
            const auto found = std::find (closesUnheard.begin(), closesUnheard.end(),
                                          std::make_pair (status.st_dev, status.st_ino));

            if (found == closesUnheard.end())
                return false;

            closesUnheard.erase (found);
            return true;
        }
    }

    void closing (int fd)
    {
        auto* hooks = currentTestHooks();
        struct stat status {};

        // Only regular files opened without O_PATH are recorded, one entry for each close.
        if (hooks != nullptr && hooks->fuseHearsClosesLate && ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && (::fcntl (fd, F_GETFL) & O_PATH) == 0)
            closesUnheard.emplace_back (status.st_dev, status.st_ino);
    }

    void identityShown (int dir, const char* path, struct stat& status)
    {
        auto* hooks = currentTestHooks();

        // Folders keep their real identity.
        if (hooks == nullptr || ! hooks->identitiesFromNames || S_ISDIR (status.st_mode))
            return;

        // The path as the kernel has it now: that of the folder, or of the
        // descriptor's file wherever it was renamed ("... (deleted)" once it
        // has none).
        const auto pathOf = [] (int fd)
        {
            char link[32], target[4096];
            std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
            const auto size = ::readlink (link, target, sizeof (target));
            return size > 0 ? std::string (target, static_cast<size_t> (size)) : std::string();
        };

        std::string full;

        if (path == nullptr || *path == 0)
            full = pathOf (dir);
        else if (*path == '/')
            full = path;
        else if (dir == AT_FDCWD)
        {
            char cwd[4096];
            // If getcwd fails, the path becomes "/" followed by the name.
            full = std::string (::getcwd (cwd, sizeof (cwd)) != nullptr ? cwd : "") + "/" + path;
        }
        else
            full = pathOf (dir) + "/" + path;

        std::uint64_t number = 14695981039346656037ull;

        // Each byte of the full path is folded into a 64-bit number, so one path always gives one
        // number. Setting the low bit keeps the result non-zero.
        for (const char c : full)
            number = (number ^ static_cast<unsigned char> (c)) * 1099511628211ull;

        status.st_ino = static_cast<ino_t> (number | 1);
    }

    int unlinkat (int dir, const char* path, int flags)
    {
        auto* hooks = currentTestHooks();
        struct stat there {};

        // heldOpenHere is asked first, so a pending close is consumed only when the file is not
        // also held open. A consumed close hides only the first unlink after it. Any non-zero
        // flags, such as removing a folder, always go to the real call.
        if (hooks == nullptr || ! hooks->fuseHidesHeldFiles || flags != 0
              || ::fstatat (dir, path, &there, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (there.st_mode)
              || ! (heldOpenHere (there) || closeUnheard (there)))
            return ::unlinkat (dir, path, flags);

        // Named as the library names it: the node's number, then a counter.
        thread_local unsigned counter = 0;
        char hidden[48];
        // The name is the low 32 bits of the inode, then the counter, both in hex. Inode 0x1a on
        // the first hide gives ".fuse_hidden0000001a00000001", 28 characters, well within the
        // buffer.
        std::snprintf (hidden, sizeof (hidden), ".fuse_hidden%08x%08x", static_cast<unsigned> (there.st_ino), ++counter);
        return ::renameat (dir, path, dir, hidden);
    }
}

} // namespace OutputFile
