#pragma once

#include "../ParameterTable.h"
#include "../PresetDocument.h"

#include <cstdint>

// Tarvolin Stalvorne. The console holds one (empty) object of this class because
// its native-to-repatch conversion is a member function: it also reads the
// legacy presets of early versions, which it turns into a native preset first.
class TarvolinStalvornePresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    // Repatch Objects to native parameters (mode 0).
    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);

    // A native preset, or a legacy preset file, to a repatch document named
    // after the input in `subFolder` of the input's folder (empty: that
    // folder). False when the file is neither, or its output could not be written.
    bool convertVpToRepatch (const juce::File& input, juce::String subFolder);

    // The legacy preset path of convertVpToRepatch.
    bool writeOldVp_ToRepatch (const juce::File& input);

    // Native Properties to repatch parameters.
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);

    // One legacy program record of an early version: 8-byte header, 8-bit
    // name, 44 little-endian floats, then bytes that are not read.
    struct velkorProgram
    {
        std::uint8_t tag[6];
        std::uint8_t versionWord[2];
        std::uint8_t programName[28];
        std::uint8_t parameters[44 * 4];
        std::uint8_t reserved[264];
    };

    static constexpr int numSlots = 44;

    // The record as a native preset named after `name` in `folder` (relative to
    // the source's folder); `outPath` receives the file chosen. False when it
    // could not be written.
    static bool writeOldVp1_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                  velkorProgram* record, juce::String& outPath);

    // The 45 parameter elements of a legacy parameter array of 44 slots.
    static void writeOldVpParameters (juce::XmlElement* properties, const float* values);

    // The envelopes this product writes in each format.
    static PresetDocument::NativeEnvelope nativeEnvelope();
    static PresetDocument::RepatchEnvelope repatchEnvelope();

    static constexpr const char* presetTag = "PZRT1";
    static constexpr const char* bankTag = "BZRT1";
};

static_assert (sizeof (TarvolinStalvornePresetConverter::velkorProgram) == 476, "legacy record layout");
