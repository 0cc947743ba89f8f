#pragma once

#include "OutputBasics.h"
#include "HeldFolder.h"
#include "OutputBatch.h"
#include "WorkFolder.h"
#include "TestHooks.h"

#include <juce_core/juce_core.h>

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
}
