#include "RemovedFiles.h"
#include "SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace OutputFile
{

namespace
{
    constexpr char hiddenPrefix[] = ".fuse_hidden";

    bool sameFile (const struct stat& a, const struct stat& b) noexcept
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    // True while the file `held` shows is still there under some name. Asked
    // afresh, past the attributes the kernel keeps: a FUSE library answers
    // for a node it removed with ESTALE, and for one whose hidden name it
    // deleted with ENOENT. Any other answer tells nothing: it may be there.
    bool stillThere (int held) noexcept
    {
        struct statx now {};

        if (Sys::statx (held, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_INO, &now) == 0)
            return true;

        return errno != ENOENT && errno != ESTALE;
    }

    // Takes away each hidden name in `dir` that shows the file `held` shows
    // (of the identity `own`). True when there was none; false when one was
    // seen, to be looked for again, or the folder could not be looked
    // through.
    bool noHiddenName (int dir, int held, const struct stat& own) noexcept
    {
        const int fd = Sys::openat (dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (listing == nullptr)
        {
            if (fd >= 0)
                Sys::close (fd);

            return false;
        }

        bool told = true, seen = false;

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

            // The held file's identity, seen while that file was still there
            // (it is after, so it was then): no other file shows it then. (A
            // driver that shows the inode numbers of the folder beneath, as
            // bindfs does, gives a deleted file's number to the next one.)
            if (! sameFile (there, own) || ! stillThere (held))
                continue;

            // Held by nothing of the writer's, it goes; or the library, still
            // counting it open, hides it again, to be seen next round.
            seen = true;
            Sys::unlinkat (dir, entry->d_name, 0);
        }

        ::closedir (listing);
        return told && ! seen;
    }
}

int fuseFileSystemAt (int descriptor) noexcept
{
    constexpr long fuseMagic = 0x65735546;
    auto* hooks = currentTestHooks();

    if (hooks != nullptr && hooks->fuse)
        return 1;

    struct statfs info {};

    if (Sys::fstatfs (descriptor, &info) != 0)
        return -1;

    return static_cast<long> (info.f_type) == fuseMagic ? 1 : 0;
}

int holdEntry (int dir, const char* name) noexcept
{
    return Sys::openat (dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

Removal unlinkHeld (int dir, const char* name, int held, bool whileShown) noexcept
{
    struct stat own {}, there {};

    if (Sys::fstat (held, &own) != 0)
        return Removal::again;

    if (whileShown)
    {
        if (Sys::fstatat (dir, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Removal::gone : Removal::again;

        if (! sameFile (there, own))
            return Removal::gone;
    }

    if (Sys::unlinkat (dir, name, 0) != 0)
        return errno == ENOENT ? Removal::gone : Removal::again;

    if (fuseFileSystemAt (dir) == 0)
        return Removal::gone;

    // The library deletes what it hid once it handles the last close, which
    // may still be on its way: looked at again, for up to about a second
    // (only while the file is seen: a slow server's close).
    for (int round = 0; round < 10; ++round)
    {
        if (round > 0)
            ::usleep (1000u << round);

        if (! stillThere (held) || noHiddenName (dir, held, own))
            return Removal::gone;
    }

    return Removal::stays;
}

} // namespace OutputFile
