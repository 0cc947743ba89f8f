/*
 * Builds a file-level product's two envelopes from its literal texts and hands each whole-file
 * conversion to PresetDocument together with the product's fill function.
 */
#include "FileLevelPedal.h"

PresetDocument::NativeEnvelope FileLevelProduct::nativeEnvelope() const
{
    return { displayName, productId, nativeDeviceVersion, presetVersion, extension };
}

PresetDocument::RepatchEnvelope FileLevelProduct::repatchEnvelope() const
{
    return { englishName, productId, repatchDeviceVersion };
}

namespace FileLevelPedal
{

bool convertRepatchToVp (const juce::File& input, const juce::String& subFolder,
                         const FileLevelProduct& product, PresetDocument::ElementConverter fill)
{
    // Only this direction passes the product ID, which the repatch input is checked against. The
    // native direction below passes none.
    return PresetDocument::convertRepatchFile (input, subFolder, product.productId,
                                               product.nativeEnvelope(), fill);
}

bool convertVpToRepatch (const juce::File& input, const juce::String& subFolder,
                         const FileLevelProduct& product, PresetDocument::ElementConverter fill)
{
    return PresetDocument::convertNativeFile (input, subFolder, product.repatchEnvelope(), fill);
}

} // namespace FileLevelPedal
