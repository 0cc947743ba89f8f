#include "OutputFile.h"
#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace OutputFile
{

namespace
{
    // The flags every folder is held open with: O_PATH needs no right to list
    // the folder, only to pass through it, and serves every *at call here.
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

    bool sameEntry (const struct stat& status, dev_t dev, ino_t ino)
    {
        return status.st_dev == dev && status.st_ino == ino;
    }

    // Removes the entry `name` of the folder open as `folder` when it is still
    // the one made: the same file system and inode and, for a file, the same
    // size and modification time (inode numbers are reused at once, so a
    // replacement may share ours). A folder goes only when empty.
    bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                       off_t size = 0, const struct timespec* modified = nullptr) noexcept
    {
        struct stat status {};

        if (::fstatat (folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || ! sameEntry (status, dev, ino))
            return false;

        if (isFolder)
            return S_ISDIR (status.st_mode) && ::unlinkat (folder, name, AT_REMOVEDIR) == 0;

        if (modified != nullptr && (status.st_size != size || status.st_mtim.tv_sec != modified->tv_sec
                                      || status.st_mtim.tv_nsec != modified->tv_nsec))
            return false;

        return ::unlinkat (folder, name, 0) == 0;
    }
}

// What the rest of this file may see of a Folder.
struct Access
{
    static Folder adopt (int fd, const juce::File& path)
    {
        Folder folder;
        struct stat status {};

        if (fd < 0)
            return folder;

        if (::fstat (fd, &status) != 0 || ! S_ISDIR (status.st_mode))
        {
            ::close (fd);
            errno = ENOTDIR;
            return folder;
        }

        folder.fd = fd;
        folder.path = path;
        folder.dev = status.st_dev;
        folder.ino = status.st_ino;
        return folder;
    }

    static dev_t dev (const Folder& f) { return f.dev; }
    static ino_t ino (const Folder& f) { return f.ino; }
    static std::vector<Folder::Output>& written (Folder& f) { return f.written; }
    static bool& unnamedUnlinkable (Folder& f) { return f.unnamedUnlinkable; }
};

//==============================================================================
// What a batch has written: one open file per file system, to flush it once,
// and every output it made, with the identity it had, to remove it again when
// the flush fails. Outputs are kept compactly (folders once, names in one
// buffer), so a large batch costs a few dozen bytes per output.
struct Batch::State
{
    struct Device
    {
        dev_t dev;
        int fd;
    };

    // A folder outputs went into: its identity, and the path it was opened
    // under, to find it again at the end.
    struct FolderRecord
    {
        dev_t dev;
        ino_t ino;
        std::string path;
    };

    struct Entry
    {
        std::uint32_t folder;      // index into folders
        std::uint32_t nameStart;   // into names, where each name ends in a zero byte
        std::uint32_t nameSize;
        bool isFolder;
        bool removed;
        dev_t dev;
        ino_t ino;
        off_t size;                // files only
        struct timespec modified;
    };

    std::vector<Device> devices;

    // The folder written into last, held open for the next output there: a
    // batch's files mostly share one folder.
    Folder recent;

    std::vector<FolderRecord> folders;
    std::map<std::pair<dev_t, ino_t>, std::uint32_t> folderIndex;
    std::string names;
    std::vector<Entry> entries;
    size_t removedCount = 0;
    bool finished = false;
    bool result = true;

    bool hasDevice (dev_t dev) const
    {
        for (auto& d : devices)
            if (d.dev == dev)
                return true;

        return false;
    }

    std::uint32_t indexOf (const Folder& folder)
    {
        const std::pair<dev_t, ino_t> key { Access::dev (folder), Access::ino (folder) };
        const auto found = folderIndex.find (key);

        if (found != folderIndex.end())
            return found->second;

        const auto index = static_cast<std::uint32_t> (folders.size());
        folders.push_back ({ key.first, key.second, folder.file().getFullPathName().toStdString() });
        folderIndex.emplace (key, index);
        return index;
    }

    void note (const Folder& folder, const std::string& name, bool isFolder, const struct stat& status)
    {
        // The name first: an entry never points past the names, whatever throws.
        const auto index = indexOf (folder);
        const auto nameStart = static_cast<std::uint32_t> (names.size());
        names.append (name.c_str(), name.size() + 1);
        entries.push_back ({ index, nameStart, static_cast<std::uint32_t> (name.size()), isFolder, false,
                             status.st_dev, status.st_ino, status.st_size, status.st_mtim });
    }

    // Outputs are removed by the conversion that made them, right after it
    // made them, so the search from the end is short.
    void forget (const Folder& folder, const std::string& name) noexcept
    {
        const auto found = folderIndex.find ({ Access::dev (folder), Access::ino (folder) });

        if (found == folderIndex.end())
            return;

        for (auto i = entries.size(); i-- > 0;)
        {
            auto& e = entries[i];

            if (! e.removed && e.folder == found->second && e.nameSize == name.size()
                  && names.compare (e.nameStart, e.nameSize, name) == 0)
            {
                e.removed = true;
                ++removedCount;
                break;
            }
        }

        // Removed entries are dropped once they make up half the list, so
        // the list grows with the outputs that stay only.
        if (removedCount > 32 && removedCount * 2 > entries.size())
            compact();
    }

    // Never throws: clean-up calls it, also while an exception unwinds.
    void compact() noexcept
    {
        std::string kept;

        // Only this step allocates; when it cannot, the list stays as it is.
        try
        {
            for (auto& e : entries)
                if (! e.removed)
                    kept.append (names, e.nameStart, e.nameSize + 1);
        }
        catch (...)
        {
            return;
        }

        size_t next = 0;
        std::uint32_t start = 0;

        for (auto& e : entries)
        {
            if (e.removed)
                continue;

            auto moved = e;
            moved.nameStart = start;
            start += e.nameSize + 1;
            entries[next++] = moved;
        }

        entries.erase (entries.begin() + static_cast<std::ptrdiff_t> (next), entries.end());
        names = std::move (kept);
        removedCount = 0;
    }

    // The folder found again where it was opened, when it is still the same
    // folder; -1 otherwise (renamed or replaced meanwhile: its outputs stay).
    int reopen (const FolderRecord& record) const noexcept
    {
        const int fd = ::open (record.path.c_str(), folderFlags);
        struct stat status {};

        if (fd >= 0 && (::fstat (fd, &status) != 0 || ! sameEntry (status, record.dev, record.ino)))
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    void removeOutputs() noexcept
    {
        // Files first, then folders, newest first: a bank's presets go before
        // the bank's folder. Entries of one folder lie together, so each
        // folder is opened about once.
        for (const bool folderPass : { false, true })
        {
            std::uint32_t openIndex = UINT32_MAX;
            int fd = -1;

            for (auto i = entries.size(); i-- > 0;)
            {
                const auto& e = entries[i];

                if (e.removed || e.isFolder != folderPass)
                    continue;

                if (e.folder != openIndex)
                {
                    if (fd >= 0)
                        ::close (fd);

                    fd = reopen (folders[e.folder]);
                    openIndex = e.folder;
                }

                if (fd >= 0)
                    removeIfSame (fd, names.c_str() + e.nameStart, e.isFolder, e.dev, e.ino, e.size, &e.modified);
            }

            if (fd >= 0)
                ::close (fd);
        }
    }
};

namespace
{
    thread_local TestHooks* testHooks = nullptr;
    thread_local Batch::State* openBatch = nullptr;

    // The folders in use on this thread (FolderInUse), newest last.
    thread_local std::vector<Folder*> foldersInUse;

    int hookBeforeMove (const Folder& folder, const juce::String& name)
    {
        return testHooks != nullptr && testHooks->beforeMove ? testHooks->beforeMove (childOf (folder.file(), name)) : 0;
    }

    int hookBeforeFlush()
    {
        return testHooks != nullptr && testHooks->beforeFlush ? testHooks->beforeFlush() : 0;
    }

    int hookBeforeWrite()
    {
        return testHooks != nullptr && testHooks->beforeWrite ? testHooks->beforeWrite() : 0;
    }

    void hookAfterMove (const Folder& folder, const juce::String& name)
    {
        if (testHooks != nullptr && testHooks->afterMove)
            testHooks->afterMove (childOf (folder.file(), name));
    }

    Folder* folderInUse (const juce::File& path)
    {
        for (auto i = foldersInUse.size(); i-- > 0;)
            if (foldersInUse[i]->file().getFullPathName() == path.getFullPathName())
                return foldersInUse[i];

        return nullptr;
    }

    // A file system to flush at the end of the batch: `fd` is kept open on it
    // (and owned by the batch from now on) when the batch has none there yet.
    bool adoptDevice (Batch::State& batch, dev_t dev, int fd)
    {
        if (batch.hasDevice (dev))
            return false;

        batch.devices.push_back ({ dev, fd });
        return true;
    }

    // A folder this batch made inside `parent`: noted with its identity, and
    // its file system remembered, through the folder open as `made` (when
    // given), when the batch has not written there yet.
    void noteFolder (const Folder& parent, const std::string& name, const struct stat& status, int made)
    {
        auto* batch = openBatch;

        if (batch == nullptr)
            return;

        batch->note (parent, name, true, status);

        if (made >= 0 && ! batch->hasDevice (status.st_dev))
        {
            // syncfs needs a descriptor opened for reading.
            const int fd = ::openat (made, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0 && ! adoptDevice (*batch, status.st_dev, fd))
                ::close (fd);
        }
    }

    void forgetInBatch (const Folder& folder, const std::string& name) noexcept
    {
        if (openBatch != nullptr)
            openBatch->forget (folder, name);
    }

    // The folder `name` inside `parent`, never through a link.
    Folder openChild (const Folder& parent, const std::string& name)
    {
        return Access::adopt (::openat (parent.descriptor(), name.c_str(), folderFlags | O_NOFOLLOW),
                              childOf (parent.file(), juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()))));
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
        return procMounted && ! (testHooks != nullptr && testHooks->unnamedRefused);
    }

    // A temporary file of its own in `folder`, named so that the move into
    // place never takes its own name for a taken one; -1, with `temporary`
    // empty, when none could be made.
    int createTemporary (int folder, const std::string& output, std::string& temporary)
    {
        // O_EXCL: a temporary name another writer holds is never shared.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto name = temporaryName (output);

            if (name == output)
                continue;

            const int fd = ::openat (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);

            if (fd >= 0)
                temporary = std::move (name);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        return -1;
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

    bool flushFile (int fd)
    {
        if (hookBeforeFlush() != 0)
            return false;

        while (::fsync (fd) != 0)
            if (errno != EINTR)
                return false;

        return true;
    }

    // Gives the file without a name open as `fd` the name `to` in `folder`,
    // unless `to` names an entry already; 0 or an errno (EEXIST when taken).
    int linkUnnamed (int fd, int folder, const std::string& to)
    {
        if (testHooks != nullptr && testHooks->unnamedLinkRefused != 0)
            return testHooks->unnamedLinkRefused;

        char self[32];
        std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);
        return ::linkat (AT_FDCWD, self, folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    // Moves `from` to `to` in `folder` unless `to` names an entry already; 0
    // or an errno (EEXIST when the name is taken).
    int moveWithoutReplacing (int folder, const std::string& from, const std::string& to, bool& linkOnly)
    {
        if (! linkOnly)
        {
            if (testHooks != nullptr && testHooks->noReplaceRenameRefused)
                errno = EINVAL;
            else if (::renameat2 (folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
                return 0;

            if (errno != EINVAL && errno != ENOSYS)
                return errno;

            // The file system refuses the flag; a hard link never replaces either.
            linkOnly = true;
        }

        if (::linkat (folder, from.c_str(), folder, to.c_str(), 0) != 0)
            return errno;

        if (::unlinkat (folder, from.c_str(), 0) == 0)
            return 0;

        const int error = errno;
        ::unlinkat (folder, to.c_str(), 0);
        return error;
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

    // The names one output may take, in order.
    struct Candidates
    {
        juce::String base, extension;
        bool numbered;
        juce::int64 counter = 0;

        // The next plain name, or empty when there is none.
        juce::String next()
        {
            while (numbered || counter == 0)
            {
                auto name = candidateName (base, extension, counter++);

                if (isPlainName (name))
                    return name;
            }

            return {};
        }
    };

    // A file being placed into `dir`: until it is done, whatever ends the
    // placing (a failure or an exception) takes it away again, named or not.
    struct Placing
    {
        explicit Placing (int folder) : dir (folder) {}

        const int dir;
        int fd = -1;
        std::string temporary;   // its temporary name; empty while it has none
        std::string named;       // the name it took, once it has one
        struct stat status {};
        bool done = false;

        ~Placing()
        {
            if (done)
                return;

            if (fd >= 0)
                ::close (fd);

            if (! temporary.empty())
                ::unlinkat (dir, temporary.c_str(), 0);

            if (! named.empty())
                removeIfSame (dir, named.c_str(), false, status.st_dev, status.st_ino);
        }
    };

    // Copies a file without a name, which could not be given one, into a
    // named temporary file that takes its place: flushed when it is written
    // alone, and closed unless `keep` (for the batch to flush through).
    bool toNamedTemporary (Placing& file, const std::string& name, bool alone, bool keep)
    {
        const int copy = createTemporary (file.dir, name, file.temporary);

        if (copy < 0)
            return false;

        const int unnamed = std::exchange (file.fd, copy);
        const bool copied = copyContent (unnamed, copy, file.status.st_size);
        ::close (unnamed);

        if (! copied || (alone && ! flushFile (copy)) || ::fstat (copy, &file.status) != 0)
            return false;

        return keep || ::close (std::exchange (file.fd, -1)) == 0;
    }

    // Writes the content into a file of its own in `folder`, without a name
    // where the file system allows (else under a temporary name, or copied
    // there when the file without a name cannot be given one), and gives it
    // the first candidate name that is free at that moment. `chosen` receives
    // that name (or the first candidate when nothing was written).
    bool place (Folder& folder, Candidates candidates, const Content& content, juce::String& chosen)
    {
        chosen = candidates.next();

        if (chosen.isEmpty() || ! folder.isOpen())
            return false;

        Placing file (folder.descriptor());
        std::string name = chosen.toStdString();

        // Readable too: should it turn out that it cannot be named here, its
        // bytes are copied into a named temporary file.
        if (unnamedFilesUsable() && ! Access::unnamedUnlinkable (folder))
            file.fd = ::openat (file.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);

        // Any refusal of a file without a name: a named one (when the folder
        // itself is the trouble, that fails as well).
        if (file.fd < 0 && (file.fd = createTemporary (file.dir, name, file.temporary)) < 0)
            return false;

        const int fd = file.fd;
        bool unnamed = file.temporary.empty();
        auto* batch = openBatch;

        // The content is made while it is written.
        bool ok = content ([fd] (const char* data, size_t size)
        {
            return hookBeforeWrite() == 0 && writeAll (fd, data, size);
        });

        // In a batch the flush waits for the batch's end; alone, the file is
        // flushed before it takes its name. Its identity is kept to undo it.
        if (ok)
            ok = (batch != nullptr || flushFile (fd)) && ::fstat (fd, &file.status) == 0;

        // The batch's first file on a file system stays open, to flush that
        // file system through it at the end.
        const bool keep = ok && batch != nullptr && ! batch->hasDevice (file.status.st_dev);

        // A named temporary file is closed before it moves, so that a failed
        // close fails it before it is in place; a file without a name needs
        // its descriptor to take one.
        if (! unnamed && ! keep && ::close (std::exchange (file.fd, -1)) != 0)
            ok = false;

        bool linkOnly = false;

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
                    Access::unnamedUnlinkable (folder) = true;
                    unnamed = false;
                    ok = toNamedTemporary (file, name, batch == nullptr, keep);
                    continue;
                }
            }
            else if (error == 0)
            {
                error = moveWithoutReplacing (file.dir, file.temporary, name, linkOnly);
            }

            if (error == 0)
            {
                file.named = name;
                file.temporary.clear();
                break;
            }

            // Taken, from before or meanwhile: the next number. There is no
            // existence test first; the link or the move itself is the test.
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

        if (! ok || (unnamed && ! keep && ::close (std::exchange (file.fd, -1)) != 0))
            return false;

        // Named: from here on it is an output, remembered to undo it.
        if (keep)
        {
            if (! adoptDevice (*batch, file.status.st_dev, file.fd))
                ::close (file.fd);

            file.fd = -1;
        }

        Access::written (folder).push_back ({ name, file.status.st_dev, file.status.st_ino,
                                              file.status.st_size, file.status.st_mtim });

        if (batch != nullptr)
            batch->note (folder, name, false, file.status);

        file.done = true;
        hookAfterMove (folder, chosen);
        return true;
    }

    // A folder made for one file, to go again when that file fails.
    struct MadeFolder
    {
        Folder parent;
        std::string name;
        struct stat status;
    };

    // The folder at `path`, made first when it is missing, with the folders
    // missing above it; those made go to `made`, outermost first.
    Folder openMaking (const juce::File& path, std::vector<MadeFolder>& made)
    {
        auto folder = Folder::open (path);

        if (folder.isOpen() || errno != ENOENT)
            return folder;

        const auto parentPath = path.getParentDirectory();

        if (parentPath == path)
            return folder;

        auto parent = openMaking (parentPath, made);

        if (! parent.isOpen())
            return parent;

        const auto name = path.getFileName().toStdString();
        const bool madeHere = ::mkdirat (parent.descriptor(), name.c_str(), 0777) == 0;

        if (! madeHere && errno != EEXIST)
            return {};

        folder = openChild (parent, name);
        struct stat status {};

        if (madeHere && folder.isOpen() && ::fstat (folder.descriptor(), &status) == 0)
            made.push_back ({ std::move (parent), name, status });

        return folder;
    }

    void removeMade (const std::vector<MadeFolder>& made) noexcept
    {
        for (auto i = made.size(); i-- > 0;)
            removeIfSame (made[i].parent.descriptor(), made[i].name.c_str(), true,
                          made[i].status.st_dev, made[i].status.st_ino);
    }

    bool writeInto (const juce::File& path, Candidates candidates, const Content& content, juce::File* written)
    {
        juce::String chosen;
        bool ok = false;

        auto* batch = openBatch;

        if (auto* inUse = folderInUse (path))
        {
            ok = place (*inUse, std::move (candidates), content, chosen);
        }
        else if (batch != nullptr
                   && (batch->recent.file().getFullPathName() == path.getFullPathName()
                         || (batch->recent = Folder::open (path)).isOpen()))
        {
            ok = place (batch->recent, std::move (candidates), content, chosen);

            // The batch remembers its outputs itself.
            Access::written (batch->recent).clear();
        }
        else
        {
            std::vector<MadeFolder> made;
            auto folder = openMaking (path, made);

            try
            {
                ok = place (folder, std::move (candidates), content, chosen);
            }
            catch (...)
            {
                removeMade (made);
                throw;
            }

            if (! ok)
                removeMade (made);
            else
                for (auto& m : made)   // on the file system of the file inside, which the batch flushes
                    noteFolder (m.parent, m.name, m.status, -1);
        }

        if (written != nullptr)
            *written = chosen.isEmpty() ? juce::File() : childOf (path, chosen);

        return ok;
    }
}

//==============================================================================
Folder::Folder (Folder&& other) noexcept
    : fd (std::exchange (other.fd, -1)), path (std::move (other.path)), dev (other.dev), ino (other.ino),
      written (std::move (other.written)), unnamedUnlinkable (other.unnamedUnlinkable)
{
}

Folder& Folder::operator= (Folder&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
        path = std::move (other.path);
        dev = other.dev;
        ino = other.ino;
        written = std::move (other.written);
        unnamedUnlinkable = other.unnamedUnlinkable;
    }

    return *this;
}

Folder::~Folder()
{
    if (fd >= 0)
        ::close (fd);
}

Folder Folder::open (const juce::File& path)
{
    return Access::adopt (::open (path.getFullPathName().toRawUTF8(), folderFlags), path);
}

bool Folder::readOutput (const Output& output, std::string& bytes, size_t bound) const
{
    return InputFile::read (fd, output.name, bytes, bound, InputFile::Past::refuse, [&] (const struct stat& status)
    {
        return sameEntry (status, output.dev, output.ino) && status.st_size == output.size;
    });
}

void Folder::removeOutputs() noexcept
{
    for (auto i = written.size(); i-- > 0;)
    {
        const auto& w = written[i];
        removeIfSame (fd, w.name.c_str(), false, w.dev, w.ino, w.size, &w.modified);
        forgetInBatch (*this, w.name);
    }

    written.clear();
}

//==============================================================================
FolderInUse::FolderInUse (Folder& f) : folder (f)
{
    foldersInUse.push_back (&folder);
}

FolderInUse::~FolderInUse()
{
    const auto found = std::find (foldersInUse.rbegin(), foldersInUse.rend(), &folder);

    if (found != foldersInUse.rend())
        foldersInUse.erase (std::next (found).base());
}

//==============================================================================
WorkFolder::Result WorkFolder::makeOrUse (Folder& parent, const juce::String& name, WorkFolder& work)
{
    if (! parent.isOpen() || ! isPlainName (name))
        return Result::failed;

    const auto plain = name.toStdString();
    const bool made = ::mkdirat (parent.descriptor(), plain.c_str(), 0777) == 0;

    if (! made && errno != EEXIST)
        return Result::failed;

    return work.open (parent, plain, made);
}

WorkFolder::Result WorkFolder::makeNumbered (Folder& parent, const juce::String& baseName, WorkFolder& work)
{
    if (! parent.isOpen())
        return Result::failed;

    Candidates candidates { baseName.replaceCharacter ('/', '_'), {}, true };

    // mkdir refuses a taken name itself, so choosing and making are one step.
    for (auto name = candidates.next(); name.isNotEmpty(); name = candidates.next())
    {
        const auto plain = name.toStdString();

        if (::mkdirat (parent.descriptor(), plain.c_str(), 0777) == 0)
            return work.open (parent, plain, true);

        if (errno != EEXIST)
            return Result::failed;
    }

    return Result::failed;
}

WorkFolder::Result WorkFolder::open (Folder& p, const std::string& n, bool wasMade)
{
    // Opened right away, never through a link: a link or a file under the
    // name fails here. A folder made and swapped for something else before
    // this is not ours any more, and is left alone.
    held = openChild (p, n);

    if (! held.isOpen())
        return Result::failed;

    parent = &p;
    name = n;
    made = wasMade;

    struct stat status {};

    if (made && ::fstat (held.descriptor(), &status) == 0)
        noteFolder (p, n, status, held.descriptor());

    use = std::make_unique<FolderInUse> (held);
    return made ? Result::made : Result::existed;
}

WorkFolder::~WorkFolder()
{
    use.reset();

    if (kept || parent == nullptr)
        return;

    held.removeOutputs();

    if (made)
    {
        removeIfSame (parent->descriptor(), name.c_str(), true, Access::dev (held), Access::ino (held));
        forgetInBatch (*parent, name);
    }
}

//==============================================================================
Batch::Batch()
{
    if (openBatch == nullptr)
    {
        state = std::make_unique<State>();
        openBatch = state.get();
    }
}

Batch::~Batch()
{
    finish();
}

bool Batch::finish()
{
    if (state == nullptr)
        return true;

    if (state->finished)
        return state->result;

    state->finished = true;
    openBatch = nullptr;

    int error = 0;

    for (auto& device : state->devices)
    {
        int e = hookBeforeFlush();

        if (e == 0)
            while (::syncfs (device.fd) != 0 && (e = errno) == EINTR)
                e = 0;

        if (e != 0)
            error = e;

        ::close (device.fd);
    }

    state->devices.clear();
    state->recent = {};

    if (error != 0)
        state->removeOutputs();

    state->result = error == 0;
    state->entries = {};
    state->names = {};
    state->folders = {};
    state->folderIndex = {};
    return state->result;
}

//==============================================================================
juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter)
{
    return counter == 0 ? baseName + extension
                        : baseName + "(" + juce::String (counter) + ")" + extension;
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    // "./" keeps a name such as "~x" from being read as the home folder.
    return folder.getChildFile ("./" + name);
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}

bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                    const Content& content, juce::File* written)
{
    return writeInto (folder, { baseName.replaceCharacter ('/', '_'), extension, true }, content, written);
}

bool write (const juce::File& target, const Content& content)
{
    return writeInto (target.getParentDirectory(), { target.getFileName(), {}, false }, content, nullptr);
}

//==============================================================================
ScopedTestHooks::ScopedTestHooks (TestHooks h)
    : hooks (std::move (h)), previous (testHooks)
{
    testHooks = &hooks;
}

ScopedTestHooks::~ScopedTestHooks()
{
    testHooks = previous;
}

} // namespace OutputFile
