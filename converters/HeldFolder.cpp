#include "HeldFolder.h"
#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

bool sameEntry (const struct stat& status, dev_t dev, ino_t ino) noexcept
{
    return status.st_dev == dev && status.st_ino == ino;
}

bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                   off_t size, const struct timespec* modified) noexcept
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

//==============================================================================
Folder::Folder (Folder&& other) noexcept
    : fd (std::exchange (other.fd, -1)), path (std::move (other.path)), dev (other.dev), ino (other.ino),
      inParent (other.inParent), parentDev (other.parentDev), parentIno (other.parentIno),
      name (std::move (other.name)), known (other.known), remembering (other.remembering),
      written (std::move (other.written))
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
        inParent = other.inParent;
        parentDev = other.parentDev;
        parentIno = other.parentIno;
        name = std::move (other.name);
        known = other.known;
        remembering = other.remembering;
        written = std::move (other.written);
    }

    return *this;
}

Folder::~Folder()
{
    if (fd >= 0)
        ::close (fd);
}

Folder Folder::adopt (int fd, const juce::File& path)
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

Folder Folder::open (const juce::File& path)
{
    return adopt (::open (path.getFullPathName().toRawUTF8(), folderFlags), path);
}

Folder Folder::openIn (const Folder& parent, const std::string& childName, bool followLink)
{
    const int fd = ::openat (parent.fd, childName.c_str(), folderFlags | (followLink ? 0 : O_NOFOLLOW));
    const int error = errno;   // for callers that tell a missing folder from others
    auto childPath = childOf (parent.path, juce::String::fromUTF8 (childName.data(), static_cast<int> (childName.size())));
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

Folder Folder::duplicate() const
{
    Folder copy;

    if (fd < 0 || (copy.fd = ::fcntl (fd, F_DUPFD_CLOEXEC, 0)) < 0)
        return copy;

    copy.path = path;
    copy.dev = dev;
    copy.ino = ino;
    copy.inParent = inParent;
    copy.parentDev = parentDev;
    copy.parentIno = parentIno;
    copy.name = name;
    copy.known = known;
    return copy;
}

void Folder::noteOutput (Output output)
{
    if (remembering)
        written.push_back (std::move (output));
}

void Folder::removeOutputs() noexcept
{
    for (auto i = written.size(); i-- > 0;)
    {
        const auto& w = written[i];
        removeIfSame (fd, w.name.c_str(), false, w.dev, w.ino, w.size, &w.modified);
        OpenBatch::forget (*this, w.name);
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

Folder* folderInUse (const juce::File& path)
{
    const auto& wanted = path.getFullPathName();

    for (auto i = foldersInUse.size(); i-- > 0;)
        if (foldersInUse[i]->file().getFullPathName() == wanted)
            return foldersInUse[i];

    return nullptr;
}

Folder* folderInUseAbove (const juce::File& path)
{
    if (foldersInUse.empty())
        return nullptr;

    for (auto at = path;; at = at.getParentDirectory())
    {
        if (auto* folder = folderInUse (at))
            return folder;

        if (at.getParentDirectory() == at)
            return nullptr;
    }
}

FolderAt::FolderAt (const juce::File& path) : folder (folderInUse (path))
{
    if (folder == nullptr)
    {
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
        const auto parent = file.getParentDirectory();

        if (! seen.insert (parent.getFullPathName().toStdString()).second)
            continue;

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

//==============================================================================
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
            return work.open (parent, plain);

        if (errno != EEXIST)
            return Result::failed;
    }

    return Result::failed;
}

WorkFolder::Result WorkFolder::open (Folder& p, const std::string& n)
{
    // Opened right away, never through a link: a link or a file under the
    // name fails here. A folder made and swapped for something else before
    // this is not ours any more, and is left alone.
    held = Folder::openIn (p, n);

    if (! held.isOpen())
        return Result::failed;

    held.rememberOutputs();
    parent = &p;
    name = n;

    struct stat status {};

    if (::fstat (held.descriptor(), &status) == 0)
        OpenBatch::noteFolder (p, n, status, held.descriptor());

    use = std::make_unique<FolderInUse> (held);
    return Result::made;
}

WorkFolder::~WorkFolder()
{
    use.reset();

    if (kept || parent == nullptr)
        return;

    held.removeOutputs();
    removeIfSame (parent->descriptor(), name.c_str(), true, held.device(), held.inode());
    OpenBatch::forget (*parent, name);
}

} // namespace OutputFile
