#include "WorkFolder.h"
#include "SystemCalls.h"
#include "NamingSteps.h"
#include "OutputBatch.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFile
{

namespace
{
    // Whether the folder open as `dir` holds nothing; unknown where it could
    // not be listed.
    Folder::Seen isEmptyFolder (int dir)
    {
        const int fd = Sys::openat (dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (listing == nullptr)
        {
            if (fd >= 0)
                Sys::close (fd);

            return Folder::Seen::unknown;
        }

        auto empty = Folder::Seen::yes;

        for (errno = 0; const auto* entry = ::readdir (listing); errno = 0)
        {
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            {
                empty = Folder::Seen::no;
                break;
            }
        }

        if (empty == Folder::Seen::yes && errno != 0)
            empty = Folder::Seen::unknown;

        ::closedir (listing);
        return empty;
    }
}

WorkFolder::Result WorkFolder::makeNumbered (Folder& parent, const juce::String& baseName, WorkFolder& work)
{
    if (! parent.isOpen())
        return Result::failed;

    auto candidates = Candidates::numberedNames (baseName, {});
    TakenNames taken;

    // mkdir refuses a taken name itself, so choosing and making are one step.
    for (auto name = candidates.next(); name.isNotEmpty(); name = candidates.next())
    {
        const auto plain = name.toStdString();

        if (Sys::mkdirat (parent.descriptor(), plain.c_str(), 0777) == 0)
        {
            const int opened = work.open (parent, plain);

            if (opened == 0)
                return Result::made;

            // Just made, and it could not be opened: ours to take away while
            // it is empty. One that holds entries is another program's: it
            // stays, and the name counts as taken.
            if (opened != EEXIST)
            {
                removeJustMade (parent.descriptor(), plain, true);
                return Result::failed;
            }

            if (! taken.goOn (parent.descriptor(), plain))
                return Result::failed;

            continue;
        }

        if (errno != EEXIST || ! taken.goOn (parent.descriptor(), plain))
            return Result::failed;
    }

    return Result::failed;
}

int WorkFolder::open (Folder& p, const std::string& n)
{
    // Opened right away, never through a link: a link or a file under the
    // name fails here. A folder made and swapped for something else before
    // this is not ours any more, and is left alone: a folder just made is
    // empty, and one that holds entries is another program's, put over it.
    held = Folder::openIn (p, n);

    if (! held.isOpen())
        return EIO;

    if (const auto empty = isEmptyFolder (held.descriptor()); empty != Folder::Seen::yes)
    {
        held = {};
        return empty == Folder::Seen::no ? EEXIST : EIO;
    }

    held.rememberOutputs();
    parent = &p;
    name = n;

    // A folder a batch could not find again fails now, and goes again.
    struct stat status {};

    if (Sys::fstat (held.descriptor(), &status) != 0 || ! OpenBatch::noteFolder (p, n, status, held.descriptor()))
        return EIO;

    use = std::make_unique<FolderInUse> (held);
    return 0;
}

WorkFolder::~WorkFolder()
{
    use.reset();

    if (kept || parent == nullptr)
        return;

    // Its outputs, newest first, each while it is still the one written.
    auto outputs = held.takeOutputs();

    for (auto i = outputs.size(); i-- > 0;)
    {
        const auto& w = outputs[i];
        // What could not be removed stays noted, for a failing batch to try again.
        if (removeIfSame (held.descriptor(), w.name.c_str(), false, w.dev, w.ino, w.size, &w.modified,
                          held.naming().landingsSeenByIdentity()))
            OpenBatch::forget (held, w.name);
    }

    if (removeIfSame (parent->descriptor(), name.c_str(), true, held.device(), held.inode()))
        OpenBatch::forget (*parent, name);
}

} // namespace OutputFile
