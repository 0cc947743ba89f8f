// A file converts under its own name, byte for byte, whatever character set
// the name is in: the bytes of its name without the extension, then the
// output's extension. Where no path can hold that name as it is, the file
// fails alone and leaves nothing; it never takes another name.

#include "LegacyTestSupport.h"
#include "app/BatchConversion.h"
#include "converters/FileNames.h"
#include "converters/OutputFile.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace
{
    namespace fs = std::filesystem;

    const char* const chorusRepatch =
        "<JukeboxPatch version=\"1.0\">\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0\">\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"rate\" type=\"number\">0.25</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";

    const char* const flangerNative =
        "<velkorPatch version=\"1.0\">\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZN7707\" deviceVersion=\"1\" presetVersion=\"1\">\n"
        "    <Value property=\"rate\" type=\"number\">0.5</Value>\n"
        "  </Properties>\n"
        "</velkorPatch>\n";

    const char* const jolvaNative =
        "<velkorPatch version=\"1.0\">\n"
        "  <Properties deviceProductID=\"com.velkor.TarvolinJolva\" deviceVersion=\"1\" presetVersion=\"1\">\n"
        "    <Value property=\"inputVol\" type=\"number\">0.75</Value>\n"
        "  </Properties>\n"
        "</velkorPatch>\n";

    // A version-3 legacy record of Tarvolin Jolva under `tag`, named "Record".
    Bytes jolvaRecord (const char* tag, float inputVol)
    {
        Bytes record (468, 0);
        record.header (0, tag, 3, 0);
        record.text (8, "Record");
        record.floatAt (32 + 4 * 2, inputVol);
        return record;
    }

    // A version-3 bank of Tarvolin Jolva: plain, repeated and Latin-1 program names.
    Bytes jolvaBank()
    {
        Bytes bank (11240, 0);
        bank.header (0, "BZRJ1", 3, 0);

        for (size_t i = 0; i < 24; ++i)
        {
            Bytes record = jolvaRecord ("PZRJ1", static_cast<float> (i) / 32.0f);
            const auto name = i == 3 ? std::string ("Cr\xe8me") : i % 5 == 0 ? std::string ("Lead") : "J" + std::to_string (i);
            record.text (8, name + std::string (1, '\0'));
            bank.place (8 + i * 468, record);
        }

        return bank;
    }

    // What a conversion of one kind reads and writes.
    enum Kind { chorus, flanger, nativeJolva, legacyJolva, bank };

    struct KindOf
    {
        const char* product;
        int mode;
        const char* inputExtension;
        const char* outputExtension;   // none for a bank's folder
    };

    const KindOf kinds[] = {
        { "PelunarZS7708", 0, ".repatch", ".vzsp" },
        { "PelunarZN7707", 1, ".vznp", ".repatch" },
        { "TarvolinJolva", 1, ".vjp", ".repatch" },
        { "TarvolinJolva", 1, ".vjp", ".repatch" },
        { "TarvolinJolva", 2, ".vjb", "" },
    };

    std::string contentOf (Kind kind)
    {
        const auto bytes = [] (const Bytes& b) { return std::string (b.data.begin(), b.data.end()); };

        switch (kind)
        {
            case chorus:       return chorusRepatch;
            case flanger:      return flangerNative;
            case nativeJolva:  return jolvaNative;
            case legacyJolva:  return bytes (jolvaRecord ("PZRJ1", 0.5f));
            case bank:         return bytes (jolvaBank());
        }

        return {};
    }

    // An entry's bytes; for a folder, each of its entries' names and bytes.
    std::string contentAt (const fs::path& path)
    {
        if (fs::is_directory (path))
        {
            std::map<std::string, std::string> inside;

            for (auto& entry : fs::directory_iterator (path))
                inside[entry.path().filename().native()] = contentAt (entry.path());

            std::string all;

            for (auto& [name, bytes] : inside)
                all += name + ":" + std::to_string (bytes.size()) + ":" + bytes;

            return all;
        }

        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    // The names in a folder, as the bytes the file system holds.
    std::set<std::string> namesIn (const fs::path& folder)
    {
        std::set<std::string> names;

        for (auto& entry : fs::directory_iterator (folder))
            names.insert (entry.path().filename().native());

        return names;
    }

    void writeFile (const fs::path& path, const std::string& bytes)
    {
        std::ofstream out (path, std::ios::binary);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    }
}

class OwnNames : public TempFolderTest
{
protected:
    void TearDown() override
    {
        // The framework's own walk over a folder reads names as UTF-8; these
        // go on bytes.
        std::error_code ignored;
        fs::remove_all (root(), ignored);
        TempFolderTest::TearDown();
    }

    fs::path root() const { return FileNames::bytesOf (folder.getFullPathName()); }

    // A new folder for one case.
    fs::path freshFolder()
    {
        const auto path = root() / ("case" + std::to_string (cases++));
        fs::create_directory (path);
        return path;
    }

    bool convert (Kind kind, const juce::Array<juce::File>& files)
    {
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles (kinds[kind].product, kinds[kind].mode, files, objects);
    }

    // The output of the same input under a plain UTF-8 name: what every
    // other name of it must hold.
    const std::string& twinOutput (Kind kind)
    {
        auto& twin = twins[kind];

        if (twin.empty())
        {
            const auto at = freshFolder();
            writeFile (at / (std::string ("Twin") + kinds[kind].inputExtension), contentOf (kind));
            EXPECT_TRUE (convert (kind, { juce::File (FileNames::fromBytes (at.native())).getChildFile (juce::String ("Twin") + kinds[kind].inputExtension) }));
            twin = contentAt (at / (std::string ("Twin") + kinds[kind].outputExtension));
            EXPECT_FALSE (twin.empty());
        }

        return twin;
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    std::map<Kind, std::string> twins;
    int cases = 0;
};

TEST_F (OwnNames, EachFileConvertsUnderItsOwnBytes)
{
    struct Case
    {
        Kind kind;
        std::string input, output;   // output empty: the file fails and leaves nothing
        std::string taken = {};      // an entry already there
        std::string in = {};         // the folder it is in, inside the case's
    };

    const Case table[] = {
        // Latin-1 names, as old archives and sticks mounted with another character set give them.
        { chorus, "Caf\xe9 Lead.repatch", "Caf\xe9 Lead.vzsp" },
        { chorus, "\xe9t\xe9 Clean.repatch", "\xe9t\xe9 Clean.vzsp" },
        { chorus, "x\xff\xfe.repatch", "x\xff\xfe.vzsp" },
        { flanger, "Fl\xe4nger.vznp", "Fl\xe4nger.repatch" },
        { legacyJolva, "Alt \xe9.vjp", "Alt \xe9.repatch" },
        { bank, "B\xe4nk.vjb", "B\xe4nk" },
        { nativeJolva, "N\xe4tive.v2.vjp", "N\xe4tive.v2.repatch" },
        // Bytes that begin no character, dots among them, none at all, a name taken.
        { chorus, "\x80\xbf.d\xe9j\xe0.repatch", "\x80\xbf.d\xe9j\xe0.vzsp" },
        { chorus, ".\xe9.repatch", ".\xe9.vzsp" },
        { chorus, "\xe9", "\xe9.vzsp" },
        { chorus, "Caf\xe9.repatch", "Caf\xe9(1).vzsp", "Caf\xe9.vzsp" },
        { bank, "B\xe4nk.vjb", "B\xe4nk(1)", "B\xe4nk" },
        // A control character is made '_' for a legacy preset, as in a UTF-8
        // name; the bytes beside it stay.
        { legacyJolva, "\xe9\x01.vjp", "\xe9_.repatch" },
        // An overlong slash is no slash: the bank's folder takes the name as it is.
        { bank, "a\xc0\xaf.vjb", "a\xc0\xaf" },
        // In a folder whose name is not UTF-8 either.
        { chorus, "L\xe9" "ad.repatch", "L\xe9" "ad.vzsp", {}, "D\xe9mo\xff" },
        { legacyJolva, "Alt.vjp", "Alt.repatch", {}, "D\xe9mo\xff" },
        { bank, "B\xe4nk.vjb", "B\xe4nk", {}, "\xc4lt\xe9r" },
        // UTF-8 names convert as they always have.
        { chorus, "Caf\xc3\xa9 Lead.repatch", "Caf\xc3\xa9 Lead.vzsp" },
        { flanger, "Fl\xc3\xa4nger.vznp", "Fl\xc3\xa4nger.repatch" },
        { legacyJolva, "Alt \xc3\xa9.vjp", "Alt \xc3\xa9.repatch" },
        { legacyJolva, "Tab\there.vjp", "Tab_here.repatch" },
        { nativeJolva, "N\xc3\xa4tive.vjp", "N\xc3\xa4tive.repatch" },
        { bank, "B\xc3\xa4nk.vjb", "B\xc3\xa4nk" },
    };

    for (auto& c : table)
    {
        SCOPED_TRACE (c.in + "/" + c.input);
        auto at = freshFolder();

        if (! c.in.empty())
            fs::create_directory (at /= c.in);

        writeFile (at / c.input, contentOf (c.kind));
        std::set<std::string> expected { c.input };

        if (! c.taken.empty())
        {
            writeFile (at / c.taken, "another program's");
            expected.insert (c.taken);
        }

        // As the window hands it over: the browser's folder and the name it listed.
        const auto input = juce::File (FileNames::fromBytes (at.native())).getChildFile (FileNames::fromBytes (c.input));
        ASSERT_EQ (FileNames::bytesOf (input.getFullPathName()), (at / c.input).native());

        EXPECT_EQ (convert (c.kind, { input }), ! c.output.empty());

        if (! c.output.empty())
        {
            expected.insert (c.output);
            EXPECT_TRUE (contentAt (at / c.output) == twinOutput (c.kind)) << "the output differs from its UTF-8 twin's";
        }

        EXPECT_EQ (namesIn (at), expected);
    }
}

TEST_F (OwnNames, GeneratedNamesConvertUnderTheirOwnBytesOrFailAlone)
{
    // Names of any bytes but the slash, some UTF-8 and most not. Left out:
    // control characters, the backslash and the C1 controls' lead byte,
    // which a legacy preset's name makes '_' (as a UTF-8 name's).
    std::mt19937 random (45);
    std::vector<char> alphabet;

    for (int b = 0x20; b < 0x100; ++b)
        if (b != '/' && b != '\\' && b != 0x7f && b != 0xc2)
            alphabet.push_back (static_cast<char> (b));

    const auto generate = [&]
    {
        std::string name;

        while (name.empty() || name == "." || name == "..")
        {
            name.clear();
            const auto size = 1 + random() % 12;

            for (size_t i = 0; i < size; ++i)
                name += alphabet[random() % alphabet.size()];
        }

        return name;
    };

    for (auto kind : { chorus, flanger, nativeJolva, legacyJolva, bank })
    {
        SCOPED_TRACE (kinds[kind].product + std::string (" mode ") + std::to_string (kinds[kind].mode));
        const auto& twin = twinOutput (kind);
        const auto at = freshFolder();
        const juce::File atFile (FileNames::fromBytes (at.native()));
        std::set<std::string> bases, expected, outputs;
        juce::Array<juce::File> files;
        bool allHeld = true;

        while (bases.size() < 40)
        {
            const auto base = generate();
            const auto input = base + kinds[kind].inputExtension;

            if (! bases.insert (base).second)
                continue;

            // A name no path holds as it is cannot be chosen at all.
            const auto file = FileNames::childOf (atFile, FileNames::fromBytes (input));

            if (file.getFullPathName().isEmpty())
                continue;

            writeFile (at / input, contentOf (kind));
            files.add (file);
            expected.insert (input);

            const auto output = base + kinds[kind].outputExtension;

            if (FileNames::childOf (atFile, FileNames::fromBytes (output)).getFullPathName().isNotEmpty())
                outputs.insert (output);
            else
                allHeld = false;
        }

        EXPECT_EQ (convert (kind, files), allHeld);
        expected.insert (outputs.begin(), outputs.end());
        EXPECT_EQ (namesIn (at), expected);

        for (auto& name : outputs)
            EXPECT_TRUE (contentAt (at / name) == twin) << name << ": the output differs from its UTF-8 twin's";
    }
}

TEST_F (OwnNames, ANameTheFileSystemRefusesFailsRatherThanChange)
{
    // Where the file system refuses a character of an output's name, a
    // UTF-8 name takes '_' for it, as before; a name that is not UTF-8 keeps
    // every byte, and its output fails instead, leaving nothing.
    const auto refusing = [] (const std::string& bytes)
    {
        return [bytes] (const std::string& name) { return name.find (bytes) != std::string::npos ? EILSEQ : 0; };
    };

    struct Case { std::string input, refused, output; };

    const Case table[] = {
        { "Caf\xc3\xa9 Lead.repatch", "\xc3\xa9", "Caf_ Lead.vzsp" },
        { "Caf\xe9 Lead.repatch", "\xe9", "" },
    };

    for (auto& c : table)
    {
        SCOPED_TRACE (c.input);
        const auto at = freshFolder();
        writeFile (at / c.input, chorusRepatch);

        OutputFile::TestHooks hooks;
        hooks.refuses = refusing (c.refused);
        const OutputFile::ScopedTestHooks scoped (hooks);

        EXPECT_EQ (convert (chorus, { juce::File (FileNames::fromBytes (at.native())).getChildFile (FileNames::fromBytes (c.input)) }), ! c.output.empty());

        std::set<std::string> expected { c.input };

        if (! c.output.empty())
            expected.insert (c.output);

        EXPECT_EQ (namesIn (at), expected);
    }
}
