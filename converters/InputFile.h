#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>

// Reading one input file whole, safely: only a regular file is read (a FIFO,
// a device or a folder under a preset's name is refused without waiting on
// it), with one open, one status query and as few reads as its size needs.
namespace InputFile
{
    // The file's bytes into `bytes`, at most `limit` of them (the readers of
    // fixed-layout files never look further). False when it cannot be opened,
    // is not a regular file, or a read fails.
    bool read (const juce::File& file, std::string& bytes, size_t limit = SIZE_MAX);
}
