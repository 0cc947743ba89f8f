#pragma once

#include "ProductTable.h"

// Mode 2: a legacy bank file of Tarvolin Jolva or Tarvolin Stalvorne becomes a
// new numbered folder beside it holding one native preset per program record,
// named after the record's program name.
namespace BankConversion
{
    // False when the file cannot be read (a FIFO, a device or a folder is
    // refused without waiting on it), its header is refused, it ends before
    // the whole bank does, or the folder or any of the 24 presets could not be
    // written. A bank that fails leaves nothing behind: the presets and the
    // folder it made are removed again. The folder is held open from the
    // moment it is made, so its presets never go anywhere else.
    bool convertJolvaBank (const juce::File& bank);
    bool convertStalvorneBank (const juce::File& bank);

    // The same as dispatch-table entries.
    bool jolvaBankStep (const juce::File& bank, const ProductRow&, ConverterObjects&);
    bool stalvorneBankStep (const juce::File& bank, const ProductRow&, ConverterObjects&);
}
