/*
 * Checks that converting one preset file succeeds only for a whole document, in both directions:
 * mode 0 turns a .repatch into a .vzsp and mode 1 the reverse. Fixed sample texts and their exact
 * expected outputs are the inputs; helper functions derive damaged variants, each a text plus the
 * offset where its damage begins. Every case writes its variant into a subfolder of the per-test
 * folder, runs one conversion, then compares either the output's bytes or the folder's listing.
 * `tags` and `isSound` form a small XML model that decides which damaged texts are still documents
 * a reader may accept.
 */
#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/XmlReader.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <algorithm>
#include <regex>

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
        // The expectation names the missing marker; if it is absent, inserting at npos makes
        // std::string::insert throw std::out_of_range, which ends the test.
        const auto at = text.find (before);
        EXPECT_NE (at, std::string::npos) << before;
        return text.insert (at, inserted);
    }

    // `text` saved over `older` without truncating it: the end of `older` stays.
    std::string overwritten (const std::string& text, const std::string& older)
    {
        // `older` must be longer so that a tail remains: a 10-byte text over a 14-byte older one
        // gives the text plus the older one's last 4 bytes.
        EXPECT_GT (older.size(), text.size());
        return text + older.substr (text.size());
    }

    // `text` (ASCII) in UTF-16 LE with its byte-order mark.
    std::string utf16 (const std::string& text)
    {
        // Each byte gets a zero byte after it, which is right only for ASCII: "<a" becomes FF FE
        // 3C 00 61 00.
        std::string out = "\xff\xfe";
        for (auto c : text)
            out += std::string { c, '\0' };
        return out;
    }

    // `text` with every `from` made `to`.
    std::string replaceAll (const std::string& text, const std::string& from, const std::string& to)
    {
        // Every match is replaced, not just the first; the texts passed here are ASCII.
        return juce::String (text).replace (from, to).toStdString();
    }
}

// Each test converts single files written under `folder`; the tests read the output from the
// input's own folder.
class WholeDocuments : public TempFolderTest
{
protected:
    // Returns the batch result for that one input; the tests expect success to mean exactly that
    // an output file with the expected bytes exists.
    bool convert (int mode, const juce::File& input)
    {
        // Built on each call from the two fixture members, so every conversion in a test uses the
        // same converter objects.
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles ("PelunarZS7708", mode, { input }, objects);
    }

    // Members of the fixture, so they live for the whole test and for every convert call in it.
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
};

// Every proper prefix of each sample must fail without output, unless the prefix still holds the
// root's closing '>'.
TEST_F (WholeDocuments, EveryCutBeforeTheRootClosesFailsAndLeavesNothing)
{
    // The references bind to namespace-scope strings, which outlive this array.
    const struct { int mode; const char* input; const std::string& whole; const char* output; const std::string& expected; } cases[] =
    {
        { 0, "Lead.repatch", sampleRepatch, "Lead.vzsp", sampleNative },
        { 1, "Lead.vzsp", sampleNative, "Lead.repatch", sampleNativeAsRepatch },
    };

    // Each case first converts the whole sample, then every prefix of it.
    for (auto& c : cases)
    {
        // The whole sample goes into its own subfolder, so the check of exactly two entries (input
        // and output) sees nothing from the prefixes.
        const auto dir = folder.getChildFile ("whole");
        ASSERT_TRUE (convert (c.mode, write (juce::String ("whole/") + c.input, c.whole))) << c.input;
        EXPECT_EQ (read (dir.getChildFile (c.output)), c.expected) << c.input;
        EXPECT_EQ (entries (dir).size(), 2) << c.input;
        // Removed before the prefixes run, so no output of the whole file stays behind.
        ASSERT_TRUE (dir.deleteRecursively());

        // The root closes at the last '>': only the line end after it may go.
        const auto rootClosed = c.whole.rfind ('>') + 1;

        // Cuts run from 1 to size - 1, never empty and never whole. For the 639-byte repatch
        // ending "</JukeboxPatch>\n", rootClosed is 638, so only cut 638 succeeds; the native
        // sample ends with CR LF, so its last two cuts succeed.
        for (size_t cut = 1; cut < c.whole.size(); ++cut)
        {
            // `write` deletes any earlier file of that name and creates `cut/` again after the
            // previous removal.
            const auto input = write (juce::String ("cut/") + c.input, c.whole.substr (0, cut));
            const auto cutDir = input.getParentDirectory();

            // A failed prefix must leave the listing holding only the input: no output, partial
            // file or temporary file.
            if (cut < rootClosed)
            {
                EXPECT_FALSE (convert (c.mode, input)) << c.input << " cut at " << cut;
                EXPECT_EQ (entries (cutDir), juce::StringArray ({ c.input })) << c.input << " cut at " << cut;
            }
            else
            {
                // A prefix that only drops the final line end must give the same bytes as the
                // whole file.
                EXPECT_TRUE (convert (c.mode, input)) << c.input << " cut at " << cut;
                EXPECT_EQ (read (cutDir.getChildFile (c.output)), c.expected) << c.input << " cut at " << cut;
            }

            // A fresh folder for every cut; the assertion stops the test if removal fails, since
            // every later listing would then be wrong.
            ASSERT_TRUE (cutDir.deleteRecursively());
        }
    }
}

// Variants around and inside the root that a lenient reader accepts must give the same output
// bytes as the plain file; those that change what the root holds must fail.
TEST_F (WholeDocuments, WhatStandsAroundTheRootConvertsAsTheWholeFileOrFails)
{
    // Closes the three open elements of a repatch early, so whatever follows the insertion point
    // lies after the root.
    const std::string strayClose = "</Object></Properties></JukeboxPatch>";
    // Repatch values sit six spaces deep inside Object and native ones four spaces deep inside
    // Properties; `insert` needs the exact text.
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
        { "saved over a longer version without truncating it", 0,
          overwritten (nineValues, replaceAll (nineValues, ">0.1<", ">0.1000000000<")), nineValuesNative },
        { "saved over a version with a longer name without truncating it", 0,
          overwritten (nineValues, replaceAll (nineValues, "Chorus<", "Chorus, saved in an older version<")), nineValuesNative },
        { "CR line ends", 0, replaceAll (nineValues, "\n", "\r"), nineValuesNative },
        { "tabs, single quotes and blanks around '='", 0,
          replaceAll (replaceAll (replaceAll (nineValues, "  ", "\t"), "property=\"", "property \t= '"), "\" type", "' type"),
          nineValuesNative },
        { "no declaration", 0, nineValues.substr (nineValues.find ('\n') + 1), nineValuesNative },
        { "a declaration naming another encoding", 0,
          replaceAll (nineValues, "UTF-8", "ISO-8859-1"), nineValuesNative },
        { "comments, CDATA and character references in values", 0,
          replaceAll (replaceAll (replaceAll (nineValues, ">0.1<", "><!-- was 0.2 -->0.1<"), ">0.6<", "><![CDATA[0.6]]><"),
                      ">0.7<", ">&#48;&#x2e;7<"),
          nineValuesNative },
        { "tag names in other letter cases", 0, replaceAll (nineValues, "Value", "VALUE"), nineValuesNative },
        { "what a strict parser refuses after the root", 0,
          nineValues + "<!-- a -- b --> ]]> \x01 <?xml version=\"1.0\"?> &AMP; < /Value>", nineValuesNative },
        { "saved over a longer version whose tail holds a value", 0,
          overwritten (nineValues, insert (nineValues, "    </Object>", "      <Value property=\"x\" type=\"number\">1</Value>\n"
                                                                  "      <Value property=\"y\" type=\"number\">2</Value>\n")),
          "" },
        { "UTF-16, as Notepad saves \"Unicode\"", 0, utf16 (nineValues), "" },
        { "end tags of other names", 0,
          replaceAll (replaceAll (nineValues, "</Object>", "</Obj>"), "</JukeboxPatch>", "</Patch>"), "" },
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
        // The case's index in the array names its folder ("0/In.repatch", "1/In.repatch", …), so
        // the cases never share a folder and none needs removing.
        const auto input = write (juce::String (&c - cases) + (c.mode == 0 ? "/In.repatch" : "/In.vzsp"), c.input);
        const auto dir = input.getParentDirectory();
        // The output takes the input's base name with the other direction's extension.
        const auto output = dir.getChildFile (c.mode == 0 ? "In.vzsp" : "In.repatch");

        // Success is expected exactly when an expected text is given.
        EXPECT_EQ (convert (c.mode, input), ! c.expected.empty()) << c.what;

        // On failure only the input may remain; on success the bytes must match exactly.
        if (c.expected.empty())
            EXPECT_EQ (entries (dir), juce::StringArray ({ input.getFileName() })) << c.what;
        else
            EXPECT_EQ (read (output), c.expected) << c.what;
    }
}

//==============================================================================
// A preset damaged in one spot, as a hand edit or a partial overwrite damages
// it, fails and leaves nothing wherever the damage falls inside its root,
// unless what is left is sound XML with other values; a damage outside the
// root fails too or changes no output byte.

namespace
{
    // One damaged variant: for most generators `at` is the damage's offset in the undamaged text,
    // which the tests compare with the root's bounds.
    struct Damaged
    {
        std::string text;
        size_t at;   // where the damage begins in `text`
    };

    using Damage = std::vector<Damaged> (*) (const std::string& whole, const std::string& other);
    // Pairs a label for failure messages with a generator; `Damage` takes the whole sample and a
    // donor document and returns every variant.
    struct NamedDamage { const char* what; Damage damage; };

    // The samples damaged, each with another document to take bytes from,
    // and the output it converts to undamaged.
    const struct { int mode; const char* input; const std::string& whole; const std::string& other; const char* output; const std::string& expected; } damagedSamples[] =
    {
        { 0, "Lead.repatch", sampleRepatch, sampleNative, "Lead.vzsp", sampleNative },
        { 0, "Nine.repatch", nineValues, sampleRepatch, "Nine.vzsp", nineValuesNative },
        { 1, "Lead.vzsp", sampleNative, sampleNativeAsRepatch, "Lead.repatch", sampleNativeAsRepatch },
    };

    // Where each tag of `text` begins and ends (just past its '>'), outside
    // comments and the declaration; end tags and start tags apart.
    struct Tag { size_t begin, end; bool isEnd, isEmpty; };

    // Scans every '<' that does not open a comment or processing instruction, which also skips the
    // declaration.
    std::vector<Tag> tags (const std::string& text)
    {
        std::vector<Tag> found;

        // The search resumes one byte past each '<', not past the tag's '>', so a '<' inside a
        // tag's text or attribute is found as a tag of its own.
        for (size_t at = text.find ('<'); at != std::string::npos; at = text.find ('<', at + 1))
        {
            // Only the opening is skipped; a '<' inside a comment's body is still found on the
            // next pass.
            if (text.compare (at, 4, "<!--") == 0 || text.compare (at, 2, "<?") == 0)
                continue;

            // The first '>' after the '<' ends the tag, even when it stands inside a quoted value.
            const auto close = text.find ('>', at);

            // A '<' that no '>' follows: a tag of its own to the end.
            if (close == std::string::npos)
            {
                // Neither end nor empty; the loop stops, since no later '>' can exist.
                found.push_back ({ at, text.size(), false, false });
                break;
            }

            // close is at least at + 1, so both indexes are in range: "</Object>" is an end tag
            // and "<Value .../>" is empty.
            found.push_back ({ at, close + 1, text[at + 1] == '/', text[close - 1] == '/' });
        }

        return found;
    }

    // One variant per quote character, single or double, with `at` at the deleted quote.
    std::vector<Damaged> quoteDeleted (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (size_t at = 0; at < whole.size(); ++at)
            if (whole[at] == '"' || whole[at] == '\'')
                out.push_back ({ std::string (whole).erase (at, 1), at });
        return out;
    }

    // Deletes the '<' of every found tag, the root's start tag included.
    std::vector<Damaged> lessThanDeleted (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (auto& tag : tags (whole))
            out.push_back ({ std::string (whole).erase (tag.begin, 1), tag.begin });
        return out;
    }

    // The damage is reported at the tag's start, so removing the '>' of the root's end tag counts
    // as outside the root.
    std::vector<Damaged> endTagGreaterThanDeleted (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (auto& tag : tags (whole))
            if (tag.isEnd)
                out.push_back ({ std::string (whole).erase (tag.end - 1, 1), tag.begin });
        return out;
    }

    // The copy goes right after the original, at tag.end; doubling the root's end tag therefore
    // falls outside the root.
    std::vector<Damaged> endTagDoubled (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (auto& tag : tags (whole))
            if (tag.isEnd)
                out.push_back ({ std::string (whole).insert (tag.end, whole.substr (tag.begin, tag.end - tag.begin)), tag.end });
        return out;
    }

    // The end tag of each element name of the document, at each line's start.
    std::vector<Damaged> strayEndTag (const std::string& whole, const std::string&)
    {
        // Keeps each distinct end tag once, in the order first seen.
        std::vector<std::string> endTags;
        for (auto& tag : tags (whole))
        {
            const auto endTag = whole.substr (tag.begin, tag.end - tag.begin);
            if (tag.isEnd && std::find (endTags.begin(), endTags.end(), endTag) == endTags.end())
                endTags.push_back (endTag);
        }

        // For a repatch that is </DeviceNameInEnglish>, </Value>, </Object>, </Properties> and
        // </JukeboxPatch> at every line start, including after the final line end, where the tag
        // is appended past the root.
        std::vector<Damaged> out;
        for (size_t at = whole.find ('\n'); at != std::string::npos; at = whole.find ('\n', at + 1))
            for (auto& endTag : endTags)
                out.push_back ({ std::string (whole).insert (at + 1, endTag), at + 1 });
        return out;
    }

    // Empty-element tags are skipped: deleting one would leave no unmatched end tag behind.
    std::vector<Damaged> startTagDeleted (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (auto& tag : tags (whole))
            if (! tag.isEnd && ! tag.isEmpty)
                out.push_back ({ std::string (whole).erase (tag.begin, tag.end - tag.begin), tag.begin });
        return out;
    }

    // Whether `text` is sound as XML asks, as far as these samples need: one
    // root, every end tag naming the element it closes, every attribute value
    // quoted and without '<'. A damage may leave a sound document with other
    // values, which no reader can tell from a saved one.
    bool isSound (const std::string& text)
    {
        // The declaration, where there is one, as XML asks it written.
        static const std::regex declaration ("<\\?xml\\s+version\\s*=\\s*\"1\\.0\"(\\s+encoding\\s*=\\s*\"[A-Za-z][-\\w.]*\")?\\s*\\?>");

        // Checked only when the text starts with "<?xml". Without any "?>", find gives npos, npos
        // + 2 wraps to 1, and the one-byte "<" fails the match.
        if (text.compare (0, 5, "<?xml") == 0 && ! std::regex_match (text.substr (0, text.find ("?>") + 2), declaration))
            return false;

        // Attribute values must be double-quoted and free of '"' and '<'; a trailing '/' in group
        // 3 marks an empty element.
        static const std::regex startTag ("<([A-Za-z_][-\\w.:]*)(\\s+[-\\w.:]+\\s*=\\s*\"[^\"<]*\")*\\s*(/?)>");
        static const std::regex endTag ("</([A-Za-z_][-\\w.:]*)\\s*>");
        // Names of the elements open at this point, innermost last.
        std::vector<std::string> open;
        bool rootSeen = false;
        std::smatch match;

        // Only tags are checked; the character data between them is not looked at.
        for (auto& tag : tags (text))
        {
            const auto tagText = text.substr (tag.begin, tag.end - tag.begin);

            if (std::regex_match (tagText, match, endTag))
            {
                // An end tag with nothing open, or naming another element than the innermost open
                // one, is unsound.
                if (open.empty() || open.back() != match[1].str())
                    return false;

                // Closing the root here empties the stack; any later start tag then counts as a
                // second root.
                open.pop_back();
            }
            else if (std::regex_match (tagText, match, startTag))
            {
                // A start tag with nothing open once a root has been seen starts a second root.
                if (open.empty() && rootSeen)
                    return false;

                rootSeen = true;

                // No attribute twice.
                static const std::regex attributeName ("\\s([-\\w.:]+)\\s*=");
                std::vector<std::string> names;

                // Every "name =" in the tag is collected; a repeated name makes the text unsound.
                for (std::sregex_iterator a (tagText.begin(), tagText.end(), attributeName), none; a != none; ++a)
                {
                    if (std::find (names.begin(), names.end(), (*a)[1].str()) != names.end())
                        return false;

                    names.push_back ((*a)[1].str());
                }

                // Only start tags that do not end in '/' open an element.
                if (match[3].length() == 0)
                    open.push_back (match[1].str());
            }
            else
            {
                // Matches neither pattern, such as a tag left with an unbalanced quote or a lone
                // '<'.
                return false;
            }
        }

        // Empty text or text with no tags has no root and is unsound.
        return rootSeen && open.empty();
    }

    // 64 bytes of another preset over the same place, every 16 bytes.
    std::vector<Damaged> otherPresetOver (const std::string& whole, const std::string& other)
    {
        // For the 639-byte repatch over the 763-byte native sample, windows start at 0, 16, …, 560
        // (560 + 64 = 624, 576 + 64 = 640 > 639): at most 36 variants, fewer where the bytes
        // already agree.
        std::vector<Damaged> out;
        for (size_t at = 0; at + 64 <= std::min (whole.size(), other.size()); at += 16)
            if (whole.compare (at, 64, other, at, 64) != 0)
                out.push_back ({ std::string (whole).replace (at, 64, other, at, 64), at });
        return out;
    }
}

// A damaged text may still convert only when the damage lies outside the root and the output is
// unchanged, or when it lies inside and what is left is sound XML.
TEST_F (WholeDocuments, ADamageInsideTheRootFailsAndLeavesNothing)
{
    // Each generator runs on each sample in `damagedSamples`.
    const NamedDamage damages[] =
    {
        { "a quote deleted", quoteDeleted },
        { "a '<' deleted", lessThanDeleted },
        { "the '>' of an end tag deleted", endTagGreaterThanDeleted },
        { "an end tag doubled", endTagDoubled },
        { "a stray end tag", strayEndTag },
        { "a start tag deleted", startTagDeleted },
        { "64 bytes of another preset over it", otherPresetOver },
    };

    for (auto& sample : damagedSamples)
    {
        // The root's start tag, and its end tag: a damage from the one up to
        // the other is inside the root.
        const auto rootBegins = sample.whole.find ('<', sample.whole.find ("?>"));
        // The last "</" is the root's end tag, since every sample ends with it and a line end.
        const auto rootEndTag = sample.whole.rfind ("</");

        for (auto& d : damages)
        {
            // Each variant is written over the previous one after its folder was removed.
            for (auto& damaged : d.damage (sample.whole, sample.other))
            {
                const auto input = write (juce::String ("damaged/") + sample.input, damaged.text);
                const auto dir = input.getParentDirectory();
                // From the root's start tag up to, but not including, its end tag; damage in the
                // declaration, on the root's end tag or after it counts as outside.
                const bool inside = damaged.at >= rootBegins && damaged.at < rootEndTag;

                const auto where = std::string (d.what) + " at " + std::to_string (damaged.at) + " of "
                                     + sample.input + ":\n" + damaged.text;
                // A sound text must at least be parsed by `XmlReader`.
                const bool sound = isSound (damaged.text);

                if (sound)
                {
                    EXPECT_NE (XmlReader::parse (damaged.text), nullptr) << where;
                }

                // Three outcomes: a failure leaves only the input; a success inside the root is
                // allowed only for a sound text; a success outside must give the undamaged output
                // byte for byte.
                if (! convert (sample.mode, input))
                    EXPECT_EQ (entries (dir), juce::StringArray ({ sample.input })) << where;
                else if (inside)
                    EXPECT_TRUE (sound) << where;
                else
                    EXPECT_EQ (read (dir.getChildFile (sample.output)), sample.expected) << where;

                // Clears the folder so that the next variant's listing starts empty.
                ASSERT_TRUE (dir.deleteRecursively());
            }
        }
    }
}

//==============================================================================
// A damage that breaks any other rule of XML fails too, wherever it falls:
// the reader refuses what a strict XML parser refuses, not only the rules it
// was given one by one. Each kind once left a document that read as whole
// with values missing or wrong.

namespace
{
    // Where each line inside the root begins: after the root's start tag, up
    // to the line of its end tag.
    std::vector<size_t> linesInsideRoot (const std::string& whole)
    {
        // The first found tag is the root's start tag, as `tags` skips the declaration.
        const auto rootStartTag = tags (whole).front();
        // Start of the line holding the root's end tag.
        const auto rootEndLine = whole.rfind ('\n', whole.rfind ("</")) + 1;
        std::vector<size_t> starts;
        // Includes that last line's start. The next find then lands on that line's own line end,
        // past rootEndLine, which ends the loop.
        for (auto at = whole.find ('\n', rootStartTag.end) + 1; at <= rootEndLine; at = whole.find ('\n', at) + 1)
            starts.push_back (at);
        return starts;
    }

    // Each element's text and each attribute value: begin and end.
    std::vector<std::pair<size_t, size_t>> valuesOf (const std::string& whole)
    {
        // Pairs of begin and end offsets, with the end exclusive.
        std::vector<std::pair<size_t, size_t>> values;
        const auto all = tags (whole);

        for (size_t i = 1; i < all.size(); ++i)
        {
            // Text between a start tag and the end tag right after it; empty elements such as
            // rateSync's are skipped.
            if (! all[i - 1].isEnd && all[i].isEnd && all[i].begin > all[i - 1].end)
                values.emplace_back (all[i - 1].end, all[i].begin);

            // Quoted values of tag i, from the second tag on, so the root start tag's attributes
            // are never taken.
            for (auto q = whole.find ('"', all[i].begin); q < all[i].end; q = whole.find ('"', q + 1))
            {
                const auto close = whole.find ('"', q + 1);
                values.emplace_back (q + 1, close);
                // Continues after the closing quote, so that quote does not open another value.
                q = close;
            }
        }

        return values;
    }

    // The first number value changed, as an edit beside the damage changes it.
    std::string valueChanged (std::string whole)
    {
        // 14 is the length of `type="number">`, so `at` is the first character of the first number
        // value: chorusType's "2" in the samples.
        const auto at = whole.find ("type=\"number\">") + 14;
        // Digits step up by one and '9' wraps to '0': "2" becomes "3".
        whole[at] = whole[at] == '9' ? '0' : static_cast<char> (whole[at] + 1);
        return whole;
    }

    // A comment's '-->' damaged, another comment before the root's end tag:
    // read as one comment, the lines between them are gone.
    std::vector<Damaged> commentCloseDamaged (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        // Where the second comment goes: before the line of the root's end tag.
        const auto rootEndLine = whole.rfind ('\n', whole.rfind ("</")) + 1;
        // The later offset is filled first, so inserting at `at` afterwards leaves both in place.
        // When at equals rootEndLine, the damaged comment ends up before "<!-- saved -->".
        for (auto at : linesInsideRoot (whole))
            for (const char* damagedClose : { "--", "->", "- ->" })
                out.push_back ({ std::string (whole).insert (rootEndLine, "<!-- saved -->\n")
                                                    .insert (at, std::string ("<!-- edited ") + damagedClose + "\n"), at });
        return out;
    }

    std::vector<Damaged> quoteAndBlankSwapped (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        // Each closing quote followed by a blank becomes a blank then a quote: `"rate" type=`
        // reads `"rate "type=`, leaving no gap between two attributes.
        for (auto at = whole.find ("\" "); at != std::string::npos; at = whole.find ("\" ", at + 1))
            out.push_back ({ std::string (whole).replace (at, 2, " \""), at });
        return out;
    }

    std::vector<Damaged> cdataLessThanLost (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        // Only element text, which follows a '>', and only when non-empty; attribute values follow
        // a quote.
        for (auto [begin, end] : valuesOf (whole))
            if (whole[begin - 1] == '>' && end > begin)
                out.push_back ({ std::string (whole).replace (begin, end - begin, "![CDATA[" + whole.substr (begin, end - begin) + "]]>"),
                                 begin });
        return out;
    }

    // A bit flip that makes a character of a value a control character.
    std::vector<Damaged> controlCharacterInValue (const std::string& whole, const std::string&)
    {
        std::vector<Damaged> out;
        for (auto [begin, end] : valuesOf (whole))
        {
            for (auto at = begin; at < end; ++at)
            {
                // Keeps the low five bits: '2' (0x32) becomes 0x12. Results 0, tab, LF and CR are
                // left out; 'i', 'j' and 'm' give tab, LF and CR.
                const auto flipped = static_cast<char> (whole[at] & 0x1f);
                if (flipped != 0 && flipped != '\t' && flipped != '\n' && flipped != '\r')
                    out.push_back ({ std::string (whole).replace (at, 1, 1, flipped), at });
            }
        }
        return out;
    }

    // Another whole document, its declaration with it, put into the middle.
    std::vector<Damaged> otherDocumentInside (const std::string& whole, const std::string& other)
    {
        // At each line inside the root, including the line of the root's end tag, a second
        // declaration and root go into the first.
        std::vector<Damaged> out;
        for (auto at : linesInsideRoot (whole))
            out.push_back ({ std::string (whole).insert (at, other), at });
        return out;
    }

    // A second damage that alone loses nothing, beside a changed value: in
    // the declaration, or a gap after a tag's '<'.
    std::vector<Damaged> secondDamageBesideAChangedValue (const std::string& whole, const std::string&)
    {
        // Changing a value first means that a reader accepting the damage would write an output
        // different from the one expected for the undamaged sample.
        const auto changed = valueChanged (whole);
        std::vector<Damaged> out;
        // Deletes each quote of the declaration in turn, from the first quote up to "?>".
        for (auto at = changed.find ('"'); at < changed.find ("?>"); at = changed.find ('"', at + 1))
            out.push_back ({ std::string (changed).erase (at, 1), at });
        out.push_back ({ replaceAll (changed, "?>", ">"), 0 });
        // Case-sensitive, so both the declaration's `version` and the root's `version` attribute
        // change, while "deviceVersion" and "presetVersion" do not.
        out.push_back ({ replaceAll (changed, "version", "verison"), 0 });
        for (auto& tag : tags (changed))
            out.push_back ({ std::string (changed).insert (tag.begin + (tag.isEnd ? 2 : 1), " "), tag.begin });
        return out;
    }
}

// Unlike the previous test, no variant here may convert, sound or not.
TEST_F (WholeDocuments, ADamageThatBreaksAnyRuleOfXmlFailsAndLeavesNothing)
{
    const NamedDamage damages[] =
    {
        { "a comment's '-->' damaged, another comment further on", commentCloseDamaged },
        { "a quote and a blank swapped", quoteAndBlankSwapped },
        { "the '<' of '<![CDATA[' lost", cdataLessThanLost },
        { "a control character in a value", controlCharacterInValue },
        { "another whole document in the middle", otherDocumentInside },
        { "a second damage beside a changed value", secondDamageBesideAChangedValue },
    };

    for (auto& sample : damagedSamples)
    {
        for (auto& d : damages)
        {
            const auto damaged = d.damage (sample.whole, sample.other);
            // Every generator must give at least one variant for every sample, so an empty list
            // can never pass unchecked.
            EXPECT_FALSE (damaged.empty()) << d.what;

            for (auto& one : damaged)
            {
                const auto input = write (juce::String ("damaged/") + sample.input, one.text);
                const auto dir = input.getParentDirectory();
                // The message carries the whole damaged text so a failure can be read off
                // directly.
                EXPECT_FALSE (convert (sample.mode, input)) << d.what << " at " << one.at << " of " << sample.input << ":\n" << one.text;
                EXPECT_EQ (entries (dir), juce::StringArray ({ sample.input })) << d.what << " at " << one.at;
                // Each variant starts in an empty folder, as the listing check needs.
                ASSERT_TRUE (dir.deleteRecursively());
            }
        }
    }
}
