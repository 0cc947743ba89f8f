#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <string>
#include <sys/stat.h>

// What every part of the writer shares, from below: the names an output may
// take, the shape of its content, and the identity checks every removal goes
// through. OutputFile.h is the converters' way in; the ways in for tests have
// a room of their own below everything (TestHooks.h).
namespace OutputFile
{
    // The highest number a numbered name takes, far beyond any real folder:
    // where a file system shows every name as taken (one that stores names
    // otherwise than asked), the numbering still ends, and that file fails.
    constexpr juce::int64 highestNumber = 9999;

    // The counter-th numbered name: base + extension, then base(1) + extension ...
    juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter);

    // The path of `name` (relative) inside `folder`. Every path to a folder
    // outputs go to is made by this, so that a folder in use (FolderInUse)
    // is always found again under the path a writer is given. For a plain
    // name (isPlainName), the default File when no path holds exactly that
    // name (FileNames::childOf).
    juce::File childOf (const juce::File& folder, const juce::String& name);

    // True when `name` is one entry directly inside a folder: not empty, not
    // "." or "..", and without a separator, looked at byte by byte. Other
    // names count as taken.
    bool isPlainName (const juce::String& name);

    // The names one output may take, in order: with `numbered`, the plain
    // numbered names of base and extension; else base + extension alone.
    struct Candidates
    {
        juce::String base, extension;
        bool numbered;
        juce::int64 counter = 0;

        // The next plain name, or empty when there is none (past highestNumber).
        juce::String next();

        // Goes on from the first name of another base.
        void restartAs (const juce::String& newBase);

        // The numbered names of `base`, each slash in it made '_'.
        static Candidates numberedNames (const juce::String& base, const juce::String& extension);
    };

    // Takes a file's bytes in order, in pieces of any size; false once they
    // could not be written.
    using Sink = std::function<bool (const char* data, size_t size)>;

    // Gives a file's whole content to the sink, a piece at a time, so that it
    // never needs to be in memory whole; false when it could not.
    using Content = std::function<bool (const Sink& sink)>;

    //==========================================================================
    // The identity checks every removal by name goes through.
    bool sameEntry (const struct stat& status, dev_t dev, ino_t ino) noexcept;

    // How often a removal, or a look whether an entry is still ours, is
    // tried when a call fails: network mounts fail single calls, and one
    // failure must not leave a file of the writer's own behind.
    constexpr int removalAttempts = 3;

    // Removes the entry `name` of the folder open as `folder` when it is still
    // the one made: the same file system and inode and, for a file given its
    // size and modification time, those too (inode numbers are reused at
    // once, so a replacement may share ours). A folder goes only when empty.
    // True when nothing of that entry is left under the name: removed, gone
    // already, or another's entry there now; a failed call is tried again.
    // A file is held by an O_PATH descriptor while it goes, so that its
    // inode number is not reused meanwhile, and checked through what is
    // held; no FUSE library counts that open, so it removes the file instead
    // of hiding it (RemovedFiles.h). False too when the file went from its
    // name but stays hidden. With `whileShown`, it goes only while the name
    // still shows what is held, where another writer's rename may land on a
    // name (Folder::Naming::landingsSeenByIdentity): the name then shows
    // the other's file, which stays.
    bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                       off_t size = 0, const struct timespec* modified = nullptr, bool whileShown = false) noexcept;

    // Removes the file `name` of the folder open as `folder`, an empty file
    // the writer made (a claim on a name), only while it is still that file
    // and still an empty regular file, as removeIfSame removes. Its identity
    // alone proves nothing where a driver derives inode numbers from paths
    // (rclone): any file under the name shows the same. What is not empty
    // is another program's file put under the name since, and stays. True
    // when nothing of the writer's is left under the name.
    bool removeIfEmpty (int folder, const char* name, dev_t dev, ino_t ino) noexcept;
}
