/*
 * Holds folders open by descriptor and keeps, for each thread, a stack of the folders in use, so
 * that a path inside one resolves through its descriptor. Every Folder is made by adopt, which
 * checks that the descriptor is a folder and records its device and inode; open and openIn go
 * through it, and duplicate copies its fields. FolderInUse pushes onto the stack when made and
 * removes itself when destroyed, and lookups search newest first. InputFolders opens each distinct
 * parent of a batch's inputs once and keeps it in use while it lives.
 */
#include "HeldFolder.h"
#include "FileNames.h"
#include "SystemCalls.h"
#include "RemovedFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unordered_set>
#include <unistd.h>
#include <utility>

namespace OutputFile
{

namespace
{
    // O_PATH needs no right to list the folder, only to pass through it, and
    // serves every *at call here.
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

    // The folders in use on this thread (FolderInUse), newest last.
    thread_local std::vector<Folder*> foldersInUse;
}

//==============================================================================
Folder::Folder (Folder&& other) noexcept
    : fd (std::exchange (other.fd, -1)), path (std::move (other.path)), dev (other.dev), ino (other.ino),
      inParent (other.inParent), parentDev (other.parentDev), parentIno (other.parentIno),
      name (std::move (other.name)), known (std::move (other.known)), fuse (other.fuse), remembering (other.remembering),
      written (std::move (other.written))
{
}

Folder& Folder::operator= (Folder&& other) noexcept
{
    // Without this check a self-move would close the descriptor, then take the -1 it had just
    // left, losing the folder.
    if (this != &other)
    {
        // The old descriptor is closed before the other's is taken, or it would stay open with
        // nothing owning it.
        if (fd >= 0)
            Sys::close (fd);

        fd = std::exchange (other.fd, -1);
        path = std::move (other.path);
        dev = other.dev;
        ino = other.ino;
        inParent = other.inParent;
        parentDev = other.parentDev;
        parentIno = other.parentIno;
        name = std::move (other.name);
        known = std::move (other.known);
        fuse = other.fuse;
        remembering = other.remembering;
        written = std::move (other.written);
    }

    return *this;
}

Folder::~Folder()
{
    if (fd >= 0)
        Sys::close (fd);
}

Folder Folder::adopt (int fd, const juce::File& path)
{
    Folder folder;
    struct stat status {};

    // A failed open gives a folder that is not open, with errno still as the open left it.
    if (fd < 0)
        return folder;

    // adopt owns `fd` either way: a descriptor that is not a folder is closed here, and callers
    // see ENOTDIR.
    if (Sys::fstat (fd, &status) != 0 || ! S_ISDIR (status.st_mode))
    {
        Sys::close (fd);
        errno = ENOTDIR;
        return folder;
    }

    folder.fd = fd;
    folder.path = path;
    folder.dev = status.st_dev;
    folder.ino = status.st_ino;
    return folder;
}

Folder Folder::open (const juce::File& path)
{
    return adopt (Sys::open (path.getFullPathName().toRawUTF8(), folderFlags), path);
}

Folder Folder::openIn (const Folder& parent, const std::string& childName, bool followLink)
{
    const int fd = Sys::openat (parent.fd, childName.c_str(), folderFlags | (followLink ? 0 : O_NOFOLLOW));
    // childOf may touch errno, so the open's error is kept and restored around it; adopt changes
    // errno again only when it rejects the descriptor.
    const int error = errno;   // for callers that tell a missing folder from others
    auto childPath = childOf (parent.path, FileNames::fromBytes (childName));
    errno = error;
    auto folder = adopt (fd, childPath);

    if (folder.isOpen())
    {
        folder.inParent = true;
        folder.parentDev = parent.dev;
        folder.parentIno = parent.ino;
        folder.name = childName;
    }

    return folder;
}

// The copy shares what is known of naming and FUSE but starts neither remembering outputs nor
// holding any, so noted outputs stay with this folder.
Folder Folder::duplicate() const
{
    Folder copy;

    if (fd < 0 || (copy.fd = Sys::fcntlDuplicate (fd)) < 0)
        return copy;

    copy.path = path;
    copy.dev = dev;
    copy.ino = ino;
    copy.inParent = inParent;
    copy.parentDev = parentDev;
    copy.parentIno = parentIno;
    copy.name = name;
    copy.known = known;
    copy.fuse = fuse;
    return copy;
}

void Folder::noteOutput (Output output)
{
    if (remembering)
        written.push_back (std::move (output));
}

bool Folder::onFuse() const noexcept
{
    // A failed look proves nothing: the folder is taken for one whose
    // flushes must go to the driver, and asked again the next time.
    auto* hooks = currentTestHooks();

    if (hooks != nullptr && hooks->fuse)
        return true;

    // fuse caches 0 or 1 once seen; a failed look leaves it at -1, so the next call asks again.
    if (fuse < 0)
    {
        const int seen = fuseFileSystemAt (fd);

        if (seen < 0)
            return true;

        fuse = seen;
    }

    return fuse == 1;
}

bool flushFolder (int descriptor) noexcept
{
    // fsync needs a descriptor opened for reading. On FUSE it reaches the
    // driver as a flush of the folder, which makes it store its names.
    const int fd = Sys::openat (descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    auto* hooks = currentTestHooks();
    // A nonzero hook result skips fsync and makes the flush fail.
    int error = hooks != nullptr && hooks->beforeFolderFlush ? hooks->beforeFolderFlush (fd) : 0;

    // fsync is retried only when interrupted; any other error ends the loop.
    while (error == 0 && Sys::fsync (fd) != 0)
        if (errno != EINTR)
            error = errno;

    // The descriptor is closed even after an error, and success needs both close and fsync to have
    // worked.
    return Sys::close (fd) == 0 && error == 0;
}

//==============================================================================
FolderInUse::FolderInUse (Folder& f) : folder (f)
{
    foldersInUse.push_back (&folder);
}

FolderInUse::~FolderInUse()
{
    // Searching from the newest removes the latest entry when one folder is in use twice; for [A,
    // B, A], std::next(found).base() points at index 2, the last A.
    const auto found = std::find (foldersInUse.rbegin(), foldersInUse.rend(), &folder);

    if (found != foldersInUse.rend())
        foldersInUse.erase (std::next (found).base());
}

Folder* folderInUse (const juce::File& path)
{
    const auto& wanted = path.getFullPathName();

    // Newest first, so the innermost scope for a path wins.
    for (auto i = foldersInUse.size(); i-- > 0;)
        if (FileNames::sameBytes (foldersInUse[i]->file().getFullPathName(), wanted))
            return foldersInUse[i];

    return nullptr;
}

Folder* folderInUseAbove (const juce::File& path)
{
    if (foldersInUse.empty())
        return nullptr;

    // Walks up one parent at a time and stops where parentOf gives back the same path, at the
    // root.
    for (auto at = path;; at = FileNames::parentOf (at))
    {
        if (auto* folder = folderInUse (at))
            return folder;

        if (FileNames::sameBytes (FileNames::parentOf (at).getFullPathName(), at.getFullPathName()))
            return nullptr;
    }
}

FolderAt::FolderAt (const juce::File& path) : folder (folderInUse (path))
{
    if (folder == nullptr)
    {
        // With no folder in use there, this object opens and owns one; `folder` then points into
        // `opened`.
        opened = Folder::open (path);
        folder = &opened;
    }
}

//==============================================================================
InputFolders::InputFolders (const juce::Array<juce::File>& files)
{
    std::unordered_set<std::string> seen;

    for (auto& file : files)
    {
        const auto parent = FileNames::parentOf (file);

        // Inputs sharing a parent open it only once, compared by full path.
        if (! seen.insert (parent.getFullPathName().toStdString()).second)
            continue;

        // Held by pointer so the reference each FolderInUse keeps stays valid as the vector grows.
        folders.push_back (std::make_unique<Folder> (Folder::open (parent)));
        auto& folder = *folders.back();

        // Not open, it still stands for its path, so that nothing finds
        // that path again by looking it up.
        if (! folder.isOpen())
            folder.path = parent;

        uses.push_back (std::make_unique<FolderInUse> (folder));
    }
}

InputFolders::~InputFolders()
{
    // Out of use, newest first, before they close.
    while (! uses.empty())
        uses.pop_back();
}

} // namespace OutputFile
