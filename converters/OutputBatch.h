#pragma once

#include "HeldFolder.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <sys/stat.h>

// A batch of outputs: one Convert. While one is open, files are not flushed
// one by one; the batch flushes each file system it wrote to once, at its
// end, through a file kept open there (or the folder of one that had to be
// closed before its naming). Where that flush does not reach the
// storage (a FUSE file system, whose driver syncfs never asks), each file is
// flushed before it takes its name instead (a failure there fails that file
// alone), and each folder outputs were named in is flushed at the end, once
// all have their names. Outputs named where another writer's rename may
// still land on them are looked at once more then. When a flush of the
// batch's, or that look, fails, the batch fails and removes every output it
// made whose entry is still the one it made: files first, then the folders
// it made, newest first. The folders it wrote into are found again through
// descriptors it holds, or through the folders they were made in, never by
// path.
namespace OutputFile
{
    // One batch of outputs on this thread. A batch opened while another is
    // open joins the outer one.
    class Batch
    {
    public:
        Batch();
        ~Batch();   // finishes the batch when finish() was not called

        // Flushes what the batch wrote. False when a flush failed; the batch
        // has then removed its outputs. A joined batch leaves this to the
        // outer one and returns true.
        bool finish();

        struct State;

    private:
        std::unique_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    // The batch open on this thread, as the writer's other parts tell it what
    // they do. Each call does nothing when no batch is open.
    namespace OpenBatch
    {
        bool isOpen() noexcept;

        // True when a file written on `dev` (or its folder) should stay
        // open, for the batch to flush that file system through it at its end.
        bool wantsDevice (dev_t dev) noexcept;

        // Hands `fd`, open on `dev`, to the batch, which closes it at its
        // end; closed at once when the batch does not want it.
        void adoptDevice (dev_t dev, int fd) noexcept;

        // An output file named `name` in `folder`, with the identity it has.
        // False when it could not be noted: the batch could not find it
        // again, and the output fails.
        bool noteFile (const Folder& folder, const std::string& name, const struct stat& status);

        // A folder the batch made, `name` in `parent`; its file system is
        // flushed at the end through `made` (the folder open) when given.
        // False when it could not be noted.
        bool noteFolder (const Folder& parent, const std::string& name, const struct stat& status, int made);

        // An output removed again by the conversion that made it.
        void forget (const Folder& folder, const std::string& name) noexcept;

        // Something the batch wrote cannot be flushed with it or found again:
        // the batch fails, and removes its outputs at its end. (A file's own
        // flush fails that file alone.)
        void fail() noexcept;
    }
}
