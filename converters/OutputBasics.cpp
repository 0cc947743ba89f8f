#include "OutputBasics.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace OutputFile
{

namespace
{
    thread_local TestHooks* testHooks = nullptr;

    constexpr const char* refusedCharacters = "\"*:<>?|";
}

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

bool Candidates::replaceRefusedCharacters()
{
    if (! holdsRefusedCharacter (base))
        return false;

    for (auto* c = refusedCharacters; *c != 0; ++c)
        base = base.replaceCharacter (static_cast<juce::juce_wchar> (*c), '_');

    counter = 0;
    return true;
}

bool holdsRefusedCharacter (const juce::String& name)
{
    return name.containsAnyOf (refusedCharacters);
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

//==============================================================================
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
ScopedTestHooks::ScopedTestHooks (TestHooks h)
    : hooks (std::move (h)), previous (testHooks)
{
    testHooks = &hooks;
}

ScopedTestHooks::~ScopedTestHooks()
{
    testHooks = previous;
}

TestHooks* currentTestHooks() noexcept
{
    return testHooks;
}

} // namespace OutputFile
