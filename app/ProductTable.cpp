/*
 * Builds the table of products the console offers, once, and answers lookups into it by chooser
 * text. Each row carries the chooser and description texts, the preset and bank extensions, and up
 * to three conversion functions indexed by mode: 0 turns RE Repatches into native presets, 1 turns
 * native presets into RE Repatches, and 2 reads banks. Most rows get modes 0 and 1 through
 * elementLevel, which points them at BatchConversion's shared steps and stores the product's
 * writers and envelopes. The others bind a pedal converter's whole-file functions through
 * fileLevelStep. The first two rows also add a bank step and replace mode 1.
 */
#include "ProductTable.h"
#include "BatchConversion.h"

#include "../converters/pedals/PelunarZE7702PresetConverter.h"
#include "../converters/pedals/PelunarZH7703PresetConverter.h"
#include "../converters/pedals/PelunarZM7705PresetConverter.h"
#include "../converters/pedals/PelunarZF7706PresetConverter.h"
#include "../converters/pedals/PelunarZN7707PresetConverter.h"
#include "../converters/pedals/PelunarZS7708PresetConverter.h"
#include "../converters/pedals/PelunarZB7701PresetConverter.h"
#include "../converters/pedals/PelunarZK7704PresetConverter.h"
#include "../converters/pedals/PelunarZU7709PresetConverter.h"
#include "../converters/pedals/PelunarZX7710PresetConverter.h"
#include "../converters/pedals/PelunarZY7711PresetConverter.h"
#include "../converters/pedals/PelunarZA7712PresetConverter.h"
#include "../converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "../converters/legacy_amps/TarvolinStalvornePresetConverter.h"
#include "BankConversion.h"
#include "../converters/amps/TarvolinDunmarisPresetConverter.h"
#include "../converters/amps/TarvolinPellarothPresetConverter.h"
#include "../converters/amps/TarvolinForvanePresetConverter.h"
#include "../converters/bass_dynamics_eq/GorthaneBassAmpPresetConverter.h"
#include "../converters/bass_dynamics_eq/Moldar2MaximizerPresetConverter.h"
#include "../converters/bass_dynamics_eq/QELTOHB2PresetConverter.h"
#include "../converters/bass_dynamics_eq/QELTOHB6PresetConverter.h"
#include "../converters/bass_dynamics_eq/QELTOLN8PresetConverter.h"

// Gives the browser's wildcard for a mode. Mode 1 joins "*" to the row's extension, so ".vzsp"
// gives "*.vzsp". Any mode other than 0 and 1 gives the bank wildcard where hasBanks() holds, and
// "*.*" otherwise.
juce::String ProductRow::wildcard (int mode) const
{
    switch (mode)
    {
        case 0:  return "*.repatch";
        case 1:  return "*" + extension;
        default: return hasBanks() ? "*" + bankExtension : juce::String ("*.*");
    }
}

// Builds the text shown under the mode buttons. Modes 0 and 1 name a second product only when the
// row sets one, and otherwise repeat descriptionName. For Tarvolin Dunmaris, mode 0 reads
// "Tarvolin Dunmaris RE Repatch(es) (*.repatch) will be converted to Tarvolin Dunmaris native
// preset(s) (*.vdmp) for use in Ver.1.0.0 and above."
juce::String ProductRow::description (int mode) const
{
    if (mode == 0)
        return descriptionName + " RE Repatch(es) (*.repatch) will be converted to "
                 + (mode0SecondName.isNotEmpty() ? mode0SecondName : descriptionName)
                 + " native preset(s) (*" + extension + ") for use in Ver." + descriptionVersion + " and above.";

    // Mode 1's version is fixed at 1.0.0, whatever the row's descriptionVersion.
    if (mode == 1)
        return descriptionName + " native preset(s) (*" + extension + ") will be converted to "
                 + (mode1SecondName.isNotEmpty() ? mode1SecondName : descriptionName)
                 + " RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.";

    // Any other mode falls back to a prompt when the row has no mode 2 text, as every row without
    // banks does.
    return mode2Description.isNotEmpty() ? mode2Description : juce::String ("Choose conversion type");
}

namespace
{
    // A product whose two conversions wrap element-level converters.
    template <class Converter>
    void elementLevel (ProductRow& row, const char* repatchId,
                       PresetDocument::NativeEnvelope native, PresetDocument::RepatchEnvelope repatch)
    {
        // BatchConversion's two steps are shared by every such row and receive the row with each
        // file, so these fields are what set one product apart from another.
        row.repatchProductId = repatchId;
        row.native = native;
        row.repatch = repatch;
        row.writeRepatch_ToVp = &Converter::writeRepatch_ToVp;
        row.writeVp_ToRepatch = &Converter::writeVp_ToRepatch;
        // Only modes 0 and 1 are set here. A row that wants a bank step sets conversions[2]
        // itself, and any replacement of these two must come after this call.
        row.conversions[0] = &BatchConversion::repatchToNativeStep;
        row.conversions[1] = &BatchConversion::nativeToRepatchStep;
    }

    // Fills the texts every row needs. bankExtension defaults to empty for products without banks,
    // and the conversions are left to the caller.
    ProductRow product (const char* chooserText, const char* name, const char* extension,
                        const char* version, const char* bankExtension = "")
    {
        ProductRow row;
        row.chooserText = chooserText;
        row.descriptionName = name;
        row.extension = extension;
        row.descriptionVersion = version;
        row.bankExtension = bankExtension;
        return row;
    }

    // Row order is chooser order. The console gives row i the item id i + 1, matches
    // separatorsAfter against those ids and preselects id 1, so the numbered blocks below are the
    // item ids. Moving a row moves the separators and changes the first product shown.
    juce::Array<ProductRow> makeRows()
    {
        juce::Array<ProductRow> rows;

        {   // 1
            // Only the two amps with banks pass a bank extension; mode 2's wildcard is built from
            // it when hasBanks() holds.
            auto row = product ("TarvolinJolva", "Tarvolin Jolva", ".vjp", "1.3.0", ".vjb");
            row.mode0SecondName = "Tarvlin Jolva";
            row.mode1SecondName = "Tarvoln Jolva";
            row.mode2Description = "Tarvolin Jolva bank(s) (*.vjb) for Ver.1.2.4 and below will be converted to "
                                   "Tarvolin Jolva native preset(s) (*.vjp) for use in Ver.1.3.0 and above.";
            // The envelopes here come from the converter's own nativeEnvelope() and
            // repatchEnvelope(), not from literals as in the later rows.
            elementLevel<TarvolinJolvaPresetConverter> (row, "com.velkor.TarvolinJolva",
                TarvolinJolvaPresetConverter::nativeEnvelope(), TarvolinJolvaPresetConverter::repatchEnvelope());
            // Mode 1 also reads legacy presets, through the console's converter object.
            row.conversions[1] = [] (const juce::File& file, const ProductRow&, ConverterObjects& objects)
            {
                // This replaces the step elementLevel set, so it must stay after that call. The
                // row argument goes unused; the work is done by the converter object that the
                // console owns and passes in ConverterObjects.
                return objects.jolva.convertVpToRepatch (file, {});
            };
            // Only these two rows set conversions[2]; every other row leaves mode 2 without a step
            // of its own.
            row.conversions[2] = &BankConversion::jolvaBankStep;
            rows.add (row);
        }
        {   // 2
            auto row = product ("TarvolinStalvorne", "Tarvolin Stalvorne", ".vsp", "1.1.0", ".vsb");
            row.mode0SecondName = "Tarvlin Stalvorne";
            row.mode1SecondName = "Tarvoln Stalvorne";
            row.mode2Description = "Tarvolin Stalvorne bank(s) (*.vsb) for Ver.1.0.0 will be converted to "
                                   "Tarvolin Stalvorne native preset(s) (*.vsp) for use in Ver.1.1.0 and above.";
            elementLevel<TarvolinStalvornePresetConverter> (row, "com.velkor.TarvolinStalvorne",
                TarvolinStalvornePresetConverter::nativeEnvelope(), TarvolinStalvornePresetConverter::repatchEnvelope());
            // Mode 1 also reads legacy presets, through the console's converter object.
            row.conversions[1] = [] (const juce::File& file, const ProductRow&, ConverterObjects& objects)
            {
                return objects.stalvorne.convertVpToRepatch (file, {});
            };
            row.conversions[2] = &BankConversion::stalvorneBankStep;
            rows.add (row);
        }
        {   // 3
            auto row = product ("TarvolinDunmaris", "Tarvolin Dunmaris", ".vdmp", "1.0.0");
            // The native envelope repeats the row's extension as its last entry and, here,
            // repatchProductId as its second.
            elementLevel<TarvolinDunmarisPresetConverter> (row, "com.velkor.TarvolinDunmaris",
                { "Tarvolin Dunmaris", "com.velkor.TarvolinDunmaris", "1.0.0", "1.0", ".vdmp" },
                { "Tarvolin Dunmaris Guitar Amp", "com.velkor.TarvolinDunmaris", "1.0" });
            rows.add (row);
        }
        {   // 4: the native side carries the shortened family word
            auto row = product ("TarvolinPellaroth", "Tarvolin Pellaroth", ".vplp", "1.0.0");
            elementLevel<TarvolinPellarothPresetConverter> (row, "com.velkor.TarvolinPellaroth",
                { "Tarvolin Pellaroth", "com.velkor.TarvoliPellaroth", "1.0.0", "1.0", ".vplp" },
                { "Tarvolin Pellaroth Guitar Amp", "com.velkor.TarvolinPellaroth", "1.0" });
            rows.add (row);
        }
        {   // 5
            auto row = product ("TarvolinForvane", "Tarvolin Forvane", ".vfop", "1.0.0");
            elementLevel<TarvolinForvanePresetConverter> (row, "com.velkor.TarvolinForvane",
                { "Tarvolin Forvane", "com.velkor.TarvolinForvane", "1.0.0", "1.0", ".vfop" },
                { "Tarvolin Forvane Guitar Amp", "com.velkor.TarvolinForvane", "1.0d1" });
            rows.add (row);
        }
        {   // 6
            auto row = product ("GorthaneBassAmp", "Gorthane Bass Amp", ".vgtp", "1.0.5");
            elementLevel<GorthaneBassAmpPresetConverter> (row, "com.velkor.GorthaneBassAmp",
                { "Gorthane Bass Amp", "com.velkor.GorthaneBassAmp", "1.0.5", "2.0", ".vgtp" },
                { "Gorthane Bass Amp", "com.velkor.GorthaneBassAmp", "1.0" });
            rows.add (row);
        }
        {   // 7
            auto row = product ("PelunarZY7711", "Pelunar ZY7711", ".vzyp", "1.0.0");
            // This row and the others built this way bind the converter's whole-file functions as
            // template arguments of fileLevelStep, so they set no envelopes or repatchProductId.
            row.conversions[0] = &BatchConversion::fileLevelStep<&PelunarZY7711PresetConverter::convertRepatchToVp>;
            row.conversions[1] = &BatchConversion::fileLevelStep<&PelunarZY7711PresetConverter::convertVpToRepatch>;
            rows.add (row);
        }
        {   // 8
            auto row = product ("PelunarZX7710", "Pelunar ZX7710", ".vzxp", "1.0.0");
            row.conversions[0] = &BatchConversion::fileLevelStep<&PelunarZX7710PresetConverter::convertRepatchToVp>;
            row.conversions[1] = &BatchConversion::fileLevelStep<&PelunarZX7710PresetConverter::convertVpToRepatch>;
            rows.add (row);
        }
        {   // 9
            auto row = product ("PelunarZU7709", "Pelunar ZU7709", ".vzup", "1.0.0");
            row.conversions[0] = &BatchConversion::fileLevelStep<&PelunarZU7709PresetConverter::convertRepatchToVp>;
            row.conversions[1] = &BatchConversion::fileLevelStep<&PelunarZU7709PresetConverter::convertVpToRepatch>;
            rows.add (row);
        }

        {   // 10
            auto row = product ("PelunarZS7708", "Pelunar ZS7708", ".vzsp", "1.0.0");
            elementLevel<PelunarZS7708PresetConverter> (row, "com.velkor.PelunarZS7708",
                { "Pelunar ZS7708", "com.velkor.PelunarZS7708", "1.0.0", "1.0", ".vzsp" },
                { "Pelunar ZS7708 Chorus", "com.velkor.PelunarZS7708", "1.0.0f1" });
            rows.add (row);
        }
        {   // 11
            auto row = product ("PelunarZN7707", "Pelunar ZN7707", ".vznp", "1.0.0");
            elementLevel<PelunarZN7707PresetConverter> (row, "com.velkor.PelunarZN7707",
                { "Pelunar ZN7707", "com.velkor.PelunarZN7707", "1.0.0", "1.0", ".vznp" },
                { "Pelunar ZN7707 Flanger", "com.velkor.PelunarZN7707", "1.0.0f1" });
            rows.add (row);
        }
        {   // 12
            auto row = product ("PelunarZF7706", "Pelunar ZF7706", ".vzfp", "1.0.0");
            elementLevel<PelunarZF7706PresetConverter> (row, "com.velkor.PelunarZF7706",
                { "Pelunar ZF7706", "com.velkor.PelunarZF7706", "1.0.0", "1.0", ".vzfp" },
                { "Pelunar ZF7706 Phaser", "com.velkor.PelunarZF7706", "1.0.0f1" });
            rows.add (row);
        }
        {   // 13
            auto row = product ("PelunarZM7705", "Pelunar ZM7705", ".vzmp", "1.0.0");
            elementLevel<PelunarZM7705PresetConverter> (row, "com.velkor.PelunarZM7705",
                { "Pelunar ZM7705", "com.velkor.PelunarZM7705", "1.0.0", "1.0", ".vzmp" },
                { "Pelunar ZM7705 Tremolo", "com.velkor.PelunarZM7705", "1.0.0f1" });
            rows.add (row);
        }
        {   // 14
            auto row = product ("PelunarZK7704", "Pelunar ZK7704", ".vzkp", "1.0.0");
            row.conversions[0] = &BatchConversion::fileLevelStep<&PelunarZK7704PresetConverter::convertRepatchToVp>;
            row.conversions[1] = &BatchConversion::fileLevelStep<&PelunarZK7704PresetConverter::convertVpToRepatch>;
            rows.add (row);
        }
        {   // 15
            auto row = product ("PelunarZH7703", "Pelunar ZH7703", ".vzhp", "1.0.0");
            elementLevel<PelunarZH7703PresetConverter> (row, "com.velkor.PelunarZH7703",
                { "Pelunar ZH7703", "com.velkor.PelunarZH7703", "1.0.0", "1.0", ".vzhp" },
                { "Pelunar ZH7703 Wah Filter", "com.velkor.PelunarZH7703", "1.0.0f1" });
            rows.add (row);
        }
        {   // 16
            auto row = product ("PelunarZE7702", "Pelunar ZE7702", ".vzep", "1.0.0");
            elementLevel<PelunarZE7702PresetConverter> (row, "com.velkor.PelunarZE7702",
                { "Pelunar ZE7702", "com.velkor.PelunarZE7702", "1.0.0", "1.0", ".vzep" },
                { "Pelunar ZE7702 Graphic Equalizer", "com.velkor.PelunarZE7702", "1.0.0f2" });
            rows.add (row);
        }
        {   // 17
            auto row = product ("PelunarZA7712", "Pelunar ZA7712", ".vzap", "1.0.0");
            elementLevel<PelunarZA7712PresetConverter> (row, "com.velkor.PelunarZA7712",
                { "Pelunar ZA7712", "com.velkor.PelunarZA7712", "1.0.0", "1.0", ".vzap" },
                { "Pelunar ZA7712 Delay", "com.velkor.PelunarZA7712", "1.0b1" });
            rows.add (row);
        }
        {   // 18
            auto row = product ("PelunarZB7701", "Pelunar ZB7701", ".vzbp", "1.0.0");
            row.conversions[0] = &BatchConversion::fileLevelStep<&PelunarZB7701PresetConverter::convertRepatchToVp>;
            row.conversions[1] = &BatchConversion::fileLevelStep<&PelunarZB7701PresetConverter::convertVpToRepatch>;
            rows.add (row);
        }
        {   // 19
            auto row = product ("QELTO-HB2", "QELTO-HB2 4-Band Equalizer", ".vo2p", "1.0.0");
            // In the QELTO rows, the native envelope's id keeps the hyphen of the chooser text,
            // while repatchProductId and the repatch envelope drop it, so the two sides carry
            // different ids.
            elementLevel<QELTOHB2PresetConverter> (row, "com.velkor.QELTOHB2",
                { "QELTO-HB2", "com.velkor.QELTO-HB2", "1.0.0", "1.0", ".vo2p" },
                { "QELTO-HB2 4-Band Equalizer", "com.velkor.QELTOHB2", "1.0" });
            rows.add (row);
        }
        {   // 20
            auto row = product ("QELTO-HB6", "QELTO-HB6 3-Band Equalizer", ".vo6p", "1.0.0");
            elementLevel<QELTOHB6PresetConverter> (row, "com.velkor.QELTOHB6",
                { "QELTO-HB6", "com.velkor.QELTO-HB6", "1.0.0", "1.0", ".vo6p" },
                { "QELTO-HB6 3-Band Equalizer", "com.velkor.QELTOHB6", "1.0" });
            rows.add (row);
        }
        {   // 21
            auto row = product ("QELTO-LN8", "QELTO-LN8 Program Equalizer", ".vo8p", "1.0.0");
            elementLevel<QELTOLN8PresetConverter> (row, "com.velkor.QELTOLN8",
                { "QELTO-LN8", "com.velkor.QELTO-LN8", "1.0.0", "1.0", ".vo8p" },
                { "QELTO-LN8 Program Equalizer", "com.velkor.QELTOLN8", "1.0" });
            rows.add (row);
        }
        {   // 22
            auto row = product ("Moldar2Maximizer", "Moldar 2 Maximizer", ".vm2p", "1.0.0");
            // The native envelope's third entry, "2.0.0", differs from the row's
            // descriptionVersion "1.0.0", which is what the mode 0 description shows.
            elementLevel<Moldar2MaximizerPresetConverter> (row, "com.velkor.Moldar2Maximizer",
                { "Moldar 2 Maximizer", "com.velkor.Moldar2Maximizer", "2.0.0", "1.0", ".vm2p" },
                { "Moldar 2 Maximizer", "com.velkor.Moldar2Maximizer", "1.0f1" });
            rows.add (row);
        }

        // Each row was copied in by add, and the table in rows() holds them const from here on.
        return rows;
    }
}

namespace ProductTable
{

// The table is a function-local static: it is built on the first call, only once even when several
// threads call, and lives until the program ends, so references and pointers into it stay valid.
const juce::Array<ProductRow>& rows()
{
    static const juce::Array<ProductRow> table = makeRows();
    return table;
}

// Matches chooserText exactly and case-sensitively, and the first matching row wins. An unknown
// text gives nullptr, which the console's updateBrowser answers by hiding the bank button and
// changing nothing else.
const ProductRow* find (const juce::String& chooserText)
{
    // A linear scan over the 22 rows; the pointer returned points into the static table.
    for (auto& row : rows())
        if (row.chooserText == chooserText)
            return &row;

    return nullptr;
}

} // namespace ProductTable
