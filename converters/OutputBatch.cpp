#include "OutputBatch.h"
#include "SystemCalls.h"
#include "HeldFolder.h"
#include "RemovedFiles.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace OutputFile
{

//==============================================================================
// What a batch has written: one open file per file system, to flush it once,
// and every output it made, with the identity it had, to remove it again when
// the flush fails. Outputs are kept compactly (folders once, names in one
// buffer), so a large batch costs a few dozen bytes per output.
struct Batch::State
{
    static constexpr std::uint32_t none = UINT32_MAX;

    struct Device
    {
        dev_t dev;
        int fd;
    };

    // A folder outputs went into: its identity, and how to find it again at
    // the end. A folder opened by path is held open by the batch; one opened
    // through another is found through that one, by its name there. (When
    // no descriptor could be had, its outputs stay.) On FUSE, the folder is
    // flushed at the end too: syncfs does not reach the driver, and the
    // names its outputs took come after their own flushes.
    struct FolderRecord
    {
        dev_t dev;
        ino_t ino;
        int fd;
        std::uint32_t parent;
        std::string name;
        bool flush;
    };

    struct Entry
    {
        std::uint32_t folder;      // index into folders
        std::uint32_t nameStart;   // into names, where each name ends in a zero byte
        std::uint32_t nameSize;
        bool isFolder;
        bool removed;
        bool lookAgain;            // see outputsStillThere
        dev_t dev;
        ino_t ino;
        off_t size;                // files only
        struct timespec modified;
    };

    std::vector<Device> devices;
    std::vector<FolderRecord> folders;
    std::map<std::pair<dev_t, ino_t>, std::uint32_t> folderIndex;
    std::string names;
    std::vector<Entry> entries;
    RemovedFiles removedFiles;
    size_t removedCount = 0;
    bool cannotFinish = false;
    bool finished = false;
    bool result = true;

    ~State()
    {
        closeAll();
    }

    void closeAll() noexcept
    {
        for (auto& d : devices)
            Sys::close (d.fd);

        devices.clear();

        for (auto& f : folders)
            if (f.fd >= 0)
                Sys::close (std::exchange (f.fd, -1));
    }

    bool hasDevice (dev_t dev) const noexcept
    {
        for (auto& d : devices)
            if (d.dev == dev)
                return true;

        return false;
    }

    // The record of `folder`, made the first time; none when the folder
    // could not be held (a failed call is tried again), so that what goes
    // into it is not noted where the batch could not find it again.
    std::uint32_t indexOf (const Folder& folder)
    {
        const std::pair<dev_t, ino_t> key { folder.device(), folder.inode() };
        const auto found = folderIndex.find (key);

        if (found != folderIndex.end())
            return found->second;

        FolderRecord record { key.first, key.second, -1, none, {}, folder.onFuse() };

        if (folder.openedInParent())
        {
            const auto parent = folderIndex.find ({ folder.parentDevice(), folder.parentInode() });

            if (parent != folderIndex.end())
            {
                record.parent = parent->second;
                record.name = folder.nameInParent();
            }
        }

        if (record.parent == none)
        {
            for (int attempt = 0; record.fd < 0 && attempt < removalAttempts; ++attempt)
                record.fd = Sys::fcntlDuplicate (folder.descriptor());

            if (record.fd < 0)
                return none;
        }

        const auto index = static_cast<std::uint32_t> (folders.size());

        try
        {
            folders.push_back (record);
            folderIndex.emplace (key, index);
        }
        catch (...)
        {
            if (folders.size() > index)
                folders.pop_back();

            if (record.fd >= 0)
                ::close (record.fd);

            throw;
        }

        return index;
    }

    // False when the output could not be noted, so that the batch could not
    // remove it again.
    bool note (const Folder& folder, const std::string& name, bool isFolder, const struct stat& status)
    {
        // The name first: an entry never points past the names, whatever throws.
        const auto index = indexOf (folder);

        if (index == none)
            return false;

        const auto nameStart = static_cast<std::uint32_t> (names.size());
        names.append (name.c_str(), name.size() + 1);
        const bool lookAgain = ! isFolder && folder.naming().landingsSeenByIdentity();
        entries.push_back ({ index, nameStart, static_cast<std::uint32_t> (name.size()), isFolder, false, lookAgain,
                             status.st_dev, status.st_ino, status.st_size, status.st_mtim });
        return true;
    }

    // Outputs are removed by the conversion that made them, right after it
    // made them, so the search from the end is short.
    void forget (const Folder& folder, const std::string& name) noexcept
    {
        const auto found = folderIndex.find ({ folder.device(), folder.inode() });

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

    // The folder of record `index` found again, when it is still the same
    // folder; -1 otherwise (renamed or replaced meanwhile: its outputs stay).
    // `owned` says whether the caller closes it.
    int find (std::uint32_t index, bool& owned) const noexcept
    {
        const auto& record = folders[index];
        owned = false;

        if (record.fd >= 0 || record.parent == none)
            return record.fd;

        bool parentOwned = false;
        const int parent = find (record.parent, parentOwned);

        if (parent < 0)
            return -1;

        int fd = Sys::openat (parent, record.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        struct stat status {};

        if (parentOwned)
            Sys::close (parent);

        if (fd >= 0 && (Sys::fstat (fd, &status) != 0 || ! sameEntry (status, record.dev, record.ino)))
        {
            Sys::close (fd);
            fd = -1;
        }

        owned = fd >= 0;
        return fd;
    }

    // Flushes each folder that asks for it, newest first (a bank's folder
    // before the folder it was made in); false when one could not be found
    // or flushed.
    bool flushFolders() noexcept
    {
        bool flushed = true;

        for (auto i = folders.size(); i-- > 0;)
        {
            if (! folders[i].flush)
                continue;

            bool owned = false;
            const int fd = find (static_cast<std::uint32_t> (i), owned);

            if (fd < 0 || ! flushFolder (fd))
                flushed = false;

            if (owned)
                Sys::close (fd);
        }

        return flushed;
    }

    // Each folder on FUSE written into, on a device files were removed
    // from, is looked through for what a FUSE library hid of them (one
    // listing per folder); false when something stays, or a folder could
    // not be found or looked through.
    bool sweepFolders() const
    {
        bool clean = true;

        for (size_t i = 0; i < folders.size(); ++i)
        {
            if (! folders[i].flush || ! removedFiles.anyOn (folders[i].dev))
                continue;

            bool owned = false;
            const int fd = find (static_cast<std::uint32_t> (i), owned);

            if (fd < 0 || ! removedFiles.sweep (fd))
                clean = false;

            if (owned)
                Sys::close (fd);
        }

        return clean;
    }

    // Calls `visit (fd, entry)` for each entry `wanted` picks, newest first,
    // with its folder found again (-1 where it could not be), until `visit`
    // returns false. Entries of one folder lie together, so each folder is
    // found about once.
    template <class Wanted, class Visit>
    void eachEntry (Wanted wanted, Visit visit) const noexcept
    {
        std::uint32_t openIndex = none;
        int fd = -1;
        bool owned = false;

        for (auto i = entries.size(); i-- > 0;)
        {
            const auto& e = entries[i];

            if (e.removed || ! wanted (e))
                continue;

            if (e.folder != openIndex)
            {
                if (owned)
                    Sys::close (fd);

                fd = find (e.folder, owned);
                openIndex = e.folder;
            }

            if (! visit (fd, e))
                break;
        }

        if (owned)
            Sys::close (fd);
    }

    // Where a rename never replaces, a FUSE library still lets another
    // writer's rename land on an output's name while it counts the output
    // open, from a close it has not yet heard of, and hides the output. Each
    // such output is looked at once more at the end, by its identity; false
    // when one is not there any more, or cannot be seen.
    bool outputsStillThere() const noexcept
    {
        bool there = true;

        eachEntry ([] (const Entry& e) { return e.lookAgain; }, [&there, this] (int fd, const Entry& e)
        {
            struct stat now {};
            there = fd >= 0 && Sys::fstatat (fd, names.c_str() + e.nameStart, &now, AT_SYMLINK_NOFOLLOW) == 0
                      && sameEntry (now, e.dev, e.ino);
            return there;
        });

        return there;
    }

    // Files first, then folders, newest first: a bank's presets go before
    // the bank's folder.
    void removeOutputs() noexcept
    {
        for (const bool folderPass : { false, true })
            eachEntry ([folderPass] (const Entry& e) { return e.isFolder == folderPass; }, [this] (int fd, const Entry& e)
            {
                if (fd >= 0)
                    removeIfSame (fd, names.c_str() + e.nameStart, e.isFolder, e.dev, e.ino, e.size, &e.modified,
                                  e.lookAgain);
                return true;
            });
    }
};

namespace
{
    thread_local Batch::State* openBatch = nullptr;

    int hookBeforeFlush()
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeFlush ? hooks->beforeFlush() : 0;
    }
}

//==============================================================================
namespace OpenBatch
{
    bool isOpen() noexcept
    {
        return openBatch != nullptr;
    }

    bool wantsDevice (dev_t dev) noexcept
    {
        return openBatch != nullptr && ! openBatch->hasDevice (dev);
    }

    void adoptDevice (dev_t dev, int fd) noexcept
    {
        if (! wantsDevice (dev))
        {
            Sys::close (fd);
            return;
        }

        // The list has room for a few file systems at most; should it not
        // grow, the descriptor goes and that file system is not flushed.
        try
        {
            openBatch->devices.push_back ({ dev, fd });
        }
        catch (...)
        {
            Sys::close (fd);
            openBatch->cannotFinish = true;
        }
    }

    bool noteFile (const Folder& folder, const std::string& name, const struct stat& status)
    {
        return openBatch == nullptr || openBatch->note (folder, name, false, status);
    }

    bool noteFolder (const Folder& parent, const std::string& name, const struct stat& status, int made)
    {
        if (openBatch == nullptr)
            return true;

        if (! openBatch->note (parent, name, true, status))
            return false;

        // syncfs needs a descriptor opened for reading.
        if (made >= 0 && wantsDevice (status.st_dev))
        {
            const int fd = Sys::openat (made, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0)
                adoptDevice (status.st_dev, fd);
        }

        return true;
    }

    void forget (const Folder& folder, const std::string& name) noexcept
    {
        if (openBatch != nullptr)
            openBatch->forget (folder, name);
    }

    void fail() noexcept
    {
        if (openBatch != nullptr)
            openBatch->cannotFinish = true;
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

    bool failed = state->cannotFinish;

    for (auto& device : state->devices)
    {
        int e = hookBeforeFlush();

        if (e == 0)
            while (Sys::syncfs (device.fd) != 0 && (e = errno) == EINTR)
                e = 0;

        // A driver may tell of a failed write only at the close.
        const bool closed = Sys::close (std::exchange (device.fd, -1)) == 0;

        if (e != 0 || ! closed)
            failed = true;
    }

    state->devices.clear();

    if (! failed && (! state->sweepFolders() || ! state->flushFolders() || ! state->outputsStillThere()))
        failed = true;

    if (failed)
    {
        state->removeOutputs();
        state->sweepFolders();
    }

    state->closeAll();
    state->result = ! failed;
    state->entries = {};
    state->names = {};
    state->folders = {};
    state->folderIndex = {};
    return state->result;
}

} // namespace OutputFile
