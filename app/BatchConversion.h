#pragma once

#include "ProductTable.h"

// What the convert button does, without the window: every selected file
// converted by the chosen product's conversion for the chosen mode.
namespace BatchConversion
{
    // The row that converts `chooserText` in `mode`: any of the 22 in modes 0
    // and 1, only the two products with banks in mode 2. Null when none.
    const ProductRow* findRow (const juce::String& chooserText, int mode);

    // Converts every file in order and returns the batch flag: false when no
    // row matches, when the list is empty, or when any file failed. A failed
    // file does not stop the others. The outputs are on disk when it returns:
    // the batch flushes them once at its end, and when that flush fails the
    // batch fails and removes the outputs it made.
    bool convertFiles (const juce::String& chooserText, int mode,
                       const juce::Array<juce::File>& files, ConverterObjects& objects);

    // The console's per-file steps around an element-level converter.
    bool convertRepatchFileToNative (const juce::File& input, const ProductRow& row);
    bool convertNativeFileToRepatch (const juce::File& input, const ProductRow& row);

    // The same as dispatch-table entries.
    bool repatchToNativeStep (const juce::File& input, const ProductRow& row, ConverterObjects&);
    bool nativeToRepatchStep (const juce::File& input, const ProductRow& row, ConverterObjects&);

    // A file-level converter's static function as a dispatch-table entry.
    template <bool (*Convert) (const juce::File&, juce::String)>
    bool fileLevelStep (const juce::File& input, const ProductRow&, ConverterObjects&)
    {
        return Convert (input, juce::String());
    }
}
