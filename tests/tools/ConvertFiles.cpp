// The batch behind Convert from a shell, for scripts/check-mounts.sh:
//
//   velkor_convert PRODUCT MODE FILE...   one batch; exit 0 on success, 1 on failure
//   velkor_convert --samples FOLDER       writes the sample inputs into FOLDER
//
// Prints nothing on success and one line on failure.

#include "app/BatchConversion.h"
#include "converters/FileNames.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace
{
    bool writeWhole (const std::string& path, const std::string& bytes)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        out.close();
        return static_cast<bool> (out);
    }

    // A pedal document with values for most of its parameters; `containers`
    // empty objects after it make an output many times larger than the input.
    std::string pedalDocument (const char* rate, int containers)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<JukeboxPatch version=\"1.0\">\n"
                           "  <DeviceNameInEnglish>Pelunar ZS7708</DeviceNameInEnglish>\n"
                           "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0\">\n"
                           "    <Object name=\"custom_properties\">\n"
                           "      <Value property=\"onBypass\" type=\"boolean\">true</Value>\n"
                           "      <Value property=\"chorusType\" type=\"number\">2</Value>\n"
                           "      <Value property=\"rate\" type=\"number\">";
        text += rate;
        text += "</Value>\n"
                "      <Value property=\"depth\" type=\"number\">0.75</Value>\n"
                "      <Value property=\"mix\" type=\"number\">0.5</Value>\n"
                "      <Value property=\"stereoOn\" type=\"boolean\">false</Value>\n"
                "    </Object>\n";

        for (int i = 0; i < containers; ++i)
            text += "    <Object/>\n";

        return text + "  </Properties>\n</JukeboxPatch>\n";
    }

    // A version-3 legacy record: header, program name, parameters cycling
    // through 0, 0.25, 0.5, 0.75 and 1.
    std::string jolvaRecord (const std::string& name)
    {
        using Record = TarvolinJolvaPresetConverter::velkorProgram3;
        Record record {};
        std::memcpy (record.tag, TarvolinJolvaPresetConverter::presetTag, 5);
        record.versionWord[0] = 3;
        std::memcpy (record.programName, name.data(), std::min (name.size(), sizeof (record.programName)));

        for (int i = 0; i < TarvolinJolvaPresetConverter::numSlots; ++i)
        {
            const float value = static_cast<float> (i % 5) * 0.25f;
            std::memcpy (record.parameters + 4 * i, &value, sizeof (value));
        }

        return std::string (reinterpret_cast<const char*> (&record), sizeof (record));
    }

    // The inputs the mounts are checked with:
    // - a pedal batch, Lead.repatch, Rhythm.repatch (a large output) and
    //   Clean.repatch, where Lead.vzsp is already taken by another program;
    // - a legacy preset, Old.vjp;
    // - a bank, Factory.vjb, of 24 programs with plain names but five that
    //   some file systems refuse: `Lead: "Big"?` for its characters (FAT,
    //   exFAT, NTFS with Windows names), `CON`, `nul` and `Lpt1`, which Windows
    //   reserves for devices in any case (NTFS with Windows names), and
    //   `Crème Brûlée`, not ASCII (fusefat). Names are Latin-1 in the record.
    bool writeSamples (const std::string& folder)
    {
        std::string bank (8, '\0');
        std::memcpy (bank.data(), TarvolinJolvaPresetConverter::bankTag, 5);
        bank[6] = 3;

        static const char* const names[] = { "Clean", "Crunch", "Rhythm", "Blues", "Metal", "Solo" };
        static const std::pair<int, const char*> refusedSomewhere[] = {
            { 2, "Lead: \"Big\"?" }, { 7, "CON" }, { 12, "nul" }, { 17, "Lpt1" }, { 22, "Cr\xE8me Br\xFBl\xE9" "e" }
        };

        for (int i = 0; i < 24; ++i)
        {
            std::string name = std::string (names[i % 6]) + " " + std::to_string (i + 1);

            for (const auto& [index, odd] : refusedSomewhere)
                if (index == i)
                    name = odd;

            bank += jolvaRecord (name);
        }

        return writeWhole (folder + "/Lead.repatch", pedalDocument ("0.25", 0))
            && writeWhole (folder + "/Rhythm.repatch", pedalDocument ("0.5", 2000))
            && writeWhole (folder + "/Clean.repatch", pedalDocument ("1", 0))
            && writeWhole (folder + "/Lead.vzsp", "another program's file\n")
            && writeWhole (folder + "/Old.vjp", jolvaRecord ("Old Lead"))
            && writeWhole (folder + "/Factory.vjb", bank);
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--samples") == 0)
    {
        if (writeSamples (argv[2]))
            return 0;

        std::fprintf (stderr, "velkor_convert: cannot write the samples into %s\n", argv[2]);
        return 1;
    }

    const std::string mode = argc > 2 ? argv[2] : "";

    if (argc < 4 || (mode != "0" && mode != "1" && mode != "2"))
    {
        std::fprintf (stderr, "usage: velkor_convert PRODUCT MODE FILE... | velkor_convert --samples FOLDER\n");
        return 2;
    }

    // Each name is taken as the bytes given, whatever character set they
    // are in: a relative one is put after the working folder's path, not
    // read as text. One that no File can hold as it is fails alone.
    juce::Array<juce::File> files;
    bool allNamed = true;

    for (int i = 3; i < argc; ++i)
    {
        const std::string name = argv[i];
        const auto path = name.size() > 0 && name[0] == '/'
                            ? name : FileNames::bytesOf (juce::File::getCurrentWorkingDirectory().getFullPathName()) + "/" + name;

        // The framework tidies the path ("./", "//"); the name at its end
        // must come through unchanged.
        const juce::File file (FileNames::fromBytes (path));
        const auto slash = name.rfind ('/');
        const auto givenName = slash == std::string::npos ? name : name.substr (slash + 1);

        if (file.getFullPathName().isEmpty() || FileNames::bytesOf (FileNames::nameOf (file)) != givenName)
        {
            allNamed = false;
            continue;
        }

        files.add (file);
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };

    const bool converted = BatchConversion::convertFiles (FileNames::fromBytes (argv[1]), std::stoi (mode), files, objects);

    if (converted && allNamed)
        return 0;

    std::fprintf (stderr, "velkor_convert: the batch failed (%s, mode %s)\n", argv[1], argv[2]);
    return 1;
}
