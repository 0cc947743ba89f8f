#include "BatchConversion.h"
#include "../converters/OutputFile.h"

namespace BatchConversion
{

const ProductRow* findRow (const juce::String& chooserText, int mode)
{
    if (mode < 0 || mode > 2)
        return nullptr;

    const auto* row = ProductTable::find (chooserText);

    if (row == nullptr || (mode == 2 && ! row->hasBanks()))
        return nullptr;

    return row;
}

bool convertFiles (const juce::String& chooserText, int mode,
                   const juce::Array<juce::File>& files, ConverterObjects& objects)
{
    const auto* row = findRow (chooserText, mode);

    if (row == nullptr || files.isEmpty())
        return false;

    const auto conversion = row->conversions[mode];

    // A conversion not available yet fails the batch; nothing is read or written.
    if (conversion == nullptr)
        return false;

    // One flush for the whole batch, before the result is reported, instead
    // of one per file; a batch whose flush fails removes its outputs.
    OutputFile::Batch batch;

    // The folders of the inputs, opened once before any input is read: each
    // input is read, and its outputs written, through its folder's descriptor.
    const OutputFile::InputFolders folders (files);
    bool success = true;

    for (auto& file : files)
    {
        bool converted = false;

        // Whatever one file throws (memory running out, say) fails that file
        // alone; what it had made is gone already, and the batch goes on.
        try
        {
            converted = conversion (file, *row, objects);
        }
        catch (...)
        {
        }

        if (! converted)
            success = false;
    }

    if (! batch.finish())
        success = false;

    return success;
}

bool convertRepatchFileToNative (const juce::File& input, const ProductRow& row)
{
    return PresetDocument::convertRepatchFile (input, {}, row.repatchProductId, row.native,
                                               row.writeRepatch_ToVp);
}

bool convertNativeFileToRepatch (const juce::File& input, const ProductRow& row)
{
    return PresetDocument::convertNativeFile (input, juce::String(), row.repatch, row.writeVp_ToRepatch);
}

bool repatchToNativeStep (const juce::File& input, const ProductRow& row, ConverterObjects&)
{
    return convertRepatchFileToNative (input, row);
}

bool nativeToRepatchStep (const juce::File& input, const ProductRow& row, ConverterObjects&)
{
    return convertNativeFileToRepatch (input, row);
}

} // namespace BatchConversion
