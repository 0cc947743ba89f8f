#include "BatchOutputs.h"
#include "SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace OutputFile
{

// The record of `folder`, made the first time; none when the folder
// could not be held (a failed call is tried again), so that what goes
// into it is not noted where the batch could not find it again.
std::uint32_t BatchOutputs::indexOf (const Folder& folder)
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
bool BatchOutputs::note (const Folder& folder, const std::string& name, bool isFolder, const struct stat& status)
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
void BatchOutputs::forget (const Folder& folder, const std::string& name) noexcept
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
void BatchOutputs::compact() noexcept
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
int BatchOutputs::find (std::uint32_t index, bool& owned) const noexcept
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

// Calls `visit (fd, entry)` for each entry `wanted` picks, newest first,
// with its folder found again (-1 where it could not be), until `visit`
// returns false. Entries of one folder lie together, so each folder is
// found about once.
template <class Wanted, class Visit>
void BatchOutputs::eachEntry (Wanted wanted, Visit visit) const noexcept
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

bool BatchOutputs::stillThere() const noexcept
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

void BatchOutputs::removeAll() noexcept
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

bool BatchOutputs::eachFolderOnFuse (const std::function<bool (int fd)>& visit) const
{
    bool all = true;

    for (auto i = folders.size(); i-- > 0;)
    {
        if (! folders[i].flush)
            continue;

        bool owned = false;
        const int fd = find (static_cast<std::uint32_t> (i), owned);

        if (! visit (fd))
            all = false;

        if (owned)
            Sys::close (fd);
    }

    return all;
}

void BatchOutputs::clear() noexcept
{
    for (auto& f : folders)
        if (f.fd >= 0)
            Sys::close (std::exchange (f.fd, -1));

    entries = {};
    names = {};
    folders = {};
    folderIndex = {};
    removedCount = 0;
}

} // namespace OutputFile
