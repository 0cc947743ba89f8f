#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <string>
#include <sys/stat.h>

// The ways in for tests, between the steps of reading and writing, and the
// stand-ins for file systems that behave unlike a local disk. Below every
// other part of the writer: it includes none of them.
namespace OutputFile
{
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

        // Called after each link and each exclusive create (of a file or a
        // folder) the writer makes, made; a non-zero errno makes it report
        // failure all the same, as where its reply is lost, or as sshfs
        // reports a create whose look at the file made fails.
        std::function<int (const char* call)> replyLost = nullptr;

        // Behave as a FUSE library (sshfs, bindfs) that hides a file it
        // counts open instead of removing it, and whose delete of what it
        // hid, at the file's close, fails unseen: a file unlinked while this
        // process holds it open is renamed to a ".fuse_hidden" name, and stays.
        bool fuseHidesHeldFiles = false;

        // Behave as a FUSE library that hears of a close only after close
        // has returned: a regular file this process closed still counts open
        // at the next unlink of it, and so is hidden (fuseHidesHeldFiles).
        bool fuseHearsClosesLate = false;

        // Behave as a file system that stores some names otherwise than
        // asked (exfat-fuse cuts a name at an overlong NUL): every name the
        // writer makes, looks up, names or removes in a folder is taken as
        // what this returns for it.
        std::function<std::string (const std::string& name)> storesNameAs = nullptr;

        // Behave as a driver that derives inode numbers from paths (rclone):
        // every entry but a folder shows the number of the name it is looked
        // at under, or, looked at through a descriptor, of the name that
        // descriptor's file has now, whatever file it is.
        bool identitiesFromNames = false;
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

    // True when this process holds open the file `status` shows, by a
    // descriptor a FUSE library hears of (not O_PATH).
    bool heldOpenHere (const struct stat& status);

    // Stand-ins for what a file system does that a local disk does not,
    // where the installed hooks ask for them; each returns -1 with errno,
    // or the call's result.
    namespace StandIn
    {
        // unlinkat, as a FUSE library that hides a file it counts open
        // (TestHooks::fuseHidesHeldFiles).
        int unlinkat (int dir, const char* path, int flags);

        // Before `fd` is closed: where the library hears of closes late
        // (TestHooks::fuseHearsClosesLate), a regular file counts open on.
        void closing (int fd);

        // What a status of `path` in `dir` (or, with an empty path, of the
        // descriptor `dir`) shows where inode numbers come from names
        // (TestHooks::identitiesFromNames).
        void identityShown (int dir, const char* path, struct stat& status);
    }
}
