#include "ProductTable.h"
#include "BatchConversion.h"

#include "../converters/pedals/PelunarZE7702PresetConverter.h"
#include "../converters/pedals/PelunarZH7703PresetConverter.h"
#include "../converters/pedals/PelunarZM7705PresetConverter.h"
#include "../converters/pedals/PelunarZF7706PresetConverter.h"
#include "../converters/pedals/PelunarZN7707PresetConverter.h"
#include "../converters/pedals/PelunarZS7708PresetConverter.h"

juce::String ProductRow::wildcard (int mode) const
{
    switch (mode)
    {
        case 0:  return "*.repatch";
        case 1:  return "*" + extension;
        default: return hasBanks() ? "*" + bankExtension : juce::String ("*.*");
    }
}

juce::String ProductRow::description (int mode) const
{
    if (mode == 0)
        return descriptionName + " RE Repatch(es) (*.repatch) will be converted to "
                 + (mode0SecondName.isNotEmpty() ? mode0SecondName : descriptionName)
                 + " native preset(s) (*" + extension + ") for use in Ver." + descriptionVersion + " and above.";

    if (mode == 1)
        return descriptionName + " native preset(s) (*" + extension + ") will be converted to "
                 + (mode1SecondName.isNotEmpty() ? mode1SecondName : descriptionName)
                 + " RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.";

    return mode2Description.isNotEmpty() ? mode2Description : juce::String ("Choose conversion type");
}

namespace
{
    // A product whose two conversions wrap element-level converters.
    template <class Converter>
    void elementLevel (ProductRow& row, const char* repatchId,
                       PresetDocument::NativeEnvelope native, PresetDocument::RepatchEnvelope repatch)
    {
        row.repatchProductId = repatchId;
        row.native = native;
        row.repatch = repatch;
        row.writeRepatch_ToVp = &Converter::writeRepatch_ToVp;
        row.writeVp_ToRepatch = &Converter::writeVp_ToRepatch;
        row.conversions[0] = &BatchConversion::repatchToNativeStep;
        row.conversions[1] = &BatchConversion::nativeToRepatchStep;
    }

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

    juce::Array<ProductRow> makeRows()
    {
        juce::Array<ProductRow> rows;

        {   // 1
            auto row = product ("TarvolinJolva", "Tarvolin Jolva", ".vjp", "1.3.0", ".vjb");
            row.mode0SecondName = "Tarvlin Jolva";
            row.mode1SecondName = "Tarvoln Jolva";
            row.mode2Description = "Tarvolin Jolva bank(s) (*.vjb) for Ver.1.2.4 and below will be converted to "
                                   "Tarvolin Jolva native preset(s) (*.vjp) for use in Ver.1.3.0 and above.";
            rows.add (row);
        }
        {   // 2
            auto row = product ("TarvolinStalvorne", "Tarvolin Stalvorne", ".vsp", "1.1.0", ".vsb");
            row.mode0SecondName = "Tarvlin Stalvorne";
            row.mode1SecondName = "Tarvoln Stalvorne";
            row.mode2Description = "Tarvolin Stalvorne bank(s) (*.vsb) for Ver.1.0.0 will be converted to "
                                   "Tarvolin Stalvorne native preset(s) (*.vsp) for use in Ver.1.1.0 and above.";
            rows.add (row);
        }
        rows.add (product ("TarvolinDunmaris", "Tarvolin Dunmaris", ".vdmp", "1.0.0"));          // 3
        rows.add (product ("TarvolinPellaroth", "Tarvolin Pellaroth", ".vplp", "1.0.0"));        // 4
        rows.add (product ("TarvolinForvane", "Tarvolin Forvane", ".vfop", "1.0.0"));            // 5
        rows.add (product ("GorthaneBassAmp", "Gorthane Bass Amp", ".vgtp", "1.0.5"));           // 6
        rows.add (product ("PelunarZY7711", "Pelunar ZY7711", ".vzyp", "1.0.0"));                // 7
        rows.add (product ("PelunarZX7710", "Pelunar ZX7710", ".vzxp", "1.0.0"));                // 8
        rows.add (product ("PelunarZU7709", "Pelunar ZU7709", ".vzup", "1.0.0"));                // 9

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
        rows.add (product ("PelunarZK7704", "Pelunar ZK7704", ".vzkp", "1.0.0"));                // 14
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
        rows.add (product ("PelunarZA7712", "Pelunar ZA7712", ".vzap", "1.0.0"));                // 17
        rows.add (product ("PelunarZB7701", "Pelunar ZB7701", ".vzbp", "1.0.0"));                // 18
        rows.add (product ("QELTO-HB2", "QELTO-HB2 4-Band Equalizer", ".vo2p", "1.0.0"));        // 19
        rows.add (product ("QELTO-HB6", "QELTO-HB6 3-Band Equalizer", ".vo6p", "1.0.0"));        // 20
        rows.add (product ("QELTO-LN8", "QELTO-LN8 Program Equalizer", ".vo8p", "1.0.0"));       // 21
        rows.add (product ("Moldar2Maximizer", "Moldar 2 Maximizer", ".vm2p", "1.0.0"));         // 22

        return rows;
    }
}

namespace ProductTable
{

const juce::Array<ProductRow>& rows()
{
    static const juce::Array<ProductRow> table = makeRows();
    return table;
}

const ProductRow* find (const juce::String& chooserText)
{
    for (auto& row : rows())
        if (row.chooserText == chooserText)
            return &row;

    return nullptr;
}

} // namespace ProductTable
