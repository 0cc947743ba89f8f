#include "OutputFile.h"
#include "FileNames.h"
#include "SystemCalls.h"
#include "OutputPlacing.h"
#include "NamingSteps.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace OutputFile
{

namespace
{
    // A folder made for one file, to go again when that file fails.
    struct MadeFolder
    {
        Folder parent;
        std::string name;
        struct stat status;
    };

    // The folder at `path`, made first when it is missing, with the folders
    // missing above it; those made go to `made`, outermost first. Below a
    // folder in use it is reached through that folder, never by its path.
    Folder openMaking (const juce::File& path, std::vector<MadeFolder>& made)
    {
        if (auto* inUse = folderInUse (path))
            return inUse->duplicate();

        const bool belowInUse = folderInUseAbove (path) != nullptr;

        if (! belowInUse)
        {
            auto folder = Folder::open (path);

            if (folder.isOpen() || errno != ENOENT)
                return folder;
        }

        const auto parentPath = FileNames::parentOf (path);

        if (parentPath == path)
            return {};

        auto parent = openMaking (parentPath, made);

        if (! parent.isOpen())
            return parent;

        const auto name = FileNames::bytesOf (FileNames::nameOf (path));

        // An existing folder is opened as its path would have been, links followed.
        if (belowInUse)
        {
            auto folder = Folder::openIn (parent, name, true);

            if (folder.isOpen() || errno != ENOENT)
                return folder;
        }

        const bool madeHere = Sys::mkdirat (parent.descriptor(), name.c_str(), 0777) == 0;

        if (! madeHere && errno != EEXIST)
            return {};

        auto folder = Folder::openIn (parent, name);
        struct stat status {};

        if (! madeHere)
            return folder;

        // Just made, and it could not be had: ours to take away while it is empty.
        if (! folder.isOpen() || Sys::fstat (folder.descriptor(), &status) != 0)
        {
            removeJustMade (parent.descriptor(), name, true);
            return {};
        }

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

        if (auto* inUse = folderInUse (path))
        {
            ok = place (*inUse, std::move (candidates), content, chosen);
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
                    if (! OpenBatch::noteFolder (m.parent, m.name, m.status, -1))
                        OpenBatch::fail();   // one it could not find again: the batch fails
        }

        if (written != nullptr)
            *written = chosen.isEmpty() ? juce::File() : childOf (path, chosen);

        return ok;
    }
}

//==============================================================================
bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                    const Content& content, juce::File* written)
{
    return writeInto (folder, Candidates::numberedNames (baseName, extension), content, written);
}

bool write (const juce::File& target, const Content& content)
{
    return writeInto (FileNames::parentOf (target), { FileNames::nameOf (target), {}, false }, content, nullptr);
}

} // namespace OutputFile
