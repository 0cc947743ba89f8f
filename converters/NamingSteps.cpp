#include "NamingSteps.h"
#include "SystemCalls.h"
#include "RemovedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace OutputFile
{

std::uint32_t random32()
{
    thread_local std::mt19937 engine { std::random_device{}() };
    return static_cast<std::uint32_t> (engine());
}

std::string hiddenName()
{
    char text[10];
    std::snprintf (text, sizeof (text), ".%08x", random32());
    return text;
}

bool writeAll (int fd, const void* data, size_t size, Digest* digest)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = Sys::write (fd, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (digest != nullptr)
            digest->add (bytes, static_cast<size_t> (written));

        bytes += written;
        size -= static_cast<size_t> (written);
    }

    return true;
}

bool readExactly (int fd, char* into, size_t size, off_t offset) noexcept
{
    while (size > 0)
    {
        const auto got = Sys::pread (fd, into, size, offset);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return false;

        into += got;
        size -= static_cast<size_t> (got);
        offset += got;
    }

    return true;
}

// The buffers are on the stack: nothing here throws.
bool sameContent (int a, int b, off_t size) noexcept
{
    char left[1 << 13], right[1 << 13];

    for (off_t offset = 0; offset < size;)
    {
        const auto wanted = static_cast<size_t> (std::min<off_t> (size - offset, static_cast<off_t> (sizeof (left))));
        const auto got = Sys::pread (a, left, wanted, offset);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0 || ! readExactly (b, right, static_cast<size_t> (got), offset)
              || std::memcmp (left, right, static_cast<size_t> (got)) != 0)
            return false;

        offset += got;
    }

    return true;
}

//==============================================================================
// FNV-1a: the check it serves tells the bytes written from another
// program's file or a transfer cut short, not from a forgery.
void Digest::add (const char* data, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        value = (value ^ static_cast<unsigned char> (data[i])) * 1099511628211ull;

    size += count;
}

bool digestOf (int fd, off_t size, Digest& digest) noexcept
{
    char buffer[1 << 14];

    for (off_t offset = 0; offset < size;)
    {
        const auto wanted = static_cast<size_t> (std::min<off_t> (size - offset, static_cast<off_t> (sizeof (buffer))));

        if (! readExactly (fd, buffer, wanted, offset))
            return false;

        digest.add (buffer, wanted);
        offset += static_cast<off_t> (wanted);
    }

    // Nothing more: a file that grew is not the one written either.
    char more = 0;
    return Sys::pread (fd, &more, 1, size) == 0;
}

bool isEmptyFile (const struct stat& status) noexcept
{
    return S_ISREG (status.st_mode) && status.st_size == 0;
}

Folder::Seen isStillClaim (int dir, const std::string& name, const struct stat& claimed)
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        struct stat now {};

        if (Sys::fstatat (dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
            return sameEntry (now, claimed.st_dev, claimed.st_ino) && isEmptyFile (now) ? Folder::Seen::yes
                                                                                         : Folder::Seen::no;
        if (errno == ENOENT)
            return Folder::Seen::no;
    }

    return Folder::Seen::unknown;
}

bool isStill (int dir, const std::string& name, const struct stat& identity)
{
    struct stat now {};
    return Sys::fstatat (dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
             && sameEntry (now, identity.st_dev, identity.st_ino);
}

int refusedName (const std::string& name)
{
    auto* hooks = currentTestHooks();
    return hooks != nullptr && hooks->refuses ? hooks->refuses (name) : 0;
}

//==============================================================================
int linkUnnamed (int fd, int dir, const std::string& to)
{
    auto* hooks = currentTestHooks();

    if (hooks != nullptr && hooks->unnamedLinkRefused != 0)
        return hooks->unnamedLinkRefused;

    if (const int refused = refusedName (to); refused != 0)
        return refused;

    // A file without a name can be given one only through /proc, where the
    // process sees its own descriptors as links.
    char self[32];
    std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);
    return Sys::linkat (AT_FDCWD, self, dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int renameNoReplace (int dir, const std::string& from, const std::string& to)
{
    auto* hooks = currentTestHooks();

    if (hooks != nullptr && hooks->noReplaceRenameRefused)
        return EINVAL;

    if (const int refused = refusedName (to); refused != 0)
        return refused;

    return Sys::renameat2 (dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int linkByName (int dir, const std::string& from, const std::string& to)
{
    auto* hooks = currentTestHooks();

    if (hooks != nullptr && hooks->linksRefused != 0)
        return hooks->linksRefused;

    if (const int refused = refusedName (to); refused != 0)
        return refused;

    return Sys::linkat (dir, from.c_str(), dir, to.c_str(), 0) == 0 ? 0 : errno;
}

Folder::Seen madeAllTheSame (int dir, const std::string& to, const struct stat& identity, int error)
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        struct stat there {};

        if (Sys::fstatat (dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return sameEntry (there, identity.st_dev, identity.st_ino) ? Folder::Seen::yes : Folder::Seen::no;

        if (errno == ENOENT || (errno == error && error != EIO))
            return Folder::Seen::no;
    }

    return Folder::Seen::unknown;
}

int renamePlain (int dir, const std::string& from, const std::string& to)
{
    auto* hooks = currentTestHooks();

    if (const int refused = refusedName (to); refused != 0)
        return refused;

    if (hooks == nullptr || ! hooks->renameNeverReplaces)
        return Sys::renameat (dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;

    // As an SFTP server without the posix-rename extension: refused, and
    // both entries stay as they were, whatever comes under `to` meanwhile;
    // but as sshfs's FUSE library does, an entry this process holds open is
    // hidden first, and the rename made.
    if (const int e = Sys::injected ("renameat"))
        return e;

    struct stat there {};

    if (::fstatat (dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (! S_ISREG (there.st_mode) || ! heldOpenHere (there))
            return EPERM;

        char hidden[32];
        std::snprintf (hidden, sizeof (hidden), ".fuse_hidden%08x%08x", random32(), random32());

        if (::renameat (dir, to.c_str(), dir, hidden) != 0)
            return errno;
    }

    if (::renameat2 (dir, Sys::Stored (from.c_str()), dir, Sys::Stored (to.c_str()), RENAME_NOREPLACE) == 0)
        return 0;

    return errno == EEXIST ? EPERM : errno;
}

void waitForRenamesUnderWay (int dir, const std::string& name)
{
    // Whatever it answers, it has waited.
    Sys::renameat2 (dir, name.c_str(), dir, name.c_str(), 0);
}

int makeEmpty (int dir, const std::string& to, struct stat& made, Folder::Naming& naming)
{
    if (const int refused = refusedName (to); refused != 0)
        return refused;

    // A refusal as unsupported is believed only when a second try gets it too.
    // A create reported failed may have been made all the same (sshfs makes
    // the file, then reports a failed look at it as EPERM): a taken name
    // after it may be the first try's file, and tells nothing.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (Sys::mknodat (dir, to.c_str(), S_IFREG | 0666, 0) == 0)
        {
            naming.emptyByMknod = Folder::Seen::yes;

            // Anything but an empty regular file there now is another
            // program's entry, put over the claim since: it stays, and the
            // name counts as taken.
            if (Sys::fstatat (dir, to.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0)
                return isEmptyFile (made) ? 0 : EEXIST;

            removeJustMade (dir, to);
            return EIO;
        }

        const int error = errno;

        if (error == EEXIST && attempt > 0)
            return EIO;

        if (error == EEXIST || naming.emptyByMknod == Folder::Seen::yes
              || (error != EPERM && error != ENOSYS && error != EOPNOTSUPP))
            return error;
    }

    // A file system without mknod: the exclusive create, closed at once.
    const int fd = Sys::openat (dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);

    if (fd < 0)
        return errno;

    const bool known = Sys::fstat (fd, &made) == 0;
    ::close (fd);

    if (known)
        return 0;

    removeJustMade (dir, to);
    return EIO;
}

bool removeJustMade (int dir, const std::string& name, bool isFolder)
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        if (isFolder)
        {
            if (Sys::unlinkat (dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
                return true;

            // A folder that is no longer empty, or no longer a folder, is not ours alone.
            if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR)
                return false;

            continue;
        }

        const int held = holdEntry (dir, name.c_str());

        if (held < 0)
        {
            if (errno == ENOENT)
                return true;

            continue;
        }

        // Just made and never written: anything else there now is another
        // program's, put under the name since (where identities come from
        // names, nothing else tells).
        struct stat status {};
        const auto removal = Sys::fstat (held, &status) != 0 ? Removal::again
                           : ! isEmptyFile (status) ? Removal::gone
                           : unlinkHeld (dir, name.c_str(), held);
        ::close (held);

        if (removal != Removal::again)
            return removal == Removal::gone;
    }

    return false;
}

bool undoFailedCreate (int dir, const std::string& name, int error)
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        struct stat there {};

        if (Sys::fstatat (dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return removeJustMade (dir, name, S_ISDIR (there.st_mode));

        // Not there; or a name refused, looked up as it was refused.
        if (errno == ENOENT || (errno == error && error != EIO))
            return true;
    }

    return false;
}

bool removeHeldIfOurs (int dir, const std::string& name, const std::function<Folder::Seen (int fd)>& ours,
                       bool whileShown)
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        struct stat there {};

        if (Sys::fstatat (dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                return true;

            continue;
        }

        // Only a regular file is read: opening anything else may do something.
        if (! S_ISREG (there.st_mode))
            return true;

        const int held = holdEntry (dir, name.c_str());

        if (held < 0)
        {
            if (errno == ENOENT)
                return true;

            continue;
        }

        // Read through a descriptor of its own, closed before the file goes
        // (a FUSE library counts that one open), and known to be what is held.
        const int fd = Sys::openat (dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat read {}, kept {};
        auto own = Folder::Seen::unknown;

        if (fd >= 0)
        {
            if (Sys::fstat (fd, &read) == 0 && Sys::fstat (held, &kept) == 0 && sameEntry (read, kept.st_dev, kept.st_ino))
                own = ours (fd);

            Sys::close (fd);
        }

        const auto removal = own == Folder::Seen::no ? Removal::gone
                           : own == Folder::Seen::yes ? unlinkHeld (dir, name.c_str(), held, whileShown)
                           : fd < 0 && errno == ENOENT ? Removal::gone
                           : Removal::again;
        ::close (held);

        if (removal != Removal::again)
            return removal == Removal::gone;
    }

    return false;
}

//==============================================================================
bool TakenNames::goOn (int dir, const std::string& name)
{
    struct stat there {};
    const bool looked = Sys::fstatat (dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;

    if (looked)
    {
        const bool shownBefore = seen && sameEntry (there, dev, ino) && (S_ISDIR (there.st_mode) || there.st_nlink < 2);
        dev = there.st_dev;
        ino = there.st_ino;
        seen = true;

        if (! shownBefore)
        {
            inARow = 0;
            return true;
        }
    }

    return ++inARow < refusalsShowingNothing;
}

//==============================================================================
bool linksShowOtherIdentity()
{
    auto* hooks = currentTestHooks();
    return hooks != nullptr && hooks->linksShowOtherIdentity;
}

bool renamesShowOtherIdentity()
{
    auto* hooks = currentTestHooks();
    return hooks != nullptr && hooks->renamesShowOtherIdentity;
}

bool writtenUnreadableWhileOpen()
{
    auto* hooks = currentTestHooks();
    return hooks != nullptr && hooks->writtenUnreadableWhileOpen;
}

} // namespace OutputFile
