#include "BankConversion.h"
#include "../converters/FileNames.h"
#include "../converters/InputFile.h"
#include "../converters/OutputFile.h"
#include "../converters/legacy_amps/LegacyRecords.h"
#include "../converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "../converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
    // A whole bank as stored: the header and 24 records back to back. Every
    // field is a byte array, so the layout has no gaps and the file's bytes
    // are copied straight into it.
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

    // Bytes after the largest bank are never looked at, so never read.
    constexpr size_t largestBank = sizeof (Bank<TarvolinStalvornePresetConverter::velkorProgram>);

    template <class Record>
    using RecordWriter = bool (*) (const juce::File&, juce::String, juce::String, Record*, juce::String&);

    // The bank was read whole before anything is made, so a bank that ends
    // early leaves nothing behind; a bank that fails later, or that an
    // exception stops, leaves nothing either: it converts whole or not at all.
    // The folder is made beside the bank and opened at once; its presets go
    // through that descriptor only, so a folder renamed or swapped for a link
    // meanwhile never leads them, or their removal, anywhere else.
    template <class Record>
    bool convertRecords (const juce::File& bankFile, const std::string& bytes, RecordWriter<Record> writeRecord)
    {
        if (bytes.size() < sizeof (Bank<Record>))
            return false;

        auto bank = std::make_unique<Bank<Record>>();
        std::memcpy (bank.get(), bytes.data(), sizeof (Bank<Record>));

        const auto bankFolder = FileNames::parentOf (bankFile);
        OutputFile::FolderAt parent (bankFolder);
        OutputFile::WorkFolder folder;

        if (OutputFile::WorkFolder::makeNumbered (*parent, FileNames::baseNameOf (bankFile), folder)
              != OutputFile::WorkFolder::Result::made)
            return false;

        // The record writers find the folder by its name beside the bank: a
        // name no path can hold as it is would lead them elsewhere, so the
        // bank fails, and the folder goes.
        const auto folderName = FileNames::fromBytes (folder.folder().nameInParent());
        const auto folderPath = FileNames::childOf (bankFolder, folderName);

        if (folderPath.getFullPathName().isEmpty() || ! FileNames::sameBytes (folderPath.getFullPathName(),
                                                                  folder.folder().file().getFullPathName()))
            return false;

        juce::String outPath;

        // The first preset that cannot be written decides: the rest would
        // only be removed again, with the folder, as `folder` goes.
        for (auto& record : bank->records)
        {
            const auto name = LegacyRecords::plainFileName (
                LegacyRecords::readText (record.programName, sizeof (record.programName)));

            if (! writeRecord (bankFile, name, folderName, &record, outPath))
                return false;
        }

        folder.keep();
        return true;
    }

    // The header test on a bank read whole; the version, or 0 when refused.
    int bankVersion (const std::string& bytes, const char* tag, int lastVersion)
    {
        if (bytes.size() < LegacyRecords::headerSize)
            return 0;

        std::uint8_t header[LegacyRecords::headerSize];
        std::memcpy (header, bytes.data(), sizeof (header));
        return LegacyRecords::headerVersion (header, tag, lastVersion);
    }
}

namespace BankConversion
{

bool convertJolvaBank (const juce::File& bank)
{
    using Converter = TarvolinJolvaPresetConverter;

    // One read; a FIFO, a device or a folder is refused unread.
    std::string bytes;

    if (! InputFile::read (bank, bytes, largestBank))
        return false;

    switch (bankVersion (bytes, Converter::bankTag, 3))
    {
        case 1:  return convertRecords<Converter::velkorProgram1> (bank, bytes, &Converter::writeOldVp1_ToVp);
        case 2:  return convertRecords<Converter::velkorProgram2> (bank, bytes, &Converter::writeOldVp2_ToVp);
        case 3:  return convertRecords<Converter::velkorProgram3> (bank, bytes, &Converter::writeOldVp3_ToVp);
        default: return false;
    }
}

bool convertStalvorneBank (const juce::File& bank)
{
    using Converter = TarvolinStalvornePresetConverter;

    std::string bytes;

    if (! InputFile::read (bank, bytes, largestBank) || bankVersion (bytes, Converter::bankTag, 1) != 1)
        return false;

    return convertRecords<Converter::velkorProgram> (bank, bytes, &Converter::writeOldVp1_ToVp);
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
