/*
 * Builds the names an output may take, turns a name into a path inside a folder, and removes an
 * entry by name only while its identity still matches the entry made. Candidates::next feeds its
 * counter through candidateName and skips names that are not plain. removeIfSame and removeIfEmpty
 * both call removeOnceIfSame up to removalAttempts times, stopping at the first answer other than
 * again. removeOnceIfSame checks the entry by name, holds it, checks again through the held
 * descriptor, and only then passes it to unlinkHeld.
 */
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
    // Counter 0 gives the bare name; for example base "a", extension ".wav" and counter 2 give
    // "a(2).wav".
    return counter == 0 ? baseName + extension
                        : baseName + "(" + juce::String (counter) + ")" + extension;
}

juce::String Candidates::next()
{
    // Without numbering only counter 0 is tried, and the post-increment ends the loop, so a later
    // call returns empty. With numbering, counters 0 to highestNumber are tried in turn.
    while ((numbered && counter <= highestNumber) || counter == 0)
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
    // The counter goes back to 0, so the new base starts with its bare name.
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
    // One try at removing `name` when it is still the entry made.
    Removal removeOnceIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                              off_t size, const struct timespec* modified, bool whileShown, bool emptyOnly = false) noexcept
    {
        struct stat status {};

        // AT_SYMLINK_NOFOLLOW looks at the entry itself, not at a link's target. A failure other
        // than ENOENT is answered with again, so the call is retried.
        if (Sys::fstatat (folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Removal::gone : Removal::again;

        if (! sameEntry (status, dev, ino))
            return Removal::gone;

        // A non-folder now under the name is another's entry and stays. A folder that still has
        // entries fails AT_REMOVEDIR, so it is tried again and finally left in place.
        if (isFolder)
            return ! S_ISDIR (status.st_mode) || Sys::unlinkat (folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT
                     ? Removal::gone : Removal::again;

        // With modified null only device and inode count. emptyOnly also requires an empty regular
        // file.
        const auto same = [&] (const struct stat& s)
        {
            return sameEntry (s, dev, ino)
                     && (modified == nullptr || (s.st_size == size && s.st_mtim.tv_sec == modified->tv_sec
                                                   && s.st_mtim.tv_nsec == modified->tv_nsec))
                     && (! emptyOnly || (S_ISREG (s.st_mode) && s.st_size == 0));
        };

        if (! same (status))
            return Removal::gone;

        // Held while it goes, and checked again through what is held.
        const int held = holdEntry (folder, name);

        if (held < 0)
            return errno == ENOENT ? Removal::gone : Removal::again;

        // A failed fstat on the held descriptor proves nothing either way, so it asks for another
        // try.
        const bool known = Sys::fstat (held, &status) == 0;
        const auto removal = ! known ? Removal::again
                           : ! same (status) ? Removal::gone
                           : unlinkHeld (folder, name, held, whileShown);
        ::close (held);
        return removal;
    }
}

bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                   off_t size, const struct timespec* modified, bool whileShown) noexcept
{
    // A network mount fails single calls: what could not be done is tried again.
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        errno = 0;

        if (const auto removal = removeOnceIfSame (folder, name, isFolder, dev, ino, size, modified, whileShown);
              removal != Removal::again)
            return removal == Removal::gone;
    }

    return false;
}

bool removeIfEmpty (int folder, const char* name, dev_t dev, ino_t ino) noexcept
{
    for (int attempt = 0; attempt < removalAttempts; ++attempt)
    {
        errno = 0;

        // Size 0 and no time are passed, so the check rests on identity plus emptyOnly.
        if (const auto removal = removeOnceIfSame (folder, name, false, dev, ino, 0, nullptr, false, true);
              removal != Removal::again)
            return removal == Removal::gone;
    }

    return false;
}

} // namespace OutputFile
