#include "OutputPlacing.h"
#include "OutputBatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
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

    void hookAfterLink (const Folder& folder, const std::string& name)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->afterLink)
            hooks->afterLink (childOf (folder.file(), juce::String::fromUTF8 (name.c_str())));
    }

    // Where a test behaves as a FAT-family file system: the errno a naming
    // to `name` fails with, or 0.
    int refusedName (const std::string& name)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->refusedCharactersErrno != 0
                   && holdsRefusedCharacter (juce::String::fromUTF8 (name.c_str()))
                 ? hooks->refusedCharactersErrno : 0;
    }

    std::uint32_t random32()
    {
        thread_local std::mt19937 engine { std::random_device{}() };
        return static_cast<std::uint32_t> (engine());
    }

    // A hidden name of random hex digits: ".3f09c2d1".
    std::string hiddenName()
    {
        char text[10];
        std::snprintf (text, sizeof (text), ".%08x", random32());
        return text;
    }

    // A temporary name no longer than the output's own, so that any output
    // name the file system takes can be written: a hidden name cut to the
    // output name's length. A name of one byte leaves no room for the dot.
    std::string temporaryName (const std::string& output)
    {
        const auto name = hiddenName();

        if (output.size() < 2)
            return name.substr (1, 1);

        return name.substr (0, std::min (output.size(), name.size()));
    }

    // A file without a name can be given one only through /proc, where the
    // process sees its own descriptors as links.
    bool unnamedFilesUsable()
    {
        static const bool procMounted = ::access ("/proc/self/fd", X_OK) == 0;
        auto* hooks = currentTestHooks();
        return procMounted && ! (hooks != nullptr && hooks->unnamedRefused);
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

    // `size` bytes from `offset` of the file open as `fd`; false when it ends first.
    bool readExactly (int fd, char* into, size_t size, off_t offset) noexcept
    {
        while (size > 0)
        {
            const auto got = ::pread (fd, into, size, offset);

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
        explicit Placing (const Folder& f) : folder (f), dir (f.descriptor()) {}

        const Folder& folder;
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

            // Readable too: where a driver makes up identities, the bytes named are compared with it.
            const int fd = ::openat (file.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);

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

        if (const int refused = refusedName (to); refused != 0)
            return refused;

        char self[32];
        std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);
        return ::linkat (AT_FDCWD, self, folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    // The three ways of naming a file by its temporary name, each refusing
    // a taken name (EEXIST); 0 or an errno. Tests stand in for file systems
    // that refuse them.
    int renameNoReplace (int dir, const std::string& from, const std::string& to)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->noReplaceRenameRefused)
            return EINVAL;

        if (const int refused = refusedName (to); refused != 0)
            return refused;

        return ::renameat2 (dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    }

    int linkByName (int dir, const std::string& from, const std::string& to)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->linksRefused != 0)
            return hooks->linksRefused;

        if (const int refused = refusedName (to); refused != 0)
            return refused;

        return ::linkat (dir, from.c_str(), dir, to.c_str(), 0) == 0 ? 0 : errno;
    }

    // An empty file made under `to`, the exclusive create refusing a taken
    // name: its descriptor, or -1 with errno set.
    int createExclusive (int dir, const std::string& to)
    {
        if (const int refused = refusedName (to); refused != 0)
        {
            errno = refused;
            return -1;
        }

        return ::openat (dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    }

    bool linksShowOtherIdentity()
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->linksShowOtherIdentity;
    }

    //==========================================================================
    // How a folder's file system names a file is found once, by trying each
    // way on a hidden file of the writer's own, not from the errno of one
    // operation on an output: drivers answer a way they lack with errors of
    // every kind (EINVAL, EPERM, EIO), and some seem to do what they do not
    // (sshfs makes a hard link, but shows it as another file).
    class Probe
    {
    public:
        explicit Probe (int folder) : dir (folder)
        {
            std::snprintf (token, sizeof (token), "velkor probe %08x%08x\n", random32(), random32());
        }

        ~Probe()
        {
            if (! name.empty())
                removeOwn (name);
        }

        // The way found, or Way::unknown when not even the probe's file
        // could be made (failure() tells why).
        Folder::Way run()
        {
            if (! create())
                return Folder::Way::unknown;

            // The rename that refuses to replace, keeping the file's identity.
            if (step ([this] (const std::string& to) { return renameNoReplace (dir, name, to); }, true)
                  && isOwn (name, true))
                return Folder::Way::noReplaceRename;

            // A hard link whose new name shows the same file, now with two links.
            if (step ([this] (const std::string& to) { return linkByName (dir, name, to); }, false))
                return Folder::Way::link;

            // Otherwise the name is claimed, and the file renamed over the claim.
            return Folder::Way::claim;
        }

        int failure() const noexcept { return error; }

    private:
        bool create()
        {
            for (int attempt = 0; attempt < 16; ++attempt)
            {
                auto at = hiddenName();
                const int fd = ::openat (dir, at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);

                if (fd < 0 && errno == EEXIST)
                    continue;

                if (fd < 0)
                {
                    error = errno;
                    return false;
                }

                const auto size = std::strlen (token);
                const bool made = ::fstat (fd, &identity) == 0;
                const bool written = made && writeAll (fd, token, size) && ::fstat (fd, &identity) == 0;
                ::close (fd);

                if (! made)
                    ::unlinkat (dir, at.c_str(), 0);   // just made with O_EXCL: ours
                else
                    name = std::move (at);

                return written;
            }

            return false;
        }

        // Runs `operation` from the probe's name to a fresh hidden name (again
        // under another when that one is taken). A rename moves the probe
        // there; a link counts when the new name shows the probe itself with
        // two links, and goes again either way.
        template <class Operation>
        bool step (Operation operation, bool moves)
        {
            for (int attempt = 0; attempt < 16; ++attempt)
            {
                auto to = hiddenName();
                const int result = operation (to);

                if (result == EEXIST)
                    continue;

                if (result != 0)
                    return false;

                if (moves)
                {
                    name = std::move (to);
                    return true;
                }

                struct stat linked {};
                const bool same = ::fstatat (dir, to.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0
                                    && sameEntry (linked, identity.st_dev, identity.st_ino) && linked.st_nlink >= 2
                                    && ! linksShowOtherIdentity();
                removeOwn (to);
                return same;
            }

            return false;
        }

        // True when `at` is the probe's file: by its identity, or, with
        // `byIdentityOnly` false, by holding the probe's own bytes where the
        // file system shows the file under another identity there.
        bool isOwn (const std::string& at, bool byIdentityOnly) const
        {
            struct stat now {};

            if (::fstatat (dir, at.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
                return false;

            if (sameEntry (now, identity.st_dev, identity.st_ino))
                return true;

            const auto size = std::strlen (token);

            if (byIdentityOnly || ! S_ISREG (now.st_mode) || now.st_size != static_cast<off_t> (size))
                return false;

            const int fd = ::openat (dir, at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

            if (fd < 0)
                return false;

            char held[sizeof (token)] {};
            const auto got = ::pread (fd, held, sizeof (held), 0);
            ::close (fd);
            return got == static_cast<ssize_t> (size) && std::memcmp (held, token, size) == 0;
        }

        void removeOwn (const std::string& at) const
        {
            if (isOwn (at, false))
                ::unlinkat (dir, at.c_str(), 0);
        }

        const int dir;
        std::string name;
        struct stat identity {};
        char token[32];
        int error = EIO;
    };

    // What a naming step fails with when the entry it moved, or would move,
    // is not the file written: another program put its own there.
    constexpr int notOurs = ESTALE;

    // True when the file open as `a` holds exactly the `size` bytes of the
    // file open as `b`. The buffers are on the stack: nothing here throws.
    bool sameContent (int a, int b, off_t size) noexcept
    {
        char left[1 << 13], right[1 << 13];

        for (off_t offset = 0; offset < size;)
        {
            const auto wanted = static_cast<size_t> (std::min<off_t> (size - offset, static_cast<off_t> (sizeof (left))));
            const auto got = ::pread (a, left, wanted, offset);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0 || ! readExactly (b, right, static_cast<size_t> (got), offset)
                  || std::memcmp (left, right, static_cast<size_t> (got)) != 0)
                return false;

            offset += got;
        }

        return true;
    }

    // True when `to` in the placing's folder is a regular file holding
    // exactly the bytes written; `status` receives what it shows.
    bool holdsWritten (const Placing& file, const std::string& to, struct stat& status)
    {
        const int fd = ::openat (file.dir, to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        const bool same = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode)
                            && status.st_size == file.status.st_size && sameContent (file.fd, fd, status.st_size);
        ::close (fd);
        return same;
    }

    // Checks that `to`, just given by a rename, is the very file written; 0,
    // or an errno. When it is not, the entry there is another program's and
    // stays. Without `identityOnly`, for drivers that make up inode numbers
    // and times (rclone derives inode numbers from the path, so a file
    // renamed over a claim shows the claim's), a regular file holding
    // exactly the bytes written passes too, and is taken for the output.
    int checkNamed (Placing& file, const std::string& to, bool identityOnly)
    {
        struct stat now {};

        if (::fstatat (file.dir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == EEXIST ? notOurs : errno;

        auto* hooks = currentTestHooks();
        const bool otherIdentity = hooks != nullptr && hooks->renamesShowOtherIdentity;

        if (! otherIdentity && sameEntry (now, file.status.st_dev, file.status.st_ino))
            return 0;

        if (! identityOnly && S_ISREG (now.st_mode) && now.st_size == file.status.st_size && holdsWritten (file, to, now))
        {
            file.status = now;
            return 0;
        }

        return notOurs;
    }

    // Checks that `to`, just given by a hard link, is the file written; 0 or
    // an errno. The link made here is removed again only where it can be
    // shown to be that link: the same file as the entry under the temporary
    // name, with two links at least (another program put its own file under
    // the temporary name just before the link). Any other entry there was
    // put by another program since: it stays, and the name counts as taken.
    int checkLinked (const Placing& file, const std::string& to)
    {
        struct stat now {};

        if (::fstatat (file.dir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
        {
            if (sameEntry (now, file.status.st_dev, file.status.st_ino))
                return 0;

            struct stat temporary {};

            if (now.st_nlink >= 2 && ::fstatat (file.dir, file.temporary.c_str(), &temporary, AT_SYMLINK_NOFOLLOW) == 0
                  && sameEntry (now, temporary.st_dev, temporary.st_ino))
            {
                removeIfSame (file.dir, to.c_str(), false, now.st_dev, now.st_ino);
                return notOurs;
            }
        }

        return isStill (file.dir, file.temporary, file.status) ? EEXIST : notOurs;
    }

    // The way where a folder's file system has neither the no-replace
    // rename nor hard links: the name is claimed by an exclusive create
    // (EEXIST when taken), and the temporary file renamed over the claim at
    // once, while both are still ours. Any failure takes the claim back.
    int claimAndRename (Placing& file, const std::string& to)
    {
        int error = hookBeforeStep (TestHooks::Step::claim);
        const int claim = error != 0 ? -1 : createExclusive (file.dir, to);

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

    // Gives the named temporary file its name `to`, the way this folder's
    // file system allows (found by a probe the first time); 0 or an errno
    // (EEXIST when taken).
    int moveIntoPlace (Placing& file, const std::string& to, Folder::Naming& naming)
    {
        // Not the file written any more: nothing is moved, and what another
        // program put under the temporary name stays where it is.
        if (! isStill (file.dir, file.temporary, file.status))
            return notOurs;

        if (naming.way == Folder::Way::unknown)
        {
            Probe probe (file.dir);
            naming.way = probe.run();

            // Whatever kept the probe from being made, it is no taken name.
            if (naming.way == Folder::Way::unknown)
                return probe.failure() == EEXIST ? EIO : probe.failure();
        }

        switch (naming.way)
        {
            case Folder::Way::noReplaceRename:
            {
                if (const int error = renameNoReplace (file.dir, file.temporary, to); error != 0)
                    return error;

                file.temporary.clear();
                return checkNamed (file, to, true);
            }

            case Folder::Way::link:
            {
                if (const int error = linkByName (file.dir, file.temporary, to); error != 0)
                    return error;

                hookAfterLink (file.folder, to);

                if (const int error = checkLinked (file, to); error != 0)
                    return error;

                // The temporary name goes, while it is still ours; when that
                // fails, the new name goes again.
                if (isStill (file.dir, file.temporary, file.status) && ::unlinkat (file.dir, file.temporary.c_str(), 0) != 0)
                {
                    const int error = errno;
                    removeIfSame (file.dir, to.c_str(), false, file.status.st_dev, file.status.st_ino);
                    return error == EEXIST ? EIO : error;
                }

                file.temporary.clear();
                return 0;
            }

            case Folder::Way::claim:
            case Folder::Way::unknown:
                break;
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

    Placing file (folder);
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
    const bool flushNow = ! OpenBatch::isOpen() || folder.onFuse();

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
            hookAfterMove (folder, chosen);
            break;
        }

        // Taken, from before or meanwhile: the next number. There is no
        // existence test first; the naming itself is the test. Refused, for
        // a name holding characters FAT-family file systems refuse (each
        // driver with an errno of its own): the name without them, numbered
        // afresh. A name the file system takes stays as it is.
        ok = false;

        if (error == EEXIST || (error != notOurs && candidates.replaceRefusedCharacters()))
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

    // On FUSE a name is stored only once its folder is flushed. Alone, that
    // is now; a batch flushes each such folder at its end.
    if (! OpenBatch::isOpen() && folder.onFuse() && ! flushFolder (folder.descriptor()))
        return false;

    folder.noteOutput ({ name, file.status.st_dev, file.status.st_ino, file.status.st_size, file.status.st_mtim });
    OpenBatch::noteFile (folder, name, file.status);

    file.done = true;
    return true;
}

} // namespace OutputFile
