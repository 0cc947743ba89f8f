#pragma once

#include "../ParameterTable.h"

// Pelunar ZK7704 compressor.
// A file-level converter: each conversion reads, checks, builds, names and
// writes one whole document (FileLevelPedal). Both return false when the
// input is rejected or its output could not be created or fully written.
class PelunarZK7704PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static bool convertRepatchToVp (juce::File const& input, juce::String subFolder);
    static bool convertVpToRepatch (juce::File const& input, juce::String subFolder);
};
