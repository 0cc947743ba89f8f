#include "OutputPlacing.h"
#include "FileNames.h"
#include "SystemCalls.h"
#include "FolderProbe.h"
#include "NamingSteps.h"
#include "OutputBatch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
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

    int hookBeforeCheck (const Folder& folder, const std::string& name)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeCheck
                 ? hooks->beforeCheck (childOf (folder.file(), FileNames::fromBytes (name))) : 0;
    }

    void hookAfterLink (const Folder& folder, const std::string& name)
    {
        auto* hooks = currentTestHooks();

        if (hooks != nullptr && hooks->afterLink)
            hooks->afterLink (childOf (folder.file(), FileNames::fromBytes (name)));
    }

    // An output gets the rights any saved file gets: what the umask, or a
    // default ACL of its folder, leaves of read and write for all.
    constexpr mode_t outputMode = 0666;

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

    // One file flushed to the storage, before it takes its name: a failure
    // fails that file alone (in a batch too: the outputs flushed before it
    // were flushed whole, and stay).
    bool flushFile (int fd)
    {
        int error = hookBeforeFlush();

        while (error == 0 && Sys::fsync (fd) != 0)
            if (errno != EINTR)
                error = errno;

        return error == 0;
    }

    struct Placing;
    void removeIfWritten (const Placing& file, const std::string& at, bool byContent) noexcept;
    void removeTemporary (const Placing& file) noexcept;

    // A file being placed into `dir`: until it is done, whatever ends the
    // placing (a failure or an exception) takes away what it made, named or
    // not, each entry by name only while it is still the one made.
    struct Placing
    {
        explicit Placing (const Folder& f) : folder (f), dir (f.descriptor()) {}

        const Folder& folder;
        const int dir;
        int fd = -1;             // open until it is named, but where it must be closed first
        std::string temporary;   // its temporary name; empty while it has none
        struct stat made {};     // the temporary file's identity
        std::string claim;       // a name claimed for it, until it is renamed over
        struct stat claimed {};
        std::string given;       // a name given to it, until that name is seen to show it
        bool givenByContent = false;
        std::string named;       // the name it took, once it has one
        struct stat status {};   // its identity once whole
        bool flushed = false;    // flushed to the storage before its naming
        bool digesting = false;  // a digest of its bytes is kept
        Digest digest;
        bool done = false;

        // Closed first: a FUSE library hides a file it counts open instead
        // of removing it, and where a file open for writing is stored only
        // once closed (rclone without its cache), its close would store
        // again what was removed while it was open.
        ~Placing()
        {
            if (done)
                return;

            if (fd >= 0)
                Sys::close (std::exchange (fd, -1));

            if (! temporary.empty())
                removeTemporary (*this);

            if (! claim.empty())
                removeIfEmpty (dir, claim.c_str(), claimed.st_dev, claimed.st_ino);

            if (! given.empty())
                removeIfWritten (*this, given, givenByContent);

            // Where an identity tells nothing, known by its bytes.
            if (! named.empty() && ! folder.naming().identitiesTell())
                removeIfWritten (*this, named, true);
            else if (! named.empty())
                removeIfSame (dir, named.c_str(), false, status.st_dev, status.st_ino, 0, nullptr,
                              folder.naming().landingsSeenByIdentity());
        }
    };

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
            const int fd = Sys::openat (file.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, outputMode);

            if (fd < 0 && errno == EEXIST)
                continue;

            if (fd < 0)
            {
                undoFailedCreate (file.dir, name, errno);
                return -1;
            }

            // Just made, with O_EXCL: it is ours to remove when it cannot be known.
            if (Sys::fstat (fd, &file.made) != 0)
            {
                Sys::close (fd);
                removeJustMade (file.dir, name);
                return -1;
            }

            file.temporary = std::move (name);
            return fd;
        }

        return -1;
    }

    // What a naming step fails with when the entry it moved, or would move,
    // is not the file written: another program put its own there.
    constexpr int notOurs = ESTALE;

    // An errno of a check that could not be made, passed on as such: never
    // read as a taken name, nor as another program's entry (NFS answers a
    // stale handle with ESTALE).
    int passing (int error)
    {
        return error == EEXIST || error == notOurs ? EIO : error;
    }

    // True when the file open as `fd`, showing `status`, is a regular file
    // holding exactly the bytes written. They are compared with the file
    // written while it is open, else with the digest kept of them.
    bool holdsWrittenAt (const Placing& file, int fd, const struct stat& status) noexcept
    {
        if (! S_ISREG (status.st_mode) || status.st_size != file.status.st_size)
            return false;

        if (file.fd >= 0)
            return ! writtenUnreadableWhileOpen() && sameContent (file.fd, fd, status.st_size);

        Digest there;
        return file.digesting && digestOf (fd, status.st_size, there) && there == file.digest;
    }

    // True when `to` in the placing's folder holds exactly the bytes
    // written; `status` receives what it shows.
    bool holdsWritten (const Placing& file, const std::string& to, struct stat& status)
    {
        const int fd = Sys::openat (file.dir, to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        const bool same = Sys::fstat (fd, &status) == 0 && holdsWrittenAt (file, fd, status);
        Sys::close (fd);
        return same;
    }

    // Records `to` as a name just given to the file, to be taken away again
    // should its check fail (a passing error, or an entry that is not the
    // file written). It goes only while it shows that file, as the check
    // would know it: by identity, and with `byContent` by the bytes written.
    void gave (Placing& file, const std::string& to, bool byContent)
    {
        file.given = to;
        file.givenByContent = byContent;
    }

    // Removes `at`, a name given to the file whose check failed, while it
    // shows the file written, held while it goes: by its identity, where an
    // identity tells which file is under a name; with `byContent` by the
    // bytes written too. Known by its bytes, a file that does not hold them
    // is looked at again: its read may have failed.
    void removeIfWritten (const Placing& file, const std::string& at, bool byContent) noexcept
    {
        const bool identityTells = file.folder.naming().identitiesTell() && ! renamesShowOtherIdentity();

        removeHeldIfOurs (file.dir, at, [&file, byContent, identityTells] (int fd)
        {
            struct stat there {};

            if (Sys::fstat (fd, &there) != 0)
                return Folder::Seen::unknown;

            if (identityTells && sameEntry (there, file.status.st_dev, file.status.st_ino))
                return Folder::Seen::yes;

            if (! byContent)
                return Folder::Seen::no;

            return holdsWrittenAt (file, fd, there) ? Folder::Seen::yes : Folder::Seen::unknown;
        }, file.folder.naming().landingsSeenByIdentity());
    }

    // Removes the temporary name while it is still the file made there. Where
    // an identity tells nothing, only while it holds exactly the bytes
    // written into it so far (a digest is kept of them as they are written):
    // another program's file renamed onto the name stays.
    void removeTemporary (const Placing& file) noexcept
    {
        if (file.folder.naming().identitiesTell() || ! file.digesting)
        {
            removeIfSame (file.dir, file.temporary.c_str(), false, file.made.st_dev, file.made.st_ino);
            return;
        }

        removeHeldIfOurs (file.dir, file.temporary, [&file] (int fd)
        {
            struct stat there {};

            if (Sys::fstat (fd, &there) != 0)
                return Folder::Seen::unknown;

            if (! sameEntry (there, file.made.st_dev, file.made.st_ino) || ! S_ISREG (there.st_mode)
                  || there.st_size != static_cast<off_t> (file.digest.size))
                return Folder::Seen::no;

            Digest held;

            if (! digestOf (fd, there.st_size, held))
                return Folder::Seen::unknown;

            return held == file.digest ? Folder::Seen::yes : Folder::Seen::no;
        }, false);
    }

    // After a link or a rename of the file written onto `to` reported failed
    // with `error`, what the call may have made all the same is looked for
    // before anything else is tried. 0 where `to` shows the file written: it
    // was made, and that is its name, never a second. `error` where nothing
    // of it is there (with EEXIST a taken name, though free a moment later).
    // Where `to` cannot be looked at, the output fails, and the name goes
    // again at the placing's end while it shows the file written.
    int followFailedNaming (Placing& file, const std::string& to, int error)
    {
        const auto made = madeAllTheSame (file.dir, to, file.status, error);

        if (made != Folder::Seen::unknown)
            return made == Folder::Seen::yes ? 0 : error;

        gave (file, to, false);
        return passing (error);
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

        if (const int error = hookBeforeCheck (file.folder, to); error != 0)
            return passing (error);

        if (Sys::fstatat (file.dir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return passing (errno);

        // What it shows under its name is what later removals go by: FAT
        // keeps times to two seconds, and a file renamed over a claim takes
        // the claim's.
        if (! renamesShowOtherIdentity() && file.folder.naming().identitiesTell()
              && sameEntry (now, file.status.st_dev, file.status.st_ino))
        {
            file.status = now;
            return 0;
        }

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
    // A name that cannot be looked at fails the output (it is no taken name).
    int checkLinked (const Placing& file, const std::string& to)
    {
        struct stat now {};

        if (const int error = hookBeforeCheck (file.folder, to); error != 0)
            return passing (error);

        if (Sys::fstatat (file.dir, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return passing (errno);
        }
        else
        {
            if (sameEntry (now, file.status.st_dev, file.status.st_ino))
                return 0;

            struct stat temporary {};

            if (now.st_nlink >= 2 && Sys::fstatat (file.dir, file.temporary.c_str(), &temporary, AT_SYMLINK_NOFOLLOW) == 0
                  && sameEntry (now, temporary.st_dev, temporary.st_ino))
            {
                removeIfSame (file.dir, to.c_str(), false, now.st_dev, now.st_ino);
                return notOurs;
            }
        }

        return isStill (file.dir, file.temporary, file.status) ? EEXIST : notOurs;
    }

    // The way where a folder's file system has neither the no-replace
    // rename nor hard links, and a plain rename replaces: the name is
    // claimed by an exclusive create (EEXIST when taken), and the temporary
    // file renamed over the claim at once, while both are still ours. Any
    // failure takes the claim back.
    int claimAndRename (Placing& file, const std::string& to, Folder::Naming& naming)
    {
        int error = hookBeforeStep (TestHooks::Step::claim);

        if (error == 0)
            error = makeEmpty (file.dir, to, file.claimed, naming);

        if (error != 0)
            return error;

        file.claim = to;
        error = hookBeforeStep (TestHooks::Step::renameOverClaim);

        // The claim taken over meanwhile (another program's entry put over
        // it, or it gone) is a name taken meanwhile: that entry stays, and
        // the output takes the next number. It is looked at last, right
        // before the rename: an entry put over it after that look is
        // replaced, the one moment left.
        if (error == 0 && ! isStill (file.dir, file.temporary, file.status))
            error = notOurs;

        if (error == 0)
        {
            waitForRenamesUnderWay (file.dir, to);
            const auto claim = isStillClaim (file.dir, to, file.claimed);

            if (claim == Folder::Seen::no)
            {
                file.claim.clear();
                return EEXIST;
            }

            if (claim == Folder::Seen::unknown)
                error = EIO;
        }

        const bool renamed = error == 0;

        if (renamed)
            error = renamePlain (file.dir, file.temporary, to);

        if (error != 0)
        {
            // Reported failed, the rename may have been made all the same
            // (the temporary name no longer shows the file): the name goes
            // again at the placing's end while it shows the file written, as
            // the check would know it. Where it was not, and the claim is
            // seen taken over, the name was taken meanwhile. The claim goes
            // only while it is still the empty file made.
            const bool moved = renamed && ! isStill (file.dir, file.temporary, file.status);
            const auto claim = renamed && ! moved ? isStillClaim (file.dir, to, file.claimed) : Folder::Seen::unknown;

            if (claim != Folder::Seen::no)
                removeIfEmpty (file.dir, to.c_str(), file.claimed.st_dev, file.claimed.st_ino);

            file.claim.clear();

            if (moved)
                gave (file, to, true);
            else if (claim == Folder::Seen::no)
                return EEXIST;

            // The name was ours: whatever this is, it is no taken name.
            return error == EEXIST ? EIO : error;
        }

        file.claim.clear();
        file.temporary.clear();
        gave (file, to, true);
        return checkNamed (file, to, false);
    }

    // The way where a plain rename never replaces an entry: the temporary
    // file is renamed straight onto the name, and a refusal while an entry
    // is there counts as a taken name. A name taken before is not tried: a
    // FUSE library hides an entry it counts open (another program's, say)
    // instead of letting the driver refuse the rename. A refusal with nothing
    // there a moment later (another program's file there for a moment) tells
    // nothing: the rename is tried again, up to removalAttempts times.
    int renameOntoFree (Placing& file, const std::string& to, const Folder::Naming& naming)
    {
        // Where renamed files keep their identity, by identity alone: another
        // converter's file renamed onto the name holds the same bytes.
        const bool byIdentity = naming.renamesKeepIdentity == Folder::Seen::yes;

        for (int attempt = 1;; ++attempt)
        {
            struct stat there {};

            if (Sys::fstatat (file.dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                return EEXIST;

            // A name that could not be looked at may be another's, held open.
            if (errno != ENOENT)
                return passing (errno);

            const int error = renamePlain (file.dir, file.temporary, to);

            if (error == 0)
                break;

            // Reported failed, the rename may have been made all the same:
            // the name goes again at the placing's end while it shows the
            // file written, as the check would know it.
            if (! isStill (file.dir, file.temporary, file.status))
            {
                gave (file, to, ! byIdentity);
                return passing (error);
            }

            if (Sys::fstatat (file.dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                return EEXIST;

            if (attempt == removalAttempts)
                return passing (error);
        }

        file.temporary.clear();
        gave (file, to, ! byIdentity);
        return checkNamed (file, to, byIdentity);
    }

    // Where a file open for writing cannot be read back and is stored only
    // once closed, it is closed before it takes its name, and is then known
    // by what can be read from it; 0 or an errno. A batch flushes its file
    // system at the end through its folder then (unless the file was flushed
    // itself), should no other descriptor there be held for that.
    int closeBeforeNaming (Placing& file)
    {
        if (file.fd < 0)
            return 0;

        if (! file.flushed && OpenBatch::wantsDevice (file.status.st_dev))
        {
            const int folder = Sys::openat (file.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (folder < 0)
                return errno == EEXIST ? EIO : errno;

            OpenBatch::adoptDevice (file.status.st_dev, folder);
        }

        const int error = Sys::close (std::exchange (file.fd, -1)) == 0 ? 0 : errno;

        if (error != 0)
            return error == EEXIST ? EIO : error;

        // What it shows now that it is stored: its size and times may be the
        // storage's own.
        struct stat now {};

        if (Sys::fstatat (file.dir, file.temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0
              || ! sameEntry (now, file.status.st_dev, file.status.st_ino) || now.st_size != file.status.st_size)
            return notOurs;

        file.status = now;
        return 0;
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

        // Whatever kept the probe from being made, it is no taken name.
        if (naming.way == Folder::Way::unknown)
            if (const int failure = probeWay (file.dir, naming); failure != 0)
                return failure == EEXIST ? EIO : failure;

        if (naming.closeBeforeNaming)
            if (const int error = closeBeforeNaming (file); error != 0)
                return error;

        switch (naming.way)
        {
            case Folder::Way::noReplaceRename:
            {
                if (int error = renameNoReplace (file.dir, file.temporary, to);
                      error != 0 && (error = followFailedNaming (file, to, error)) != 0)
                    return error;

                file.temporary.clear();
                gave (file, to, false);
                return checkNamed (file, to, true);
            }

            case Folder::Way::link:
            {
                if (int error = linkByName (file.dir, file.temporary, to);
                      error != 0 && (error = followFailedNaming (file, to, error)) != 0)
                    return error;

                gave (file, to, false);
                hookAfterLink (file.folder, to);

                if (const int error = checkLinked (file, to); error != 0)
                    return error;

                // The temporary name goes, while it is still ours, and with
                // nothing of the file open where that is done with it (on
                // FUSE, flushed already): a FUSE library hides a file it
                // counts open. Where it may still be there, the output
                // fails, and the placing's end takes both names away again.
                if (file.flushed && file.fd >= 0 && Sys::close (std::exchange (file.fd, -1)) != 0)
                    return errno == EEXIST ? EIO : errno;

                if (! removeIfSame (file.dir, file.temporary.c_str(), false, file.status.st_dev, file.status.st_ino))
                    return EIO;

                file.temporary.clear();
                return 0;
            }

            case Folder::Way::renameOntoFree:
                return renameOntoFree (file, to, naming);

            case Folder::Way::claim:
            case Folder::Way::unknown:
                break;
        }

        return claimAndRename (file, to, naming);
    }

    // Copies the `size` bytes of the file open as `from` into the empty file
    // open as `to`, adding them to `digest`. The buffer is on the stack:
    // nothing here throws.
    bool copyContent (int from, int to, off_t size, Digest& digest) noexcept
    {
        char buffer[1 << 14];

        for (off_t offset = 0; offset < size;)
        {
            const auto wanted = static_cast<size_t> (std::min<off_t> (size - offset, static_cast<off_t> (sizeof (buffer))));
            const auto got = Sys::pread (from, buffer, wanted, offset);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0 || ! writeAll (to, buffer, static_cast<size_t> (got), &digest))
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
        file.digesting = true;
        const bool copied = copyContent (unnamed, copy, file.status.st_size, file.digest);
        Sys::close (unnamed);

        return copied && (! flush || flushFile (copy)) && Sys::fstat (copy, &file.status) == 0;
    }

    // A user's file-size limit (ulimit -f) ends the program with SIGXFSZ at
    // the first write past it, unless the signal is ignored: then that write
    // fails with EFBIG, and so does that output alone. A handler someone
    // installed stays.
    void ignoreFileSizeSignal()
    {
        static const bool ignored = []
        {
            struct sigaction current {};

            if (::sigaction (SIGXFSZ, nullptr, &current) != 0
                  || (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
                return false;

            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset (&ignore.sa_mask);
            return ::sigaction (SIGXFSZ, &ignore, nullptr) == 0;
        }();

        juce::ignoreUnused (ignored);
    }

    // After a naming refused for another reason than a taken name: where the
    // file system is seen to refuse a part of the name, the numbered names
    // of the name it takes. False when the name is not the trouble.
    bool nameMadeAcceptable (Placing& file, Folder::Naming& naming, Candidates& candidates)
    {
        auto base = candidates.base;

        if (! acceptableBase (file.dir, naming, base))
            return false;

        candidates.restartAs (base);
        return true;
    }
}

bool place (Folder& folder, Candidates candidates, const Content& content, juce::String& chosen)
{
    ignoreFileSizeSignal();
    chosen = candidates.next();

    if (chosen.isEmpty() || ! folder.isOpen())
        return false;

    Placing file (folder);
    TakenNames taken;
    std::string name = chosen.toStdString();
    auto& naming = folder.naming();

    // Readable too: should it turn out that it cannot be named here, its
    // bytes are copied into a named temporary file.
    if (unnamedFilesUsable() && naming.unnamedLinks != Folder::Seen::no)
        file.fd = Sys::openat (file.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, outputMode);

    // Any refusal of a file without a name: a named one (when the folder
    // itself is the trouble, that fails as well).
    if (file.fd < 0 && (file.fd = createTemporary (file, name)) < 0)
        return false;

    const int fd = file.fd;
    bool unnamed = file.temporary.empty();

    // A file under a temporary name may have to be known, once named, by
    // what can be read from it (where it cannot be compared with the file
    // written): a digest of its bytes is kept as they are written.
    file.digesting = ! unnamed;

    // Alone, a file is flushed before it takes its name. In a batch the
    // flush waits for the batch's end, unless that flush cannot reach the
    // storage here.
    const bool flushNow = ! OpenBatch::isOpen() || folder.onFuse();

    // The content is made while it is written.
    bool ok = content ([&file, fd] (const char* data, size_t size)
    {
        return hookBeforeWrite() == 0 && writeAll (fd, data, size, file.digesting ? &file.digest : nullptr);
    });

    // Its identity is kept, to check the name it takes and to undo it. The
    // file stays open until it is named, so that its inode cannot be reused
    // (but where it must be closed first, and is then known by its bytes).
    if (ok)
    {
        file.flushed = flushNow;
        ok = (! flushNow || flushFile (fd)) && Sys::fstat (fd, &file.status) == 0;
    }

    while (ok)
    {
        int error = hookBeforeMove (folder, chosen);

        if (error == 0 && unnamed)
        {
            error = linkUnnamed (file.fd, file.dir, name);

            if (error != 0)
                error = followFailedNaming (file, name, error);

            if (error == 0)
                naming.unnamedLinks = Folder::Seen::yes;

            // Refused for another reason than a taken name: a file without a
            // name of the writer's own tells whether this folder's file
            // system (or /proc) can name one at all. Where it cannot, the
            // bytes go the named way, as this folder's later outputs do;
            // where it can, the refusal was this output's own. (Where it may
            // have been made, the output fails.)
            else if (error != EEXIST && file.given.empty() && naming.unnamedLinks == Folder::Seen::unknown
                       && (naming.unnamedLinks = probeUnnamedLinks (file.dir, naming)) == Folder::Seen::no)
            {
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
            file.given.clear();
            hookAfterMove (folder, chosen);
            break;
        }

        // Taken: the check saw another program's entry under the name given,
        // and the file written is not there. Any other failure leaves the
        // name given to go again, only where it still shows that file.
        if (error == EEXIST)
            file.given.clear();

        // Taken, from before or meanwhile: the next number. There is no
        // existence test first; the naming itself is the test. Refused
        // otherwise: where the file system is seen to refuse a part of the
        // name, the name it takes, numbered afresh (a name given, then not
        // seen for a passing error, was not refused; exactly the target's
        // name is never changed). Any other failure fails this output alone.
        // Refusals as taken that show no entry of their own, many in a row,
        // end the numbering (TakenNames), as does the highest number.
        ok = false;
        bool nextName = false;

        if (error == EEXIST)
        {
            nextName = taken.goOn (file.dir, name);
        }
        else if (error != notOurs && file.given.empty() && candidates.numbered
                   && nameMadeAcceptable (file, naming, candidates))
        {
            taken = {};
            nextName = true;
        }

        if (nextName)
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
    // failed close fails it. One flushed before its naming (on FUSE, where
    // syncfs never reaches the driver) closes too: a FUSE library hides a
    // file held open instead of removing it, or of refusing another's rename
    // onto its name. (One closed before its naming was flushed then.)
    if (file.fd >= 0)
    {
        if (! file.flushed && OpenBatch::wantsDevice (file.status.st_dev))
            OpenBatch::adoptDevice (file.status.st_dev, std::exchange (file.fd, -1));
        else if (Sys::close (std::exchange (file.fd, -1)) != 0)
            return false;
    }

    // On FUSE a name is stored only once its folder is flushed: alone, now;
    // a batch flushes each such folder once, at its end.
    if (! OpenBatch::isOpen() && folder.onFuse() && ! flushFolder (folder.descriptor()))
        return false;

    if (! OpenBatch::noteFile (folder, name, file.status))
        return false;

    folder.noteOutput ({ name, file.status.st_dev, file.status.st_ino, file.status.st_size, file.status.st_mtim });

    file.done = true;
    return true;
}

} // namespace OutputFile
