#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

// A preset converts only whole. Files still being copied, or cut off by an
// interrupted download or a full disk, and files with elements after their
// root fail and leave nothing, in both directions; the bytes stored files may
// carry around a whole document change no output byte.

namespace
{
    // The Pelunar ZS7708 repatch that velkor_convert --samples writes as
    // Lead.repatch (639 bytes).
    const std::string sampleRepatch =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<JukeboxPatch version=\"1.0\">\n"
        "  <DeviceNameInEnglish>Pelunar ZS7708</DeviceNameInEnglish>\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0\">\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"onBypass\" type=\"boolean\">true</Value>\n"
        "      <Value property=\"chorusType\" type=\"number\">2</Value>\n"
        "      <Value property=\"rate\" type=\"number\">0.25</Value>\n"
        "      <Value property=\"depth\" type=\"number\">0.75</Value>\n"
        "      <Value property=\"mix\" type=\"number\">0.5</Value>\n"
        "      <Value property=\"stereoOn\" type=\"boolean\">false</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";

    // The native preset written for sampleRepatch (763 bytes).
    const std::string sampleNative = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZS7708</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\">",
        "    <Value property=\"onBypass\" type=\"boolean\">true</Value>",
        "    <Value property=\"chorusType\" type=\"number\">2</Value>",
        "    <Value property=\"rate\" type=\"number\">0.25</Value>",
        "    <Value property=\"rateSync\" type=\"number\"></Value>",
        "    <Value property=\"depth\" type=\"number\">0.75</Value>",
        "    <Value property=\"mix\" type=\"number\">0.5</Value>",
        "    <Value property=\"level\" type=\"number\"></Value>",
        "    <Value property=\"stereo\" type=\"boolean\">false</Value>",
        "    <Value property=\"sync\" type=\"boolean\"></Value>",
        "  </Properties>",
        "</velkorPatch>" });

    // The repatch written for sampleNative.
    const std::string sampleNativeAsRepatch = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<JukeboxPatch version=\"1.0\">",
        "  <DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0f1\">",
        "    <Object name=\"custom_properties\">",
        "      <Value property=\"onBypass\" type=\"boolean\">true</Value>",
        "      <Value property=\"chorusType\" type=\"number\">2</Value>",
        "      <Value property=\"rate\" type=\"number\">0.25</Value>",
        "      <Value property=\"rateSync\" type=\"number\"></Value>",
        "      <Value property=\"depth\" type=\"number\">0.75</Value>",
        "      <Value property=\"mix\" type=\"number\">0.5</Value>",
        "      <Value property=\"level\" type=\"number\"></Value>",
        "      <Value property=\"stereoOn\" type=\"boolean\">false</Value>",
        "      <Value property=\"syncOn\" type=\"boolean\"></Value>",
        "    </Object>",
        "  </Properties>",
        "</JukeboxPatch>" });

    // A Pelunar ZS7708 repatch with all nine values, as a hand may edit it.
    const std::string nineValues =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<JukeboxPatch version=\"1.0\">\n"
        "  <DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0f1\">\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"onBypass\" type=\"boolean\">false</Value>\n"
        "      <Value property=\"chorusType\" type=\"number\">3</Value>\n"
        "      <Value property=\"rate\" type=\"number\">0.1</Value>\n"
        "      <Value property=\"rateSync\" type=\"number\">4</Value>\n"
        "      <Value property=\"depth\" type=\"number\">0.6</Value>\n"
        "      <Value property=\"mix\" type=\"number\">0.7</Value>\n"
        "      <Value property=\"level\" type=\"number\">0.8</Value>\n"
        "      <Value property=\"stereoOn\" type=\"boolean\">true</Value>\n"
        "      <Value property=\"syncOn\" type=\"boolean\">1</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";

    // The native preset written for nineValues.
    const std::string nineValuesNative = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZS7708</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\">",
        "    <Value property=\"onBypass\" type=\"boolean\">false</Value>",
        "    <Value property=\"chorusType\" type=\"number\">3</Value>",
        "    <Value property=\"rate\" type=\"number\">0.1</Value>",
        "    <Value property=\"rateSync\" type=\"number\">4</Value>",
        "    <Value property=\"depth\" type=\"number\">0.6</Value>",
        "    <Value property=\"mix\" type=\"number\">0.7</Value>",
        "    <Value property=\"level\" type=\"number\">0.8</Value>",
        "    <Value property=\"stereo\" type=\"boolean\">true</Value>",
        "    <Value property=\"sync\" type=\"boolean\">1</Value>",
        "  </Properties>",
        "</velkorPatch>" });

    // `text` with `inserted` put before the first `before`.
    std::string insert (std::string text, const std::string& before, const std::string& inserted)
    {
        const auto at = text.find (before);
        EXPECT_NE (at, std::string::npos) << before;
        return text.insert (at, inserted);
    }

    // `text` with every `from` made `to`.
    std::string replaceAll (const std::string& text, const std::string& from, const std::string& to)
    {
        return juce::String (text).replace (from, to).toStdString();
    }
}

class WholeDocuments : public TempFolderTest
{
protected:
    bool convert (int mode, const juce::File& input)
    {
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles ("PelunarZS7708", mode, { input }, objects);
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
};

TEST_F (WholeDocuments, EveryCutBeforeTheRootClosesFailsAndLeavesNothing)
{
    const struct { int mode; const char* input; const std::string& whole; const char* output; const std::string& expected; } cases[] =
    {
        { 0, "Lead.repatch", sampleRepatch, "Lead.vzsp", sampleNative },
        { 1, "Lead.vzsp", sampleNative, "Lead.repatch", sampleNativeAsRepatch },
    };

    for (auto& c : cases)
    {
        const auto dir = folder.getChildFile ("whole");
        ASSERT_TRUE (convert (c.mode, write (juce::String ("whole/") + c.input, c.whole))) << c.input;
        EXPECT_EQ (read (dir.getChildFile (c.output)), c.expected) << c.input;
        EXPECT_EQ (entries (dir).size(), 2) << c.input;
        ASSERT_TRUE (dir.deleteRecursively());

        // The root closes at the last '>': only the line end after it may go.
        const auto rootClosed = c.whole.rfind ('>') + 1;

        for (size_t cut = 1; cut < c.whole.size(); ++cut)
        {
            const auto input = write (juce::String ("cut/") + c.input, c.whole.substr (0, cut));
            const auto cutDir = input.getParentDirectory();

            if (cut < rootClosed)
            {
                EXPECT_FALSE (convert (c.mode, input)) << c.input << " cut at " << cut;
                EXPECT_EQ (entries (cutDir), juce::StringArray ({ c.input })) << c.input << " cut at " << cut;
            }
            else
            {
                EXPECT_TRUE (convert (c.mode, input)) << c.input << " cut at " << cut;
                EXPECT_EQ (read (cutDir.getChildFile (c.output)), c.expected) << c.input << " cut at " << cut;
            }

            ASSERT_TRUE (cutDir.deleteRecursively());
        }
    }
}

TEST_F (WholeDocuments, WhatStandsAroundTheRootConvertsAsTheWholeFileOrFails)
{
    const std::string strayClose = "</Object></Properties></JukeboxPatch>";
    const std::string depthRow = "      <Value property=\"depth\"";
    const std::string nativeDepthRow = "    <Value property=\"depth\"";

    // An empty expectation: the file fails and leaves nothing.
    const struct { const char* what; int mode; std::string input; std::string expected; } cases[] =
    {
        { "whole", 0, nineValues, nineValuesNative },
        { "byte-order mark", 0, "\xef\xbb\xbf" + nineValues, nineValuesNative },
        { "CR LF line ends", 0, replaceAll (nineValues, "\n", "\r\n"), nineValuesNative },
        { "comment after the root", 0, nineValues + "<!-- <Value property=\"mix\"/> -->\n", nineValuesNative },
        { "zero bytes after the root", 0, nineValues + std::string (64, '\0'), nineValuesNative },
        { "white space after the root", 0, nineValues + "\n\t \r\n", nineValuesNative },
        { "text after the root", 0, nineValues + "junk & more", nineValuesNative },
        { "end tag after the root", 0, nineValues + "</Object>\n", nineValuesNative },
        { "instruction after the root", 0, nineValues + "<?editor cursor=\"12\"?>\n", nineValuesNative },
        { "end tags of other names", 0,
          replaceAll (replaceAll (nineValues, "</Object>", "</Obj>"), "</JukeboxPatch>", "</Patch>"), nineValuesNative },
        { "stray root close, values after it", 0, insert (nineValues, depthRow, strayClose), "" },
        { "a value after the root", 0, nineValues + "<Value property=\"mix\" type=\"number\">0.9</Value>\n", "" },
        { "a second document after the root", 0, nineValues + nineValues, "" },

        { "whole native", 1, sampleNative, sampleNativeAsRepatch },
        { "native with a byte-order mark and a comment after", 1,
          "\xef\xbb\xbf" + sampleNative + "<!-- saved -->\r\n", sampleNativeAsRepatch },
        { "native with a stray root close", 1, insert (sampleNative, nativeDepthRow, "</Properties></velkorPatch>"), "" },
        { "native with a value after the root", 1,
          sampleNative + "<Value property=\"mix\" type=\"number\">0.9</Value>", "" },
    };

    for (auto& c : cases)
    {
        const auto input = write (juce::String (&c - cases) + (c.mode == 0 ? "/In.repatch" : "/In.vzsp"), c.input);
        const auto dir = input.getParentDirectory();
        const auto output = dir.getChildFile (c.mode == 0 ? "In.vzsp" : "In.repatch");

        EXPECT_EQ (convert (c.mode, input), ! c.expected.empty()) << c.what;

        if (c.expected.empty())
            EXPECT_EQ (entries (dir), juce::StringArray ({ input.getFileName() })) << c.what;
        else
            EXPECT_EQ (read (output), c.expected) << c.what;
    }
}
