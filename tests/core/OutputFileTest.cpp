#include "LegacyTestSupport.h"
#include "app/BatchConversion.h"
#include "converters/OutputFile.h"
#include "converters/PresetDocument.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <cerrno>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    const char* const pedalRepatch =
        "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"/></JukeboxPatch>";

    // One input of each kind of output: a document, a legacy preset (through
    // its intermediate in the temporary folder), a bank (a folder of 24).
    struct Input
    {
        const char* what;
        const char* product;
        int mode;
        const char* name;
        Bytes bytes;
    };

    Bytes text (const char* t)
    {
        return Bytes (std::strlen (t)).text (0, t);
    }

    // A version-3 bank whose programs are named P0 to P23.
    Bytes namedBank()
    {
        Bytes bytes (11240);
        bytes.header (0, "BZRJ1", 3, 0);

        for (size_t i = 0; i < 24; ++i)
            bytes.text (8 + i * 468 + 8, "P" + std::to_string (i));

        return bytes;
    }

    // Three thousand empty containers: an output of many pieces.
    Bytes manyContainers()
    {
        std::string content = "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\">";
        for (int i = 0; i < 3000; ++i)
            content += "<Object/>";
        return text ((content + "</Properties></JukeboxPatch>").c_str());
    }

    const Input pedal { "pedal", "PelunarZS7708", 0, "Lead.repatch", text (pedalRepatch) };
    const Input manyPedals { "many sets", "PelunarZS7708", 0, "Many.repatch", manyContainers() };
    const Input legacyPreset { "legacy preset", "TarvolinJolva", 1, "P.vjp", Bytes (468).header (0, "PZRJ1", 3, 0) };
    const Input bank { "bank", "TarvolinJolva", 2, "B.vjb", namedBank() };
}

class OutputFiles : public TempFolderTest
{
protected:
    juce::File make (const Input& input)
    {
        return writeBytes (input.name, input.bytes.pointer(), input.bytes.size());
    }

    bool convert (const Input& input, const juce::Array<juce::File>& files)
    {
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles (input.product, input.mode, files, objects);
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
};

TEST_F (OutputFiles, FailedMoveFailsTheFileAndLeavesNothing)
{
    // The n-th move of the file's conversion fails: a legacy preset moves its
    // intermediate, then its repatch; a bank moves 24 presets.
    const std::pair<const Input*, int> cases[] =
    {
        { &pedal, 1 }, { &legacyPreset, 1 }, { &legacyPreset, 2 }, { &bank, 1 }, { &bank, 24 },
    };

    for (auto& c : cases)
    {
        const auto input = make (*c.first);
        int moves = 0;
        const OutputFile::ScopedTestHooks hooks ({ [&] (const juce::File&) { return ++moves == c.second ? EIO : 0; }, {} });

        EXPECT_FALSE (convert (*c.first, { input })) << c.first->what << " " << c.second;
        EXPECT_EQ (moves, c.second) << c.first->what;
        EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << c.first->what << " " << c.second;
        input.deleteFile();
    }
}

TEST_F (OutputFiles, FailedWriteFailsTheFileAndLeavesNothing)
{
    // The n-th piece written fails: an output is written as it is made, so a
    // large one fails midway, after its first pieces are in its temporary file.
    const std::pair<const Input*, int> cases[] =
    {
        { &pedal, 1 }, { &manyPedals, 1 }, { &manyPedals, 5 }, { &legacyPreset, 1 }, { &legacyPreset, 2 },
        { &bank, 1 }, { &bank, 24 },
    };

    for (auto& c : cases)
    {
        const auto input = make (*c.first);
        int writes = 0;
        OutputFile::TestHooks h;
        h.beforeWrite = [&] { return ++writes == c.second ? ENOSPC : 0; };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_FALSE (convert (*c.first, { input })) << c.first->what << " " << c.second;
        EXPECT_EQ (writes, c.second) << c.first->what;
        EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << c.first->what << " " << c.second;
        input.deleteFile();
    }
}

TEST_F (OutputFiles, FailedFlushFailsTheBatchAndRemovesWhatItMade)
{
    for (auto* kind : { &pedal, &legacyPreset, &bank })
    {
        const auto input = make (*kind);
        write ("other.txt", "not the batch's");
        int flushes = 0;
        const OutputFile::ScopedTestHooks hooks ({ {}, [&] { ++flushes; return EIO; } });

        EXPECT_FALSE (convert (*kind, { input })) << kind->what;
        EXPECT_EQ (flushes, 1) << kind->what;
        EXPECT_EQ (entries(), juce::StringArray (input.getFileName(), "other.txt")) << kind->what;
        input.deleteFile();
    }
}

TEST_F (OutputFiles, FailedFlushLeavesAnEntryThatIsNoLongerTheBatchs)
{
    const auto a = write ("A.repatch", pedalRepatch);
    const auto b = write ("B.repatch", pedalRepatch);

    // Between the batch's writes and its flush, another program replaces B.vzsp.
    const OutputFile::ScopedTestHooks hooks ({ {}, [&]
    {
        folder.getChildFile ("B.vzsp").deleteFile();
        write ("B.vzsp", "theirs");
        return EIO;
    } });

    EXPECT_FALSE (convert (pedal, { a, b }));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "B.repatch", "B.vzsp" }));
    EXPECT_EQ (read (folder.getChildFile ("B.vzsp")), "theirs");
}

TEST_F (OutputFiles, OneFlushPerBatchAndOneBeforeEachMoveAlone)
{
    std::vector<std::string> events;
    int failFlush = 0;
    const OutputFile::ScopedTestHooks hooks ({
        [&] (const juce::File&) { events.push_back ("move"); return 0; },
        [&] { events.push_back ("flush"); return failFlush; } });

    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch),
                                           write ("C.repatch", pedalRepatch) };
    EXPECT_TRUE (convert (pedal, inputs));
    EXPECT_EQ (events, (std::vector<std::string> { "move", "move", "move", "flush" }));

    // Outside a batch every file is flushed before it is moved into place...
    const auto row = BatchConversion::findRow ("PelunarZS7708", 0);
    ASSERT_NE (row, nullptr);
    const auto alone = write ("D.repatch", pedalRepatch);
    events.clear();
    EXPECT_TRUE (BatchConversion::convertRepatchFileToNative (alone, *row));
    EXPECT_EQ (events, (std::vector<std::string> { "flush", "move" }));

    // ...and a failed flush fails it, before anything is in place.
    events.clear();
    failFlush = EIO;
    EXPECT_FALSE (BatchConversion::convertRepatchFileToNative (alone, *row));
    EXPECT_EQ (events, (std::vector<std::string> { "flush" }));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "B.repatch", "B.vzsp", "C.repatch", "C.vzsp",
                                               "D.repatch", "D.vzsp" }));
}

TEST_F (OutputFiles, NameTakenMeanwhileMovesOnToTheNextNumber)
{
    // Whatever another program puts under the chosen name meanwhile stays,
    // also where the file system refuses the no-replace rename.
    const std::pair<const char*, std::function<void (const juce::File&)>> takers[] =
    {
        { "file", [] (const juce::File& f) { f.replaceWithText ("theirs"); } },
        { "folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "link to nowhere", [] (const juce::File& f) { ::symlink ("nowhere", f.getFullPathName().toRawUTF8()); } },
    };

    for (bool refused : { false, true })
    {
        for (auto& taker : takers)
        {
            const auto what = juce::String (taker.first) + (refused ? " refused" : "");
            const auto where = folder.getChildFile (what);
            ASSERT_TRUE (where.createDirectory().wasOk());
            const auto chosen = where.getChildFile ("out.vzsp");
            int moves = 0;
            OutputFile::TestHooks h;
            h.noReplaceRenameRefused = refused;
            h.beforeMove = [&] (const juce::File& f)
            {
                if (moves++ == 0)
                {
                    EXPECT_EQ (f, chosen);
                    taker.second (f);
                }
                return 0;
            };
            const OutputFile::ScopedTestHooks hooks (h);

            juce::XmlElement root ("velkorPatch");
            juce::File written;
            ASSERT_TRUE (PresetDocument::writeNumbered (root, where, "out", ".vzsp", &written)) << what;
            EXPECT_EQ (written, where.getChildFile ("out(1).vzsp")) << what;
            EXPECT_EQ (read (written), crlf ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", "<velkorPatch/>" })) << what;
            EXPECT_EQ (entries (where), juce::StringArray ({ "out(1).vzsp", "out.vzsp" })) << what;
        }

        const auto suffix = juce::String (refused ? " refused" : "");
        EXPECT_EQ (read (folder.getChildFile ("file" + suffix + "/out.vzsp")), "theirs");
        EXPECT_TRUE (folder.getChildFile ("folder" + suffix + "/out.vzsp").isDirectory());
        EXPECT_EQ (entries (folder.getChildFile ("folder" + suffix + "/out.vzsp")).size(), 0);
    }
}
