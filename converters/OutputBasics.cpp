#include "OutputBasics.h"
#include "FileNames.h"
#include "SystemCalls.h"
#include "RemovedFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace OutputFile
{

//==============================================================================
juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter)
{
    return counter == 0 ? baseName + extension
                        : baseName + "(" + juce::String (counter) + ")" + extension;
}

juce::String Candidates::next()
{
    while (numbered || counter == 0)
    {
        auto name = candidateName (base, extension, counter++);

        if (isPlainName (name))
            return name;
    }

    return {};
}

void Candidates::restartAs (const juce::String& newBase)
{
    base = newBase;
    counter = 0;
}

Candidates Candidates::numberedNames (const juce::String& base, const juce::String& extension)
{
    return { FileNames::slashesReplaced (base), extension, true };
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    // A plain name is joined on bytes, so that a name in another character
    // set stays as it is; a relative path is read as one ("./" keeps a name
    // such as "~x" from being read as the home folder).
    return isPlainName (name) ? FileNames::childOf (folder, name) : folder.getChildFile ("./" + name);
}

bool isPlainName (const juce::String& name)
{
    const auto bytes = FileNames::bytesOf (name);
    return ! bytes.empty() && bytes != "." && bytes != ".." && bytes.find ('/') == std::string::npos;
}

//==============================================================================
bool sameEntry (const struct stat& status, dev_t dev, ino_t ino) noexcept
{
    return status.st_dev == dev && status.st_ino == ino;
}

namespace
{
    // One try at removing `name` when it is still the entry made: true when
    // nothing of that entry is left under the name (gone, or another's now).
    bool removeOnceIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                           off_t size, const struct timespec* modified, bool whileShown) noexcept
    {
        struct stat status {};

        if (Sys::fstatat (folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;

        if (! sameEntry (status, dev, ino))
            return true;

        if (isFolder)
            return ! S_ISDIR (status.st_mode) || Sys::unlinkat (folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;

        const auto same = [&] (const struct stat& s)
        {
            return sameEntry (s, dev, ino)
                     && (modified == nullptr || (s.st_size == size && s.st_mtim.tv_sec == modified->tv_sec
                                                   && s.st_mtim.tv_nsec == modified->tv_nsec));
        };

        if (! same (status))
            return true;

        // Held while it goes (only a regular file: opening anything else may do
        // something), and checked again through what is held. One that cannot
        // be opened (rclone opens no file still being written for reading)
        // goes as it was just seen.
        const int held = S_ISREG (status.st_mode)
                           ? Sys::openat (folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;

        if (held >= 0)
        {
            const bool known = Sys::fstat (held, &status) == 0;

            if (! known || ! same (status))
            {
                ::close (held);
                return known;
            }
        }

        bool removed = false;

        if (held >= 0 && whileShown)
        {
            removed = unlinkHeld (folder, name, status);
        }
        else
        {
            noteRemoved (status);
            removed = Sys::unlinkat (folder, name, 0) == 0 || errno == ENOENT;
        }

        if (held >= 0)
            ::close (held);

        return removed;
    }
}

bool unlinkHeld (int folder, const char* name, const struct stat& held) noexcept
{
    struct stat there {};

    if (Sys::fstatat (folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;

    if (! sameEntry (there, held.st_dev, held.st_ino))
        return true;

    noteRemoved (there);
    return Sys::unlinkat (folder, name, 0) == 0 || errno == ENOENT;
}

bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                   off_t size, const struct timespec* modified, bool whileShown) noexcept
{
    // A network mount fails single calls: what could not be done is tried again.
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        errno = 0;

        if (removeOnceIfSame (folder, name, isFolder, dev, ino, size, modified, whileShown))
            return true;
    }

    return false;
}

} // namespace OutputFile
