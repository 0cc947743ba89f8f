#pragma once

#include "../ParameterTable.h"
#include "../PresetDocument.h"

// The one algorithm of the five file-level Pelunar converters (ZB7701, ZK7704,
// ZU7709, ZX7710, ZY7711). Each class supplies its product's values and its
// parameter table; reading, checking, the envelope, the numbered name and the
// writing are the core's (PresetDocument::convertRepatchFile / convertNativeFile).

// The literal texts one file-level product writes and checks. The product ID
// is the same in both formats.
struct FileLevelProduct
{
    const char* productId;              // checked on reading a repatch; deviceProductID on both sides
    const char* displayName;            // DeviceName text
    const char* englishName;            // DeviceNameInEnglish text
    const char* extension;              // native extension, with its dot
    const char* nativeDeviceVersion;    // native deviceVersion
    const char* presetVersion;          // native presetVersion
    const char* repatchDeviceVersion;   // repatch deviceVersion

    PresetDocument::NativeEnvelope nativeEnvelope() const;
    PresetDocument::RepatchEnvelope repatchEnvelope() const;
};

namespace FileLevelPedal
{
    // Repatch document to native preset: false when the file cannot be parsed,
    // fails the root or product check, or its output could not be created or
    // fully written (nothing is then left under the output name).
    bool convertRepatchToVp (const juce::File& input, const juce::String& subFolder,
                             const FileLevelProduct& product, PresetDocument::ElementConverter fill);

    // Native preset to repatch document: false when the file cannot be parsed,
    // its root is not velkorPatch, or its output could not be created or fully written.
    bool convertVpToRepatch (const juce::File& input, const juce::String& subFolder,
                             const FileLevelProduct& product, PresetDocument::ElementConverter fill);

    // One parameter set per repatch Object, through Converter's own helper pair.
    template <class Converter, const auto& Rows>
    void fillNative (juce::XmlElement* properties, juce::XmlElement* firstInput)
    {
        ParameterTable::copyRepatchToNative<Converter> (properties, firstInput, Rows);
    }

    // One parameter set per native Properties, through Converter's own helper pair.
    template <class Converter, const auto& Rows>
    void fillRepatch (juce::XmlElement* object, juce::XmlElement* firstInput)
    {
        ParameterTable::copyNativeToRepatch<Converter> (object, firstInput, Rows);
    }

    // The two conversions of a class, given its values and its table.
    template <class Converter, const auto& Rows>
    bool repatchToVp (const juce::File& input, const juce::String& subFolder, const FileLevelProduct& product)
    {
        return convertRepatchToVp (input, subFolder, product, &fillNative<Converter, Rows>);
    }

    template <class Converter, const auto& Rows>
    bool vpToRepatch (const juce::File& input, const juce::String& subFolder, const FileLevelProduct& product)
    {
        return convertVpToRepatch (input, subFolder, product, &fillRepatch<Converter, Rows>);
    }
}
