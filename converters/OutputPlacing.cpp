#include "OutputPlacing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace OutputFile
{

namespace
{
    int hookBeforeMove (const Folder& folder, const juce::String& name)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeMove ? hooks->beforeMove (childOf (folder.file(), name)) : 0;
    }

    int hookBeforeFlush()
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeFlush ? hooks->beforeFlush() : 0;
    }

    int hookBeforeWrite()
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeWrite ? hooks->beforeWrite() : 0;
    }

    int hookBeforeStep (TestHooks::Step step)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeStep ? hooks->beforeStep (step) : 0;
    }

    void hookAfterMove (const Folder& folder, const juce::String& name)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->afterMove)
            hooks->afterMove (childOf (folder.file(), name));
    }

    std::uint32_t random32()
    {
        thread_local std::mt19937 engine { std::random_device{}() };
        return static_cast<std::uint32_t> (engine());
    }

    // A temporary name no longer than the output's own, so that any output
    // name the file system takes can be written: a dot and random hex digits
    // (".3f09c2d1"), cut to the output name's length. A name of one byte
    // leaves no room for the dot.
    std::string temporaryName (const std::string& output)
    {
        char text[10];
        std::snprintf (text, sizeof (text), ".%08x", random32());

        if (output.size() < 2)
            return std::string (text + 1, 1);

        return std::string (text, std::min (output.size(), sizeof (text) - 1));
    }

    // A file without a name can be given one only through /proc, where the
    // process sees its own descriptors as links.
    bool unnamedFilesUsable()
    {
        static const bool procMounted = ::access ("/proc/self/fd", X_OK) == 0;
        auto* hooks = currentTestHooks();
        return procMounted && ! (hooks != nullptr && hooks->unnamedRefused);
    }

    // A FUSE file system's driver is never asked to flush by syncfs, only
    // by a flush of each file.
    bool onFuse (Folder& folder)
    {
        constexpr long fuseMagic = 0x65735546;
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->fuse)
            return true;

        auto& naming = folder.naming();

        if (naming.fuse < 0)
        {
            struct statfs info {};
            naming.fuse = ::fstatfs (folder.descriptor(), &info) == 0 && static_cast<long> (info.f_type) == fuseMagic ? 1 : 0;
        }

        return naming.fuse == 1;
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            size -= static_cast<size_t> (written);
        }

        return true;
    }

    // One file flushed to the storage. In a batch, a failure fails the batch too.
    bool flushFile (int fd)
    {
        int error = hookBeforeFlush();

        while (error == 0 && ::fsync (fd) != 0)
            if (errno != EINTR)
                error = errno;

        if (error == 0)
            return true;

        OpenBatch::flushFailed();
        return false;
    }

    // A file being placed into `dir`: until it is done, whatever ends the
    // placing (a failure or an exception) takes away what it made, named or
    // not, each entry by name only while it is still the one made.
    struct Placing
    {
        explicit Placing (int folder) : dir (folder) {}

        const int dir;
        int fd = -1;
        std::string temporary;   // its temporary name; empty while it has none
        struct stat made {};     // the temporary file's identity
        std::string claim;       // a name claimed for it, until it is renamed over
        struct stat claimed {};
        std::string named;       // the name it took, once it has one
        struct stat status {};   // its identity once whole
        bool done = false;

        ~Placing()
        {
            if (done)
                return;

            if (fd >= 0)
                ::close (fd);

            if (! temporary.empty())
                removeIfSame (dir, temporary.c_str(), false, made.st_dev, made.st_ino);

            if (! claim.empty())
                removeIfSame (dir, claim.c_str(), false, claimed.st_dev, claimed.st_ino);

            if (! named.empty())
                removeIfSame (dir, named.c_str(), false, status.st_dev, status.st_ino);
        }
    };

    // True when `name` in `dir` is still the entry of that identity.
    bool isStill (int dir, const std::string& name, const struct stat& identity)
    {
        struct stat now {};
        return ::fstatat (dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                 && sameEntry (now, identity.st_dev, identity.st_ino);
    }

    // A temporary file of its own in the placing's folder, named so that the
    // move into place never takes its own name for a taken one; its
    // descriptor, or -1 (with no temporary name kept) when none could be made.
    int createTemporary (Placing& file, const std::string& output)
    {
        // O_EXCL: a temporary name another writer holds is never shared.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto name = temporaryName (output);

            if (name == output)
                continue;

            const int fd = ::openat (file.dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);

            if (fd < 0 && errno == EEXIST)
                continue;

            if (fd < 0)
                return -1;

            // Just made, with O_EXCL: it is ours to remove when it cannot be known.
            if (::fstat (fd, &file.made) != 0)
            {
                ::close (fd);
                ::unlinkat (file.dir, name.c_str(), 0);
                return -1;
            }

            file.temporary = std::move (name);
            return fd;
        }

        return -1;
    }

    // Gives the file without a name open as `fd` the name `to` in `folder`,
    // unless `to` names an entry already; 0 or an errno (EEXIST when taken).
    int linkUnnamed (int fd, int folder, const std::string& to)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->unnamedLinkRefused != 0)
            return hooks->unnamedLinkRefused;

        char self[32];
        std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);
        return ::linkat (AT_FDCWD, self, folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    // What a naming step fails with when the entry it moved, or would move,
    // is not the file written: another program put its own there.
    constexpr int notOurs = ESTALE;

    // Checks that `to`, just given by a rename or a link by name, is the
    // very file written; 0, or an errno. When it is not, the entry there is
    // another program's and stays; a hard link made to it goes again.
    int checkNamed (const Placing& file, const std::string& to, bool linked)
    {
        struct stat now {};

        if (::fstatat (file.dir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == EEXIST ? notOurs : errno;

        if (sameEntry (now, file.status.st_dev, file.status.st_ino))
            return 0;

        if (linked)
            removeIfSame (file.dir, to.c_str(), false, now.st_dev, now.st_ino);

        return notOurs;
    }

    // The way where a folder's file system has neither the no-replace
    // rename nor hard links: the name is claimed by an exclusive create
    // (EEXIST when taken), and the temporary file renamed over the claim at
    // once, while both are still ours. Any failure takes the claim back.
    int claimAndRename (Placing& file, const std::string& to)
    {
        int error = hookBeforeStep (TestHooks::Step::claim);
        const int claim = error != 0 ? -1
                                     : ::openat (file.dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);

        if (claim < 0)
            return error != 0 ? error : errno;

        file.claim = to;
        const bool known = ::fstat (claim, &file.claimed) == 0;
        ::close (claim);

        if (! known)
        {
            // Just made, with O_EXCL, and unknown: ours to remove.
            ::unlinkat (file.dir, to.c_str(), 0);
            file.claim.clear();
            return EIO;
        }

        error = hookBeforeStep (TestHooks::Step::renameOverClaim);

        if (error == 0 && ! (isStill (file.dir, to, file.claimed) && isStill (file.dir, file.temporary, file.status)))
            error = notOurs;

        if (error == 0 && ::renameat (file.dir, file.temporary.c_str(), file.dir, to.c_str()) != 0)
            error = errno;

        if (error != 0)
        {
            removeIfSame (file.dir, to.c_str(), false, file.claimed.st_dev, file.claimed.st_ino);
            file.claim.clear();

            // The name was ours: whatever this is, it is no taken name.
            return error == EEXIST ? EIO : error;
        }

        file.claim.clear();
        file.temporary.clear();
        return checkNamed (file, to, false);
    }

    // Gives the named temporary file its name `to`, by the first way this
    // folder's file system allows; 0 or an errno (EEXIST when taken).
    int moveIntoPlace (Placing& file, const std::string& to, Folder::Naming& naming)
    {
        auto* hooks = currentTestHooks();

        // Not the file written any more: nothing is moved, and what another
        // program put under the temporary name stays where it is.
        if (! isStill (file.dir, file.temporary, file.status))
            return notOurs;

        if (! naming.noReplaceRefused)
        {
            int error = 0;

            if (hooks != nullptr && hooks->noReplaceRenameRefused)
                error = EINVAL;
            else if (::renameat2 (file.dir, file.temporary.c_str(), file.dir, to.c_str(), RENAME_NOREPLACE) != 0)
                error = errno;

            if (error == 0)
            {
                file.temporary.clear();
                return checkNamed (file, to, false);
            }

            if (error != EINVAL && error != ENOSYS)
                return error;

            naming.noReplaceRefused = true;
        }

        if (! naming.linksRefused)
        {
            int error = 0;

            if (hooks != nullptr && hooks->linksRefused != 0)
                error = hooks->linksRefused;
            else if (::linkat (file.dir, file.temporary.c_str(), file.dir, to.c_str(), 0) != 0)
                error = errno;

            if (error == 0)
            {
                if (const int e = checkNamed (file, to, true); e != 0)
                    return e;

                // The temporary name goes, while it is still ours; when that
                // fails, the new name goes again.
                if (isStill (file.dir, file.temporary, file.status) && ::unlinkat (file.dir, file.temporary.c_str(), 0) != 0)
                {
                    error = errno;
                    removeIfSame (file.dir, to.c_str(), false, file.status.st_dev, file.status.st_ino);
                    return error == EEXIST ? EIO : error;
                }

                file.temporary.clear();
                return 0;
            }

            if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
                return error;

            naming.linksRefused = true;
        }

        return claimAndRename (file, to);
    }

    // Copies the `size` bytes of the file open as `from` into the empty file
    // open as `to`. The buffer is on the stack: nothing here throws.
    bool copyContent (int from, int to, off_t size) noexcept
    {
        char buffer[1 << 14];

        for (off_t offset = 0; offset < size;)
        {
            const auto wanted = static_cast<size_t> (std::min<off_t> (size - offset, static_cast<off_t> (sizeof (buffer))));
            const auto got = ::pread (from, buffer, wanted, offset);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0 || ! writeAll (to, buffer, static_cast<size_t> (got)))
                return false;

            offset += got;
        }

        return true;
    }

    // Copies a file without a name, which could not be given one, into a
    // named temporary file that takes its place, flushed first when `flush`.
    bool toNamedTemporary (Placing& file, const std::string& name, bool flush)
    {
        const int copy = createTemporary (file, name);

        if (copy < 0)
            return false;

        const int unnamed = std::exchange (file.fd, copy);
        const bool copied = copyContent (unnamed, copy, file.status.st_size);
        ::close (unnamed);

        return copied && (! flush || flushFile (copy)) && ::fstat (copy, &file.status) == 0;
    }
}

bool place (Folder& folder, Candidates candidates, const Content& content, juce::String& chosen)
{
    chosen = candidates.next();

    if (chosen.isEmpty() || ! folder.isOpen())
        return false;

    Placing file (folder.descriptor());
    std::string name = chosen.toStdString();
    auto& naming = folder.naming();

    // Readable too: should it turn out that it cannot be named here, its
    // bytes are copied into a named temporary file.
    if (unnamedFilesUsable() && ! naming.unnamedUnlinkable)
        file.fd = ::openat (file.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);

    // Any refusal of a file without a name: a named one (when the folder
    // itself is the trouble, that fails as well).
    if (file.fd < 0 && (file.fd = createTemporary (file, name)) < 0)
        return false;

    const int fd = file.fd;
    bool unnamed = file.temporary.empty();

    // Alone, a file is flushed before it takes its name. In a batch the
    // flush waits for the batch's end, unless that flush cannot reach the
    // storage here.
    const bool flushNow = ! OpenBatch::isOpen() || onFuse (folder);

    // The content is made while it is written.
    bool ok = content ([fd] (const char* data, size_t size)
    {
        return hookBeforeWrite() == 0 && writeAll (fd, data, size);
    });

    // Its identity is kept, to check the name it takes and to undo it. The
    // file stays open until it is named, so that its inode cannot be reused.
    if (ok)
        ok = (! flushNow || flushFile (fd)) && ::fstat (fd, &file.status) == 0;

    while (ok)
    {
        int error = hookBeforeMove (folder, chosen);

        if (error == 0 && unnamed)
        {
            error = linkUnnamed (file.fd, file.dir, name);

            // Refused for another reason than a taken name: this folder's
            // file system (or /proc) cannot name such a file. Its bytes go
            // the named way, as this folder's later outputs do.
            if (error != 0 && error != EEXIST)
            {
                naming.unnamedUnlinkable = true;
                unnamed = false;
                ok = toNamedTemporary (file, name, flushNow);
                continue;
            }
        }
        else if (error == 0)
        {
            error = moveIntoPlace (file, name, naming);
        }

        if (error == 0)
        {
            file.named = name;
            break;
        }

        // Taken, from before or meanwhile: the next number. There is no
        // existence test first; the naming itself is the test.
        ok = false;

        if (error == EEXIST)
        {
            if (auto next = candidates.next(); next.isNotEmpty())
            {
                chosen = next;
                name = next.toStdString();
                ok = true;
            }
        }
    }

    if (! ok)
        return false;

    // Named. The batch's first file on a file system stays open, to flush
    // that file system through it at the end; any other closes now, and a
    // failed close fails it.
    if (OpenBatch::wantsDevice (file.status.st_dev))
        OpenBatch::adoptDevice (file.status.st_dev, std::exchange (file.fd, -1));
    else if (::close (std::exchange (file.fd, -1)) != 0)
        return false;

    folder.noteOutput ({ name, file.status.st_dev, file.status.st_ino, file.status.st_size, file.status.st_mtim });
    OpenBatch::noteFile (folder, name, file.status);

    file.done = true;
    hookAfterMove (folder, chosen);
    return true;
}

} // namespace OutputFile
