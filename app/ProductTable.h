#pragma once

#include "../converters/PresetDocument.h"

class TarvolinJolvaPresetConverter;
class TarvolinStalvornePresetConverter;

// The converter objects the console holds for the two amplifiers whose
// native-to-repatch conversion is a member function.
struct ConverterObjects
{
    TarvolinJolvaPresetConverter& jolva;
    TarvolinStalvornePresetConverter& stalvorne;
};

struct ProductRow;

// One file converted in one mode; false when the file is rejected or its
// output could not be written.
using FileConversion = bool (*) (const juce::File& input, const ProductRow& row, ConverterObjects& objects);

// Everything the console knows of one product, keyed by its chooser text.
struct ProductRow
{
    juce::String chooserText;         // item text in the product chooser
    juce::String descriptionName;     // the product's name in the descriptions
    juce::String extension;           // native preset extension, with its dot
    juce::String descriptionVersion;  // version named by the mode-0 description
    juce::String bankExtension;       // legacy bank extension, empty when none

    // Second names of the mode-0 and mode-1 descriptions, where they differ
    // from descriptionName.
    juce::String mode0SecondName;
    juce::String mode1SecondName;
    juce::String mode2Description;    // empty: the product has no bank mode

    // Element-level products: the repatch-side ID checked in mode 0, the
    // envelope written in mode 0 and the one written in mode 1.
    juce::String repatchProductId;
    PresetDocument::NativeEnvelope native;
    PresetDocument::RepatchEnvelope repatch;
    PresetDocument::ElementConverter writeRepatch_ToVp = nullptr;
    PresetDocument::ElementConverter writeVp_ToRepatch = nullptr;

    // The conversion of each mode; null makes a batch in that mode fail.
    FileConversion conversions[3] = { nullptr, nullptr, nullptr };

    bool hasBanks() const { return bankExtension.isNotEmpty(); }
    juce::String wildcard (int mode) const;
    juce::String description (int mode) const;
};

namespace ProductTable
{
    // The 22 rows in chooser order.
    const juce::Array<ProductRow>& rows();

    // The row whose chooser text equals `chooserText` exactly, or null.
    const ProductRow* find (const juce::String& chooserText);

    // Chooser items after which a separator stands.
    constexpr int separatorsAfter[] = { 6, 18 };
}
