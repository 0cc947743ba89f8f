#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// Putting outputs on disk. An output never replaces an existing entry, even
// when another program creates the chosen name meanwhile: a file is written
// whole into a temporary file of its own and moved into place by an operation
// that refuses to replace (a taken name moves on to the next number), and a
// folder is made by mkdir, which refuses as well. A file, or a folder made for
// it, that fails leaves nothing behind. The temporary file's name is never
// longer than the output's, so every name the file system takes can be written.
//
// Durability: outside a batch, each file is flushed to the disk before it is
// moved into place. Inside a Batch (one Convert), files are not flushed one by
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

    // True when `name` is one entry directly inside a folder: not empty, not
    // "." or "..", and without a separator. Other names count as taken.
    bool isPlainName (const juce::String& name);

    // Takes a file's bytes in order, in pieces of any size; false once they
    // could not be written.
    using Sink = std::function<bool (const char* data, size_t size)>;

    // Gives a file's whole content to the sink, a piece at a time, so that it
    // never needs to be in memory whole; false when it could not.
    using Content = std::function<bool (const Sink& sink)>;

    // Writes `content` under the first free numbered name of `baseName`
    // (slashes made '_') and `extension` in `folder`, making missing folders
    // above it. `written` receives the chosen file (the first candidate when
    // nothing could be written). False, with nothing left behind, when the
    // file could not be created, written, flushed or moved into place.
    bool writeNumbered (const juce::File& folder, const juce::String& baseName, const juce::String& extension,
                        const Content& content, juce::File* written = nullptr);

    // The same under exactly `target`'s name: false when that name is taken.
    bool write (const juce::File& target, const Content& content);

    // Makes the first free numbered folder of `baseName` (no extension) in
    // `parent`; `made` receives it. False when none could be made.
    bool makeNumberedFolder (const juce::File& parent, const juce::String& baseName, juce::File& made);

    // Makes one folder, no number. When made, it counts as an output of the
    // open batch until removeFolder; "existed" when the name was taken.
    enum class FolderResult { made, existed, failed };
    FolderResult makeFolder (const juce::File& folder);

    // Removes a file this conversion wrote, or a folder it made when empty,
    // and forgets it as an output of the open batch. False when it stays.
    bool removeFile (const juce::File& file);
    bool removeFolder (const juce::File& folder);

    //==========================================================================
    // For tests: ways in between the steps of a write.
    struct TestHooks
    {
        // Called between choosing a name and moving the file into place under
        // it; a non-zero errno makes that move fail with it.
        std::function<int (const juce::File& chosen)> beforeMove;

        // Called before each flush (of one file, or of a batch's file system);
        // a non-zero errno makes that flush fail with it.
        std::function<int()> beforeFlush;

        // Behave as on a file system that refuses the no-replace rename.
        bool noReplaceRenameRefused = false;

        // Called before each piece of a file's content is written; a non-zero
        // errno makes that write fail with it.
        std::function<int()> beforeWrite = nullptr;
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
