#include "BankConversion.h"
#include "../converters/legacy_amps/LegacyRecords.h"
#include "../converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "../converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <memory>

namespace
{
    // A whole bank as stored: the header and 24 records back to back. Every
    // field is a byte array, so the layout has no gaps and the file's bytes
    // are read straight into it.
    template <class Record>
    struct Bank
    {
        std::uint8_t header[LegacyRecords::headerSize];
        Record records[LegacyRecords::programsPerBank];
    };

    static_assert (sizeof (Bank<TarvolinStalvornePresetConverter::velkorProgram>) == 11432, "bank layout");
    static_assert (sizeof (Bank<TarvolinJolvaPresetConverter::velkorProgram1>) == 4424, "bank layout");
    static_assert (sizeof (Bank<TarvolinJolvaPresetConverter::velkorProgram2>) == 10664, "bank layout");
    static_assert (sizeof (Bank<TarvolinJolvaPresetConverter::velkorProgram3>) == 11240, "bank layout");

    template <class Record>
    using RecordWriter = bool (*) (const juce::File&, juce::String, juce::String, Record*, juce::String&);

    // The bank is read whole before anything is made, so a bank that ends
    // early leaves nothing behind.
    template <class Record>
    bool convertRecords (const juce::File& bankFile, juce::InputStream& in, RecordWriter<Record> writeRecord)
    {
        auto bank = std::make_unique<Bank<Record>>();
        const auto size = static_cast<int> (sizeof (Bank<Record>));

        if (! in.setPosition (0) || in.read (bank.get(), size) != size)
            return false;

        const auto folder = PresetDocument::numberedOutput (bankFile.getParentDirectory(),
                                                            bankFile.getFileNameWithoutExtension(), {});

        if (! folder.createDirectory().wasOk())
            return false;

        bool allWritten = true;
        juce::String outPath;

        for (auto& record : bank->records)
        {
            const auto name = LegacyRecords::plainFileName (
                LegacyRecords::readText (record.programName, sizeof (record.programName)));

            if (! writeRecord (bankFile, name, folder.getFileName(), &record, outPath))
                allWritten = false;
        }

        return allWritten;
    }

    // Opens the bank and tests its header; the version, or 0 when refused.
    int openBank (juce::FileInputStream& in, const char* tag, int lastVersion)
    {
        if (in.failedToOpen())
            return 0;

        std::uint8_t header[LegacyRecords::headerSize];

        if (in.read (header, sizeof (header)) != static_cast<int> (sizeof (header)))
            return 0;

        return LegacyRecords::headerVersion (header, tag, lastVersion);
    }
}

namespace BankConversion
{

bool convertJolvaBank (const juce::File& bank)
{
    using Converter = TarvolinJolvaPresetConverter;

    juce::FileInputStream in (bank);

    switch (openBank (in, Converter::bankTag, 3))
    {
        case 1:  return convertRecords<Converter::velkorProgram1> (bank, in, &Converter::writeOldVp1_ToVp);
        case 2:  return convertRecords<Converter::velkorProgram2> (bank, in, &Converter::writeOldVp2_ToVp);
        case 3:  return convertRecords<Converter::velkorProgram3> (bank, in, &Converter::writeOldVp3_ToVp);
        default: return false;
    }
}

bool convertStalvorneBank (const juce::File& bank)
{
    using Converter = TarvolinStalvornePresetConverter;

    juce::FileInputStream in (bank);

    if (openBank (in, Converter::bankTag, 1) != 1)
        return false;

    return convertRecords<Converter::velkorProgram> (bank, in, &Converter::writeOldVp1_ToVp);
}

bool jolvaBankStep (const juce::File& bank, const ProductRow&, ConverterObjects&)
{
    return convertJolvaBank (bank);
}

bool stalvorneBankStep (const juce::File& bank, const ProductRow&, ConverterObjects&)
{
    return convertStalvorneBank (bank);
}

} // namespace BankConversion
