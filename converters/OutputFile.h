#pragma once

#include "HeldFolder.h"
#include "OutputBatch.h"

#include <juce_core/juce_core.h>
#include <functional>
#include <string>

// Putting outputs on disk: the one way in for the converters. An output never
// replaces an existing entry, even when another program creates the chosen
// name meanwhile (a taken name moves on to the next number), and takes its
// name only once it is whole, so a conversion killed midway leaves nothing
// (but where the file system leaves no other way: OutputPlacing.h). A file,
// or a folder made for it, that fails leaves nothing behind. Everything is
// done relative to a folder held open (HeldFolder.h).
//
// Durability: outside a batch, each file is flushed to the disk before it
// takes its name. Inside a Batch (one Convert), each file system written to
// is flushed once, at the batch's end (OutputBatch.h).
namespace OutputFile
{
    // The counter-th numbered name: base + extension, then base(1) + extension ...
    juce::String candidateName (const juce::String& baseName, const juce::String& extension, juce::int64 counter);

    // The path of `name` (relative) inside `folder`. Every path to a folder
    // outputs go to is made by this, so that a folder in use (FolderInUse)
    // is always found again under the path a writer is given.
    juce::File childOf (const juce::File& folder, const juce::String& name);

    // True when `name` is one entry directly inside a folder: not empty, not
    // "." or "..", and without a separator. Other names count as taken.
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
    };

    // Takes a file's bytes in order, in pieces of any size; false once they
    // could not be written.
    using Sink = std::function<bool (const char* data, size_t size)>;

    // Gives a file's whole content to the sink, a piece at a time, so that it
    // never needs to be in memory whole; false when it could not.
    using Content = std::function<bool (const Sink& sink)>;

    //==========================================================================
    // Writes `content` under the first free numbered name of `baseName`
    // (slashes made '_') and `extension` in `folder`: the folder in use under
    // that path, else the folder there, reached through the folder in use
    // above it when there is one, and made first with missing folders above
    // it when it is missing (folders made for a file that fails go again).
    // `written` receives the chosen file (the first candidate when nothing
    // could be written). False, with nothing left behind, when the file could
    // not be created, written, flushed or given its name.
    bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                        const Content& content, juce::File* written = nullptr);

    // The same under exactly `target`'s name: false when that name is taken.
    bool write (const juce::File& target, const Content& content);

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
