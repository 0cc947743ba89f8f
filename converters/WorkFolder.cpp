#include "WorkFolder.h"
#include "SystemCalls.h"
#include "NamingSteps.h"
#include "OutputBatch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFile
{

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
            if (work.open (parent, plain) == Result::made)
                return Result::made;

            // Just made, and it could not be opened: ours to take away while it is empty.
            removeJustMade (parent.descriptor(), plain, true);
            return Result::failed;
        }

        if (errno != EEXIST || ! taken.goOn (parent.descriptor(), plain))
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

    // A folder a batch could not find again fails now, and goes again.
    struct stat status {};

    if (Sys::fstat (held.descriptor(), &status) != 0 || ! OpenBatch::noteFolder (p, n, status, held.descriptor()))
        return Result::failed;

    use = std::make_unique<FolderInUse> (held);
    return Result::made;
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
