#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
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
    struct Device
    {
        dev_t dev;
        int fd;
    };

    struct Entry
    {
        std::uint32_t folder;      // index into folders
        std::uint32_t nameStart;   // into names
        std::uint32_t nameSize;
        bool isFolder;
        bool removed;
        dev_t dev;
        ino_t ino;
        off_t size;                // files only: inode numbers are reused at
        struct timespec modified;  // once, so a replacement may share ours
    };

    std::vector<Device> devices;
    std::vector<std::string> folders;
    std::unordered_map<std::string, std::uint32_t> folderIndex;
    std::string names;
    std::vector<Entry> entries;
    size_t removedCount = 0;
    bool finished = false;
    bool result = true;

    bool hasDevice (dev_t dev) const
    {
        for (auto& d : devices)
            if (d.dev == dev)
                return true;

        return false;
    }

    std::uint32_t indexOf (const std::string& folder)
    {
        const auto found = folderIndex.find (folder);

        if (found != folderIndex.end())
            return found->second;

        const auto index = static_cast<std::uint32_t> (folders.size());
        folders.push_back (folder);
        folderIndex.emplace (folder, index);
        return index;
    }

    void note (const std::string& folder, const std::string& name, bool isFolder, const struct stat& status)
    {
        entries.push_back ({ indexOf (folder), static_cast<std::uint32_t> (names.size()),
                             static_cast<std::uint32_t> (name.size()), isFolder, false,
                             status.st_dev, status.st_ino, status.st_size, status.st_mtim });
        names += name;
    }

    std::string pathOf (const Entry& e) const
    {
        return folders[e.folder] + "/" + names.substr (e.nameStart, e.nameSize);
    }

    // Outputs are removed by the conversion that made them, right after it
    // made them, so the search from the end is short.
    void forget (const std::string& folder, const std::string& name)
    {
        const auto found = folderIndex.find (folder);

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

    void compact()
    {
        std::string kept;
        size_t next = 0;

        for (auto& e : entries)
        {
            if (e.removed)
                continue;

            auto moved = e;
            moved.nameStart = static_cast<std::uint32_t> (kept.size());
            kept.append (names, e.nameStart, e.nameSize);
            entries[next++] = moved;
        }

        entries.resize (next);
        names = std::move (kept);
        removedCount = 0;
    }

    void removeOutputs()
    {
        // Newest first: a bank's presets go before the bank's folder.
        for (auto i = entries.size(); i-- > 0;)
        {
            const auto& e = entries[i];

            if (e.removed)
                continue;

            const auto path = pathOf (e);
            struct stat status {};

            // Only an entry that is still the one this batch made. A folder's
            // times change as entries come and go; rmdir spares it when it is
            // not empty.
            if (::lstat (path.c_str(), &status) != 0 || status.st_dev != e.dev || status.st_ino != e.ino)
                continue;

            if (e.isFolder)
                ::rmdir (path.c_str());
            else if (status.st_size == e.size && status.st_mtim.tv_sec == e.modified.tv_sec
                       && status.st_mtim.tv_nsec == e.modified.tv_nsec)
                ::unlink (path.c_str());
        }
    }
};

namespace
{
    thread_local TestHooks* testHooks = nullptr;
    thread_local Batch::State* openBatch = nullptr;

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    std::string join (const std::string& folder, const std::string& name)
    {
        return folder + "/" + name;
    }

    juce::File fileAt (const std::string& path)
    {
        return juce::File (juce::String::fromUTF8 (path.data(), static_cast<int> (path.size())));
    }

    int hookBeforeMove (const std::string& target)
    {
        return testHooks != nullptr && testHooks->beforeMove ? testHooks->beforeMove (fileAt (target)) : 0;
    }

    int hookBeforeFlush()
    {
        return testHooks != nullptr && testHooks->beforeFlush ? testHooks->beforeFlush() : 0;
    }

    int hookBeforeWrite()
    {
        return testHooks != nullptr && testHooks->beforeWrite ? testHooks->beforeWrite() : 0;
    }

    // A file system to flush at the end of the batch: `fd` is kept open on it
    // (and owned by the batch from now on) when the batch has none there yet.
    bool adoptDevice (Batch::State& batch, dev_t dev, int fd)
    {
        if (batch.hasDevice (dev))
            return false;

        batch.devices.push_back ({ dev, fd });
        return true;
    }

    // A folder this batch made: noted with its identity, and its file system
    // remembered when the batch has not written there yet.
    void noteFolder (const std::string& parent, const std::string& name)
    {
        auto* batch = openBatch;

        if (batch == nullptr)
            return;

        const auto path = join (parent, name);
        struct stat status {};

        if (::lstat (path.c_str(), &status) != 0)
            return;

        batch->note (parent, name, true, status);

        if (! batch->hasDevice (status.st_dev))
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0 && ! adoptDevice (*batch, status.st_dev, fd))
                ::close (fd);
        }
    }

    std::uint32_t random32()
    {
        thread_local std::mt19937 engine { std::random_device{}() };
        return static_cast<std::uint32_t> (engine());
    }

    // A temporary name no longer than the output's own, so that any output
    // name the file system takes can be written: a dot and random hex digits
    // (".3f09c2d1"), cut to the output name's length. A name of one byte
    // leaves no room for the dot.
    std::string temporaryName (const std::string& output)
    {
        char text[10];
        std::snprintf (text, sizeof (text), ".%08x", random32());

        if (output.size() < 2)
            return std::string (text + 1, 1);

        return std::string (text, std::min (output.size(), sizeof (text) - 1));
    }

    // Makes `folder` and the folders missing above it; those made go to
    // `made`, outermost first.
    bool makeFolders (const std::string& folder, std::vector<std::string>& made)
    {
        if (::mkdir (folder.c_str(), 0777) == 0)
        {
            made.push_back (folder);
            return true;
        }

        if (errno == EEXIST)
            return true;

        const auto slash = folder.find_last_of ('/');

        if (errno != ENOENT || slash == std::string::npos || slash == 0)
            return false;

        if (! makeFolders (folder.substr (0, slash), made))
            return false;

        if (::mkdir (folder.c_str(), 0777) == 0)
        {
            made.push_back (folder);
            return true;
        }

        return errno == EEXIST;
    }

    void removeFolders (const std::vector<std::string>& made)
    {
        for (auto i = made.size(); i-- > 0;)
            ::rmdir (made[i].c_str());
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = ::write (fd, bytes, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            size -= static_cast<size_t> (written);
        }

        return true;
    }

    bool flushFile (int fd)
    {
        if (hookBeforeFlush() != 0)
            return false;

        while (::fsync (fd) != 0)
            if (errno != EINTR)
                return false;

        return true;
    }

    // Moves `from` to `to` unless `to` names an entry already; 0 or an errno
    // (EEXIST when the name is taken).
    int moveWithoutReplacing (const std::string& from, const std::string& to, bool& linkOnly)
    {
        if (! linkOnly)
        {
            if (testHooks != nullptr && testHooks->noReplaceRenameRefused)
                errno = EINVAL;
            else if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
                return 0;

            if (errno != EINVAL && errno != ENOSYS)
                return errno;

            // The file system refuses the flag; a hard link never replaces either.
            linkOnly = true;
        }

        if (::link (from.c_str(), to.c_str()) != 0)
            return errno;

        if (::unlink (from.c_str()) == 0)
            return 0;

        const int error = errno;
        ::unlink (to.c_str());
        return error;
    }

    // The names one output may take, in order.
    struct Candidates
    {
        juce::String base, extension;
        bool numbered;
        juce::int64 counter = 0;

        // The next plain name, or empty when there is none.
        juce::String next()
        {
            while (numbered || counter == 0)
            {
                auto name = candidateName (base, extension, counter++);

                if (isPlainName (name))
                    return name;
            }

            return {};
        }
    };

    // Writes the content into a temporary file of its own in `folder` and
    // moves it to the first candidate name that is free at that moment.
    bool place (const std::string& folder, Candidates candidates, const Content& content, std::string& chosen)
    {
        auto name = candidates.next();

        if (name.isEmpty())
            return false;

        const auto plain = name.toStdString();
        chosen = join (folder, plain);

        std::vector<std::string> madeFolders;
        std::string temporary;
        int fd = -1;
        bool folderTried = false;

        // O_EXCL: a temporary name another writer holds is never shared.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt)
        {
            const auto temporaryPlain = temporaryName (plain);

            // The move into place below would take its own name as taken.
            if (temporaryPlain == plain)
                continue;

            temporary = join (folder, temporaryPlain);
            fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);

            if (fd >= 0 || errno == EEXIST)
                continue;

            // The folder is made only when it turns out to be missing.
            if (errno != ENOENT || folderTried)
                break;

            folderTried = true;

            if (! makeFolders (folder, madeFolders))
                break;
        }

        if (fd < 0)
        {
            removeFolders (madeFolders);
            return false;
        }

        auto* batch = openBatch;
        struct stat status {};
        bool ok = false;

        // The content is made while it is written; whatever stops it midway,
        // the temporary file goes.
        try
        {
            ok = content ([fd] (const char* data, size_t size)
            {
                return hookBeforeWrite() == 0 && writeAll (fd, data, size);
            });
        }
        catch (...)
        {
            ::close (fd);
            ::unlink (temporary.c_str());
            removeFolders (madeFolders);
            throw;
        }

        // In a batch the identity is kept to undo the output, and the flush
        // waits for the batch's end; alone, the file is flushed before it is
        // moved into place.
        if (ok)
            ok = batch != nullptr ? ::fstat (fd, &status) == 0 : flushFile (fd);

        // The batch's first file on a file system stays open, to flush that
        // file system through it at the end.
        const bool kept = ok && batch != nullptr && adoptDevice (*batch, status.st_dev, fd);

        if (! kept && ::close (fd) != 0)
            ok = false;

        bool linkOnly = false;

        while (ok)
        {
            chosen = join (folder, name.toStdString());
            int error = hookBeforeMove (chosen);

            if (error == 0)
                error = moveWithoutReplacing (temporary, chosen, linkOnly);

            if (error == 0)
                break;

            // Taken, from before or meanwhile: the next number. There is no
            // existence test first; the move itself is the test.
            name = error == EEXIST ? candidates.next() : juce::String();
            ok = name.isNotEmpty();
        }

        if (! ok)
        {
            ::unlink (temporary.c_str());
            removeFolders (madeFolders);
            return false;
        }

        if (batch != nullptr)
        {
            for (auto& made : madeFolders)
            {
                const auto slash = made.find_last_of ('/');
                noteFolder (made.substr (0, slash), made.substr (slash + 1));
            }

            batch->note (folder, name.toStdString(), false, status);
        }

        return true;
    }

    void forget (const juce::File& entry)
    {
        if (openBatch != nullptr)
            openBatch->forget (pathOf (entry.getParentDirectory()), entry.getFileName().toStdString());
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

    int error = 0;

    for (auto& device : state->devices)
    {
        int e = hookBeforeFlush();

        if (e == 0)
            while (::syncfs (device.fd) != 0 && (e = errno) == EINTR)
                e = 0;

        if (e != 0)
            error = e;

        ::close (device.fd);
    }

    state->devices.clear();

    if (error != 0)
        state->removeOutputs();

    state->result = error == 0;
    state->entries = {};
    state->names = {};
    return state->result;
}

//==============================================================================
juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter)
{
    return counter == 0 ? baseName + extension
                        : baseName + "(" + juce::String (counter) + ")" + extension;
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}

bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                    const Content& content, juce::File* written)
{
    // Callers pass plain names; a separator would otherwise never yield a
    // candidate inside the folder.
    std::string chosen;
    const bool ok = place (pathOf (folder), { baseName.replaceCharacter ('/', '_'), extension, true },
                           content, chosen);

    if (written != nullptr)
        *written = chosen.empty() ? juce::File() : fileAt (chosen);

    return ok;
}

bool write (const juce::File& target, const Content& content)
{
    std::string chosen;
    return place (pathOf (target.getParentDirectory()), { target.getFileName(), {}, false }, content, chosen);
}

bool makeNumberedFolder (const juce::File& parent, const juce::String& baseName, juce::File& made)
{
    const auto folder = pathOf (parent);
    Candidates candidates { baseName.replaceCharacter ('/', '_'), {}, true };

    // mkdir refuses a taken name itself, so choosing and making are one step.
    for (auto name = candidates.next(); name.isNotEmpty(); name = candidates.next())
    {
        const auto plain = name.toStdString();
        const auto path = join (folder, plain);

        if (::mkdir (path.c_str(), 0777) == 0)
        {
            noteFolder (folder, plain);
            made = fileAt (path);
            return true;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

FolderResult makeFolder (const juce::File& folder)
{
    const auto path = pathOf (folder);

    if (::mkdir (path.c_str(), 0777) == 0)
    {
        noteFolder (pathOf (folder.getParentDirectory()), folder.getFileName().toStdString());
        return FolderResult::made;
    }

    return errno == EEXIST ? FolderResult::existed : FolderResult::failed;
}

bool removeFile (const juce::File& file)
{
    if (::unlink (pathOf (file).c_str()) != 0 && errno != ENOENT)
        return false;

    forget (file);
    return true;
}

bool removeFolder (const juce::File& folder)
{
    if (::rmdir (pathOf (folder).c_str()) != 0 && errno != ENOENT)
        return false;

    forget (folder);
    return true;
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

} // namespace OutputFile
