#pragma once

#include "OutputBasics.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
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

        // How this folder's file system names a file written under a
        // temporary name, found once by trying (FolderProbe.h), so that its
        // later outputs go the way that works at once:
        //  - noReplaceRename: a rename that refuses to replace;
        //  - link: a hard link, then the temporary name removed;
        //  - claim: the name claimed by an exclusive create, then a plain
        //    rename over the claim (a plain rename replaces here);
        //  - renameOntoFree: a plain rename straight onto the name (a plain
        //    rename never replaces here).
        enum class Way { unknown, noReplaceRename, link, claim, renameOntoFree };

        // What is known of a thing the file system does or refuses.
        enum class Seen : signed char { unknown, yes, no };

        // What this folder's file system was seen to do with files of the
        // writer's own, never concluded from the error of one output.
        struct Naming
        {
            Seen unnamedLinks = Seen::unknown;   // a file without a name can be given one
            Seen emptyByMknod = Seen::unknown;   // mknod makes an empty file here

            // Found with way 4: a file renamed onto a free name keeps its identity.
            Seen renamesKeepIdentity = Seen::unknown;

            // Found with way 3: a file renamed over a claim shows the claim's
            // identity, as where a driver derives inode numbers from paths
            // (rclone): there an identity tells nothing of which file is
            // under a name, and a file of the writer's own goes only where
            // what can be read from it (its size, its bytes) shows it is.
            // Taken as yes where the look after that rename failed.
            Seen identitiesFollowNames = Seen::unknown;
            Way way = Way::unknown;

            // Found with the way: a file open for writing cannot be read back
            // here, and is stored only once closed (rclone without its
            // cache).
            bool unreadableWhileOpen = false;

            // A file is closed before it takes its name: where it is stored
            // only once closed, and where a plain rename never replaces
            // (another writer's rename lands only on a file held open).
            bool closeBeforeNaming = false;

            // Where a plain rename never replaces, a FUSE library still lets
            // another writer's rename onto a name through while it counts the
            // file there open, and hides that file; where renamed files keep
            // their identity, such a landing shows by it.
            bool landingsSeenByIdentity() const noexcept
            {
                return way == Way::renameOntoFree && renamesKeepIdentity == Seen::yes;
            }

            // True where an identity shows which file is under a name.
            bool identitiesTell() const noexcept { return identitiesFollowNames != Seen::yes; }

            // Parts of names tried on probe files: characters, and the
            // device names Windows reserves (CON, NUL, ...).
            std::vector<std::pair<juce::juce_wchar, bool>> charactersRefused;
            Seen reservedNamesRefused = Seen::unknown;
        };

        Naming& naming() noexcept { return known; }
        const Naming& naming() const noexcept { return known; }

        // True on a FUSE file system, whose driver syncfs never reaches (asked once).
        bool onFuse() const noexcept;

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

        // The outputs remembered, oldest first; forgotten by takeOutputs().
        std::vector<Output> takeOutputs() noexcept { return std::exchange (written, {}); }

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
        mutable int fuse = -1;   // 1 on FUSE, 0 elsewhere, -1 not asked yet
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

    // Flushes the entries of the folder open as `descriptor` (O_PATH will
    // do): names given in it reach the storage. False when that failed.
    bool flushFolder (int descriptor) noexcept;
}
