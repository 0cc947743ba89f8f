#pragma once

#include "../ParameterTable.h"
#include "../PresetDocument.h"

#include <cstdint>

// Tarvolin Jolva. The console holds one (empty) object of this class because
// its native-to-repatch conversion is a member function: it also reads the
// legacy presets of early versions (three record versions), which it turns
// into a native preset first.
class TarvolinJolvaPresetConverter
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

    // Legacy program records of the early versions: 8-byte header, 8-bit name,
    // little-endian floats; versions 2 and 3 end with an 8-bit path text.
    struct velkorProgram1
    {
        std::uint8_t tag[6];
        std::uint8_t versionWord[2];
        std::uint8_t programName[24];
        std::uint8_t parameters[37 * 4];
        std::uint8_t reserved[4];
    };

    struct velkorProgram2
    {
        std::uint8_t tag[6];
        std::uint8_t versionWord[2];
        std::uint8_t programName[24];
        std::uint8_t parameters[37 * 4];
        std::uint8_t reserved[2];
        std::uint8_t irFilePath[262];
    };

    struct velkorProgram3
    {
        std::uint8_t tag[6];
        std::uint8_t versionWord[2];
        std::uint8_t programName[24];
        std::uint8_t parameters[43 * 4];
        std::uint8_t reserved[2];
        std::uint8_t irFilePath[262];
    };

    static constexpr int numSlots = 43;

    // A record as a native preset named after `name` in `folder` (relative to
    // the source's folder); `outPath` receives the file chosen. False when it
    // could not be written.
    static bool writeOldVp1_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                  velkorProgram1* record, juce::String& outPath);

    // The 44 parameter elements of a legacy parameter array of 43 slots.
    static void writeOldVpParameters (juce::XmlElement* properties, const float* values);

    static bool writeOldVp2_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                  velkorProgram2* record, juce::String& outPath);
    static bool writeOldVp3_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                  velkorProgram3* record, juce::String& outPath);

    // The envelopes this product writes in each format.
    static PresetDocument::NativeEnvelope nativeEnvelope();
    static PresetDocument::RepatchEnvelope repatchEnvelope();

    static constexpr const char* presetTag = "PZRJ1";
    static constexpr const char* bankTag = "BZRJ1";
};

static_assert (sizeof (TarvolinJolvaPresetConverter::velkorProgram1) == 184, "legacy record layout");
static_assert (sizeof (TarvolinJolvaPresetConverter::velkorProgram2) == 444, "legacy record layout");
static_assert (sizeof (TarvolinJolvaPresetConverter::velkorProgram3) == 468, "legacy record layout");
