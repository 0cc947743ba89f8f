#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Putting outputs on disk. An output never replaces an existing entry, even
// when another program creates the chosen name meanwhile: a file is written
// whole as a file without a name in its folder and then linked under its name
// by an operation that refuses to replace (a taken name moves on to the next
// number), and a folder is made by mkdir, which refuses as well. Until it is
// whole an output has no name, so a conversion killed midway leaves nothing.
// Where the file system cannot make a file without a name, or cannot give it
// one, it is written (or copied) into a temporary file of its own, never
// longer named than the output, and moved into place without replacing. A
// file, or a folder made for it, that fails leaves nothing behind. Everything
// is done relative to a folder held open.
//
// Durability: outside a batch, each file is flushed to the disk before it
// takes its name. Inside a Batch (one Convert), files are not flushed one by
// one; the batch flushes every file system it wrote to once, at its end.
namespace OutputFile
{
    // One batch of outputs on this thread. While one is open, writes are not
    // flushed one by one but noted; finish() flushes each file system written
    // to once. A batch opened while another is open joins the outer one.
    class Batch
    {
    public:
        Batch();
        ~Batch();   // finishes the batch when finish() was not called

        // Flushes what the batch wrote. False when a flush failed; the batch
        // has then removed every output it made whose entry is still the one
        // it made. A joined batch leaves this to the outer one and returns true.
        bool finish();

        struct State;

    private:
        std::unique_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    // The counter-th numbered name: base + extension, then base(1) + extension ...
    juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter);

    // The path of `name` (relative) inside `folder`. Every path to a folder
    // outputs go to is made by this, so that a folder in use (FolderInUse)
    // is always found again under the path a writer is given.
    juce::File childOf (const juce::File& folder, const juce::String& name);

    // True when `name` is one entry directly inside a folder: not empty, not
    // "." or "..", and without a separator. Other names count as taken.
    bool isPlainName (const juce::String& name);

    // Takes a file's bytes in order, in pieces of any size; false once they
    // could not be written.
    using Sink = std::function<bool (const char* data, size_t size)>;

    // Gives a file's whole content to the sink, a piece at a time, so that it
    // never needs to be in memory whole; false when it could not.
    using Content = std::function<bool (const Sink& sink)>;

    //==========================================================================
    // A folder held open. Outputs are created, named, flushed and removed
    // relative to its descriptor, never by path: once it is open, a rename of
    // the folder or a link put under its name leads nothing elsewhere. It
    // remembers every output written into it, with the identity each had.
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

        bool isOpen() const noexcept { return fd >= 0; }
        int descriptor() const noexcept { return fd; }

        // The path it was opened under: what names of outputs are shown with.
        const juce::File& file() const noexcept { return path; }

        // One output written into it: its name and the identity it had.
        struct Output
        {
            std::string name;
            dev_t dev;
            ino_t ino;
            off_t size;
            struct timespec modified;
        };

        const std::vector<Output>& outputs() const noexcept { return written; }

        // Reads back an output written into it, no more than `bound` bytes:
        // false when its entry is gone, is no longer the file written, or is larger.
        bool readOutput (const Output& output, std::string& bytes, size_t bound) const;

        // Removes every output written into it whose entry is still the one
        // written, newest first, and forgets it as an output of the open batch.
        void removeOutputs() noexcept;

    private:
        friend struct Access;

        int fd = -1;
        juce::File path;
        dev_t dev = 0;
        ino_t ino = 0;
        std::vector<Output> written;
        bool unnamedUnlinkable = false;   // a file without a name could not be named here

        JUCE_DECLARE_NON_COPYABLE (Folder)
    };

    // While one lives, outputs addressed by path to `folder.file()` (by the
    // functions below that take a juce::File) go through the folder held open
    // instead, and are remembered in it. Scopes nest; the newest wins.
    class FolderInUse
    {
    public:
        explicit FolderInUse (Folder& folder);
        ~FolderInUse();

    private:
        Folder& folder;

        JUCE_DECLARE_NON_COPYABLE (FolderInUse)
    };

    // A folder one conversion makes (or finds, and uses again) inside another,
    // opened right away without following a link, and in use while this
    // lives. Unless kept, it is undone when this ends, also when an exception
    // ends it: the outputs written into it go, and the folder too when this
    // conversion made it and it is then empty. A folder renamed meanwhile is
    // left where it went; an entry under its name that is no longer it stays.
    class WorkFolder
    {
    public:
        enum class Result { made, existed, failed };

        // Makes exactly `name` in `parent`; an existing folder of that name is
        // used again. Failed when the name holds anything else (a file, a link)
        // or the folder cannot be made or opened.
        static Result makeOrUse (Folder& parent, const juce::String& name, WorkFolder& work);

        // Makes the first free numbered name of `baseName` (no extension) in `parent`.
        static Result makeNumbered (Folder& parent, const juce::String& baseName, WorkFolder& work);

        WorkFolder() = default;
        ~WorkFolder();

        Folder& folder() noexcept { return held; }

        // Keeps the folder and everything written into it.
        void keep() noexcept { kept = true; }

    private:
        Result open (Folder& parent, const std::string& name, bool made);

        Folder* parent = nullptr;
        std::string name;
        Folder held;
        std::unique_ptr<FolderInUse> use;
        bool made = false, kept = false;

        JUCE_DECLARE_NON_COPYABLE (WorkFolder)
    };

    //==========================================================================
    // Writes `content` under the first free numbered name of `baseName`
    // (slashes made '_') and `extension` in `folder`: the folder in use under
    // that path, else the one the batch wrote into last when it is the same
    // path, else the folder opened there, made first with missing folders
    // above it when it is missing (folders made for a file that fails go
    // again). `written` receives the chosen file (the first candidate when
    // nothing could be written). False, with nothing left behind, when the
    // file could not be created, written, flushed or given its name.
    bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                        const Content& content, juce::File* written = nullptr);

    // The same under exactly `target`'s name: false when that name is taken.
    bool write (const juce::File& target, const Content& content);

    //==========================================================================
    // For tests: ways in between the steps of a write.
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
}
