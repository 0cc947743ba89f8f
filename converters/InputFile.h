#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>
#include <sys/stat.h>

// Reading one input file, safely and within a bound: only a regular file is
// read (a FIFO, a device or a folder under a preset's name is refused without
// waiting on it), with one open, one status query and as few reads as its
// size needs, and never more than the bound asks for, whatever the file's
// size says or however it grows meanwhile.
namespace InputFile
{
    // What becomes of a file longer than the bound.
    enum class Past
    {
        ignore,   // its first bytes are read: the readers of fixed-layout files never look further
        refuse    // it fails: at once when its size says so, or once it grows past the bound
    };

    // The file's bytes into `bytes`, at most `limit` of them. False when it
    // cannot be opened, is not a regular file, a read fails, or, with
    // Past::refuse, it is longer than `limit`. A file directly in a folder in
    // use (a batch's, see HeldFolder.h) is opened through that folder's
    // descriptor, never by its path.
    bool read (const juce::File& file, std::string& bytes, size_t limit, Past past = Past::ignore);
}
