#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <string>
#include <sys/stat.h>

// What every part of the writer shares, from below: the names an output may
// take, the shape of its content, the identity checks every removal goes
// through, and the ways in for tests. OutputFile.h is the converters' way in.
namespace OutputFile
{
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

        // The next plain name, or empty when there is none.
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
    // A file is removed while held open: a FUSE library that still counts
    // it open from an earlier close hides it instead of removing it, and
    // removes what it hid only when the last descriptor it counts closes;
    // held, that is this one, so it goes with this close and waits on no
    // other close arriving in time. With `whileShown`, it goes only while the
    // name still shows what is held (unlinkHeld).
    bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                       off_t size = 0, const struct timespec* modified = nullptr, bool whileShown = false) noexcept;

    // Unlinks `name` in `folder` while it still shows the file held open with
    // the identity `held`, where another writer's rename may land on a name
    // held open (Folder::Naming::landingsSeenByIdentity): the name then shows
    // the other's file, which stays (what was hidden goes with the close).
    // Elsewhere identities may not be stable enough to tell. True when
    // nothing of the held file is left under the name.
    bool unlinkHeld (int folder, const char* name, const struct stat& held) noexcept;

    //==========================================================================
    // For tests: ways in between the steps of reading and writing.
    struct TestHooks
    {
        // Called between choosing a name and giving it to the file (a link or
        // a move into place); a non-zero errno makes that step fail with it.
        std::function<int (const juce::File& chosen)> beforeMove;

        // Called before each flush (of one file, or of a batch's file system);
        // a non-zero errno makes that flush fail with it.
        std::function<int()> beforeFlush;

        // Behave as on a file system that refuses the no-replace rename.
        bool noReplaceRenameRefused = false;

        // Called before each piece of a file's content is written; a non-zero
        // errno makes that write fail with it.
        std::function<int()> beforeWrite = nullptr;

        // Behave as on a file system that cannot make a file without a name:
        // outputs go through named temporary files.
        bool unnamedRefused = false;

        // Called once an output file has its name.
        std::function<void (const juce::File& named)> afterMove = nullptr;

        // Behave as where a file without a name cannot be given one (a file
        // system without hard links, a /proc that refuses): a non-zero errno
        // makes every such link fail with it.
        int unnamedLinkRefused = 0;

        // Behave as on a file system without hard links: a non-zero errno
        // makes every link of a named file fail with it.
        int linksRefused = 0;

        // The steps of naming a file by claiming its name: an exclusive create
        // of the name, then the rename of the temporary file over it.
        enum class Step { claim, renameOverClaim };

        // Called before each such step; a non-zero errno makes it fail with it.
        std::function<int (Step)> beforeStep = nullptr;

        // Behave as on a FUSE file system, whose driver a batch's flush does not reach.
        bool fuse = false;

        // Called once an input file was read by path (and closed).
        std::function<void (const juce::File& input)> afterRead = nullptr;

        // Behave as where a hard link shows an identity of its own (sshfs
        // gives every path its own inode number).
        bool linksShowOtherIdentity = false;

        // Behave as where a renamed file shows an inode number of its own
        // (rclone derives them from the path).
        bool renamesShowOtherIdentity = false;

        // Called between a hard link of a named file and the check of the new name.
        std::function<void (const juce::File& linked)> afterLink = nullptr;

        // Behave as a file system that refuses some names: a non-zero errno
        // it returns for a name makes every making or naming of an entry so
        // named fail with it (the writer's probes included).
        std::function<int (const std::string& name)> refuses = nullptr;

        // Behave as where a file open for writing cannot be read back, and is
        // stored only once closed (rclone without its cache): reading it
        // through a descriptor opened for writing fails.
        bool writtenUnreadableWhileOpen = false;

        // Behave as where a plain rename never replaces an entry (an SFTP
        // server without its posix-rename extension, through sshfs): onto an
        // existing entry it fails with EPERM, and both stay as they were;
        // but an entry this process holds open is hidden under a
        // ".fuse_hidden" name first, and the rename made, as sshfs's FUSE
        // library does.
        bool renameNeverReplaces = false;

        // Called before each flush of a folder, open as `descriptor`, once
        // outputs were named in it; a non-zero errno makes that flush fail with it.
        std::function<int (int descriptor)> beforeFolderFlush = nullptr;

        // Called between giving a named file its name (a rename or a link)
        // and checking that the name shows the file written; a non-zero
        // errno makes that check fail with it, as a failed status or read would.
        std::function<int (const juce::File& named)> beforeCheck = nullptr;

        // Called before each system call the writer makes, with the call's
        // name ("openat", "fstatat", ...); a non-zero errno makes that call
        // fail with it, unmade (a close is made, then fails).
        std::function<int (const char* call)> failCall = nullptr;

        // Called after each link the writer makes, made; a non-zero errno
        // makes it report failure all the same, as where its reply is lost.
        std::function<int (const char* call)> replyLost = nullptr;
    };

    // Installs `hooks` on this thread for its lifetime.
    class ScopedTestHooks
    {
    public:
        explicit ScopedTestHooks (TestHooks hooks);
        ~ScopedTestHooks();

    private:
        TestHooks hooks;
        TestHooks* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedTestHooks)
    };

    // The hooks installed on this thread, or null (for the writer's parts).
    TestHooks* currentTestHooks() noexcept;
}
