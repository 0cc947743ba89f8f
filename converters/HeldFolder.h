#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Folders held open. A folder the user chose is opened by its path once;
// folders inside it are opened through it, and files in it are read, created,
// named, flushed and removed relative to its descriptor, never by path. Once
// a folder is open, a rename of it, or a link put under its name, leads
// nothing elsewhere: inputs and outputs stay in the folder that was opened.
//
// Folders in use (FolderInUse) are found again by the path they were opened
// under: a writer or a reader given a path inside one goes through its
// descriptor instead of looking the path up again.
namespace OutputFile
{
    class Folder
    {
    public:
        Folder() = default;
        Folder (Folder&&) noexcept;
        Folder& operator= (Folder&&) noexcept;
        ~Folder();

        // The folder at `path`, a folder the user chose (links on the way to
        // it are followed). Not open when there is none.
        static Folder open (const juce::File& path);

        // The folder `name` inside `parent`: never through a link, or, with
        // `followLink`, through one as a path would be. Not open when there is none.
        static Folder openIn (const Folder& parent, const std::string& name, bool followLink = false);

        // A second descriptor on the same folder, with what it is known to
        // refuse; not open when none could be had.
        Folder duplicate() const;

        bool isOpen() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }

        // The path it was opened under: what names of outputs are shown with.
        const juce::File& file() const noexcept { return path; }

        dev_t device() const noexcept { return dev; }
        ino_t inode() const noexcept { return ino; }

        // The folder it was opened in and its name there, for a folder
        // opened through another; for one opened by path, none.
        bool openedInParent() const noexcept { return inParent; }
        dev_t parentDevice() const noexcept { return parentDev; }
        ino_t parentInode() const noexcept { return parentIno; }
        const std::string& nameInParent() const noexcept { return name; }

        // What this folder's file system was found to refuse, so that its
        // later outputs go the way that works at once.
        struct Naming
        {
            bool unnamedUnlinkable = false;   // a file without a name cannot be given one
            bool noReplaceRefused = false;    // the rename that refuses to replace is refused
            bool linksRefused = false;        // hard links are refused
            int fuse = -1;                    // 1 on a FUSE file system, 0 elsewhere, -1 not asked yet
        };

        Naming& naming() noexcept { return known; }

        // One output written into it: its name and the identity it had.
        struct Output
        {
            std::string name;
            dev_t dev;
            ino_t ino;
            off_t size;
            struct timespec modified;
        };

        // Outputs are remembered only by a folder asked to (a WorkFolder's):
        // a batch remembers its own.
        void rememberOutputs() noexcept { remembering = true; }
        void noteOutput (Output output);

        // Removes every output written into it whose entry is still the one
        // written, newest first, and forgets it as an output of the open batch.
        void removeOutputs() noexcept;

    private:
        friend class InputFolders;
        static Folder adopt (int fd, const juce::File& path);

        int fd = -1;
        juce::File path;
        dev_t dev = 0;
        ino_t ino = 0;
        bool inParent = false;
        dev_t parentDev = 0;
        ino_t parentIno = 0;
        std::string name;
        Naming known;
        bool remembering = false;
        std::vector<Output> written;

        JUCE_DECLARE_NON_COPYABLE (Folder)
    };

    // While one lives, readers and writers given the path of a file directly
    // in `folder.file()` (writers: of a folder below it too) go through the
    // folder held open instead. Scopes nest; the newest wins.
    class FolderInUse
    {
    public:
        explicit FolderInUse (Folder& folder);
        ~FolderInUse();

    private:
        Folder& folder;

        JUCE_DECLARE_NON_COPYABLE (FolderInUse)
    };

    // The folder in use under exactly `path`, or null.
    Folder* folderInUse (const juce::File& path);

    // The folder in use nearest above `path` (or at it), or null.
    Folder* folderInUseAbove (const juce::File& path);

    // The folder at `path`: the one in use there, else opened there now.
    class FolderAt
    {
    public:
        explicit FolderAt (const juce::File& path);

        Folder& operator*() noexcept { return *folder; }
        Folder* operator->() noexcept { return folder; }

    private:
        Folder opened;
        Folder* folder;

        JUCE_DECLARE_NON_COPYABLE (FolderAt)
    };

    // The folders a batch's inputs are in, each opened once before any input
    // is read, in the order of the list, and in use while this lives: every
    // input is read, and every output of it written, through that descriptor.
    // A folder that cannot be opened stays in use as not open, so that its
    // inputs fail instead of being looked up by path later.
    class InputFolders
    {
    public:
        explicit InputFolders (const juce::Array<juce::File>& files);
        ~InputFolders();

    private:
        std::vector<std::unique_ptr<Folder>> folders;
        std::vector<std::unique_ptr<FolderInUse>> uses;

        JUCE_DECLARE_NON_COPYABLE (InputFolders)
    };

    // A folder one conversion makes inside another (a bank's), opened right
    // away without following a link, and in use while this lives. Unless
    // kept, it is undone when this ends, also when an exception ends it: the
    // outputs written into it go, and the folder too when it is then empty.
    // A folder renamed meanwhile is left where it went; an entry under its
    // name that is no longer it stays.
    class WorkFolder
    {
    public:
        enum class Result { made, failed };

        // Makes the first free numbered name of `baseName` (no extension) in `parent`.
        static Result makeNumbered (Folder& parent, const juce::String& baseName, WorkFolder& work);

        WorkFolder() = default;
        ~WorkFolder();

        Folder& folder() noexcept { return held; }

        // Keeps the folder and everything written into it.
        void keep() noexcept { kept = true; }

    private:
        Result open (Folder& parent, const std::string& name);

        Folder* parent = nullptr;
        std::string name;
        Folder held;
        std::unique_ptr<FolderInUse> use;
        bool kept = false;

        JUCE_DECLARE_NON_COPYABLE (WorkFolder)
    };

    //==========================================================================
    // The identity checks every removal by name goes through.
    bool sameEntry (const struct stat& status, dev_t dev, ino_t ino) noexcept;

    // Removes the entry `name` of the folder open as `folder` when it is still
    // the one made: the same file system and inode and, for a file given its
    // size and modification time, those too (inode numbers are reused at
    // once, so a replacement may share ours). A folder goes only when empty.
    bool removeIfSame (int folder, const char* name, bool isFolder, dev_t dev, ino_t ino,
                       off_t size = 0, const struct timespec* modified = nullptr) noexcept;
}
