#include "LegacyTestSupport.h"
#include "app/BatchConversion.h"
#include "converters/FileNames.h"
#include "converters/NamingSteps.h"
#include "converters/OutputFile.h"
#include "converters/PresetDocument.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    const char* const pedalRepatch =
        "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"/></JukeboxPatch>";

    // One input of each kind of output: a document, a legacy preset (through
    // its intermediate, kept in memory), a bank (a folder of 24).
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

namespace
{
    int openDescriptors()
    {
        return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }
}

class OutputFiles : public TempFolderTest
{
protected:
    juce::File make (const Input& input)
    {
        return writeBytes (input.name, input.bytes.pointer(), input.bytes.size());
    }

    // Two inputs of a kind, named and "2" + named, in `work`, a new folder of the test's.
    juce::Array<juce::File> twoInputsIn (const juce::File& work, const Input& input)
    {
        return { writeBytes (work.getFileName() + "/" + input.name, input.bytes.pointer(), input.bytes.size()),
                 writeBytes (work.getFileName() + "/2" + input.name, input.bytes.pointer(), input.bytes.size()) };
    }

    bool convert (const Input& input, const juce::Array<juce::File>& files)
    {
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles (input.product, input.mode, files, objects);
    }

    // As on an SFTP server without posix-rename: outputs are renamed onto free names.
    static OutputFile::TestHooks renamingOntoFreeNames()
    {
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = true;
        h.linksRefused = EPERM;
        h.renameNeverReplaces = true;
        return h;
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
};

// The ways an output can go into place: a file without a name linked into
// place; where the file system cannot make one, a named temporary file moved
// into place; where it makes one but cannot link it, the same file copied
// into a named temporary file, and the folder's later outputs named so. A
// named temporary file is moved by the rename that refuses to replace; where
// that is refused, linked into place; where links are refused too, renamed
// over a claim on its name, or, where a plain rename never replaces, renamed
// onto the free name. Where a file open for writing cannot be read back, it
// is closed before it is renamed over its claim.
namespace
{
    enum class WritePath { unnamed, namedTemporary, unnamedNotLinkable, linkedTemporary, claimedName,
                           renamedOntoFreeName, closedBeforeClaimedName };

    std::string nameOf (const ::testing::TestParamInfo<WritePath>& info)
    {
        const char* names[] = { "Unnamed", "NamedTemporary", "UnnamedNotLinkable", "LinkedTemporary", "ClaimedName",
                                "RenamedOntoFreeName", "ClosedBeforeClaimedName" };
        return names[static_cast<int> (info.param)];
    }
}

// The writer's promises hold on each of its paths.
class OutputFilesOnEveryPath : public OutputFiles, public ::testing::WithParamInterface<WritePath>
{
protected:
    bool unnamed() const { return GetParam() == WritePath::unnamed; }

    // Counts the calls a hook is asked of, and says which is to fail.
    struct CallInTurn
    {
        int counted = 0;
        int failAt = 0;
        std::string failed;

        // True when this call is the one to fail; remembers its name.
        bool fails (const char* call)
        {
            if (++counted != failAt)
                return false;

            failed = call;
            return true;
        }
    };

    struct Turn
    {
        std::string what;
        bool converted;
        std::string whole, before;   // the folder after a clean conversion, and before any
        int descriptors;             // open before the conversion
    };

    void eachCallInTurn (const std::function<void (OutputFile::TestHooks&, CallInTurn&)>& hook,
                         const std::function<void (const Turn&)>& check);

    OutputFile::TestHooks on (OutputFile::TestHooks h) const
    {
        const auto path = GetParam();
        const bool renamed = path == WritePath::claimedName || path == WritePath::renamedOntoFreeName
                               || path == WritePath::closedBeforeClaimedName;
        h.unnamedRefused = path == WritePath::namedTemporary || path == WritePath::linkedTemporary || renamed;
        h.unnamedLinkRefused = path == WritePath::unnamedNotLinkable ? EPERM : 0;
        h.noReplaceRenameRefused = h.noReplaceRenameRefused || path == WritePath::linkedTemporary || renamed;
        h.linksRefused = renamed ? EPERM : 0;
        h.renameNeverReplaces = path == WritePath::renamedOntoFreeName;
        h.writtenUnreadableWhileOpen = path == WritePath::closedBeforeClaimedName;
        return h;
    }
};

INSTANTIATE_TEST_SUITE_P (Paths, OutputFilesOnEveryPath,
                          ::testing::Values (WritePath::unnamed, WritePath::namedTemporary, WritePath::unnamedNotLinkable,
                                             WritePath::linkedTemporary, WritePath::claimedName,
                                             WritePath::renamedOntoFreeName, WritePath::closedBeforeClaimedName),
                          nameOf);

TEST_P (OutputFilesOnEveryPath, FailedMoveFailsTheFileAndLeavesNothing)
{
    // The n-th move of the file's conversion fails: a legacy preset moves its
    // repatch alone; a bank moves 24 presets.
    const std::pair<const Input*, int> cases[] =
    {
        { &pedal, 1 }, { &legacyPreset, 1 }, { &bank, 1 }, { &bank, 24 },
    };

    for (auto& c : cases)
    {
        const auto input = make (*c.first);
        int moves = 0;
        const OutputFile::ScopedTestHooks hooks (on ({ [&] (const juce::File&) { return ++moves == c.second ? EIO : 0; }, {} }));

        EXPECT_FALSE (convert (*c.first, { input })) << c.first->what << " " << c.second;
        EXPECT_EQ (moves, c.second) << c.first->what;
        EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << c.first->what << " " << c.second;
        input.deleteFile();
    }
}

// The check of a name just given fails for a passing error (the name cannot
// be looked at, as on NFS with a stale handle): the output fails, and the
// name it was given goes again, known by its identity or, where renamed
// files show another (rclone), by its bytes. It moves on to no other name,
// even one the file system is seen to refuse a part of on the writer's own files.
TEST_P (OutputFilesOnEveryPath, AFailedCheckOfAGivenNameFailsTheFileAndLeavesNothing)
{
    if (unnamed())
        GTEST_SKIP() << "a file without a name is linked from its own descriptor: no check";

    const Input suspectName { "pedal with a colon", "PelunarZS7708", 0, "Lead: x.repatch", text (pedalRepatch) };
    const std::pair<const Input*, int> cases[] =
    {
        { &pedal, 1 }, { &suspectName, 1 }, { &legacyPreset, 1 }, { &bank, 1 }, { &bank, 24 },
    };
    const auto path = GetParam();
    const bool renamed = path == WritePath::claimedName || path == WritePath::renamedOntoFreeName
                           || path == WritePath::closedBeforeClaimedName;

    for (const bool otherIdentity : { false, true })
    {
        if (otherIdentity && ! renamed)
            continue;

        for (const int error : { EIO, ESTALE })
        {
            for (auto& c : cases)
            {
                const auto input = make (*c.first);
                int checks = 0;
                OutputFile::TestHooks h;
                h.beforeCheck = [&] (const juce::File&) { return ++checks == c.second ? error : 0; };
                h.refuses = [] (const std::string& name) { return name[0] == '.' && name.find (':') != std::string::npos ? EINVAL : 0; };
                h.renamesShowOtherIdentity = otherIdentity;
                const OutputFile::ScopedTestHooks hooks (on (h));
                const auto what = std::string (c.first->what) + " " + std::to_string (c.second) + " " + std::to_string (error)
                                    + (otherIdentity ? " other identity" : "");

                EXPECT_FALSE (convert (*c.first, { input })) << what;
                EXPECT_EQ (checks, c.second) << what;
                EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << what;
                input.deleteFile();
            }
        }
    }
}

TEST_P (OutputFilesOnEveryPath, FailedWriteFailsTheFileAndLeavesNothing)
{
    // The n-th piece written fails: an output is written as it is made, so a
    // large one fails midway, after its first pieces are in its temporary file.
    const std::pair<const Input*, int> cases[] =
    {
        { &pedal, 1 }, { &manyPedals, 1 }, { &manyPedals, 5 }, { &legacyPreset, 1 },
        { &bank, 1 }, { &bank, 24 },
    };

    for (auto& c : cases)
    {
        const auto input = make (*c.first);
        int writes = 0;
        OutputFile::TestHooks h;
        h.beforeWrite = [&] { return ++writes == c.second ? ENOSPC : 0; };
        const OutputFile::ScopedTestHooks hooks (on (h));

        EXPECT_FALSE (convert (*c.first, { input })) << c.first->what << " " << c.second;
        EXPECT_EQ (writes, c.second) << c.first->what;
        EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << c.first->what << " " << c.second;
        input.deleteFile();
    }
}

TEST_P (OutputFilesOnEveryPath, FailedFlushFailsTheBatchAndRemovesWhatItMade)
{
    for (auto* kind : { &pedal, &legacyPreset, &bank })
    {
        const auto input = make (*kind);
        write ("other.txt", "not the batch's");
        int flushes = 0;
        const OutputFile::ScopedTestHooks hooks (on ({ {}, [&] { ++flushes; return EIO; } }));
        const auto before = openDescriptors();

        EXPECT_FALSE (convert (*kind, { input })) << kind->what;
        EXPECT_EQ (flushes, 1) << kind->what;
        EXPECT_EQ (openDescriptors(), before) << kind->what;
        EXPECT_EQ (entries(), juce::StringArray (input.getFileName(), "other.txt")) << kind->what;
        input.deleteFile();
    }
}

TEST_P (OutputFilesOnEveryPath, FailedFlushLeavesAnEntryThatIsNoLongerTheBatchs)
{
    const auto a = write ("A.repatch", pedalRepatch);
    const auto b = write ("B.repatch", pedalRepatch);

    // Between the batch's writes and its flush, another program replaces B.vzsp.
    const OutputFile::ScopedTestHooks hooks (on ({ {}, [&]
    {
        folder.getChildFile ("B.vzsp").deleteFile();
        write ("B.vzsp", "theirs");
        return EIO;
    } }));

    EXPECT_FALSE (convert (pedal, { a, b }));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "B.repatch", "B.vzsp" }));
    EXPECT_EQ (read (folder.getChildFile ("B.vzsp")), "theirs");
}

TEST_P (OutputFilesOnEveryPath, OneFlushPerBatchAndOneBeforeEachMoveAlone)
{
    std::vector<std::string> events;
    int failFlush = 0;
    const OutputFile::ScopedTestHooks hooks (on ({
        [&] (const juce::File&) { events.push_back ("move"); return 0; },
        [&] { events.push_back ("flush"); return failFlush; } }));

    // Where a file without a name cannot be linked, the first output into
    // the folder is copied, and moved into place (one more move), and the
    // batch's later outputs there go the named way at once.
    const bool copied = GetParam() == WritePath::unnamedNotLinkable;

    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch),
                                           write ("C.repatch", pedalRepatch) };
    EXPECT_TRUE (convert (pedal, inputs));
    EXPECT_EQ (events, (copied ? std::vector<std::string> { "move", "move", "move", "move", "flush" }
                               : std::vector<std::string> { "move", "move", "move", "flush" }));

    // Outside a batch every file is flushed before it is moved into place
    // (the copy too)...
    const auto row = BatchConversion::findRow ("PelunarZS7708", 0);
    ASSERT_NE (row, nullptr);
    const auto alone = write ("D.repatch", pedalRepatch);
    events.clear();
    EXPECT_TRUE (BatchConversion::convertRepatchFileToNative (alone, *row));
    EXPECT_EQ (events, (copied ? std::vector<std::string> { "flush", "move", "flush", "move" }
                               : std::vector<std::string> { "flush", "move" }));

    // ...and a failed flush fails it, before anything is in place.
    events.clear();
    failFlush = EIO;
    EXPECT_FALSE (BatchConversion::convertRepatchFileToNative (alone, *row));
    EXPECT_EQ (events, (std::vector<std::string> { "flush" }));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "B.repatch", "B.vzsp", "C.repatch", "C.vzsp",
                                               "D.repatch", "D.vzsp" }));
}

TEST_P (OutputFilesOnEveryPath, NameTakenMeanwhileMovesOnToTheNextNumber)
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
            const OutputFile::ScopedTestHooks hooks (on (h));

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

TEST_P (OutputFilesOnEveryPath, ALargeDocumentIsWrittenByteForByte)
{
    // Many times the size of one piece written, or copied.
    juce::XmlElement root ("velkorPatch");
    std::string expected = crlf ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "", "<velkorPatch>" });

    for (int i = 0; i < 8000; ++i)
    {
        root.createNewChildElement ("Object")->setAttribute ("index", i);
        expected += "  <Object index=\"" + std::to_string (i) + "\"/>\r\n";
    }

    expected += "</velkorPatch>\r\n";

    for (const bool inBatch : { false, true })
    {
        const OutputFile::ScopedTestHooks hooks (on ({}));
        std::unique_ptr<OutputFile::Batch> batch (inBatch ? new OutputFile::Batch() : nullptr);
        juce::File written;

        ASSERT_TRUE (PresetDocument::writeNumbered (root, folder, "Large", ".vzsp", &written)) << inBatch;
        EXPECT_TRUE (batch == nullptr || batch->finish());
        EXPECT_EQ (read (written), expected) << inBatch;
    }

    EXPECT_EQ (entries(), juce::StringArray ({ "Large(1).vzsp", "Large.vzsp" }));
}

TEST_P (OutputFilesOnEveryPath, AnOutputTakesNoNameUntilItIsWhole)
{
    // What the folder holds while the output is written, just before it
    // takes its name: nothing more on the unnamed path; a hidden temporary
    // file where the file system cannot make (or link) a file without a name.
    const auto input = make (manyPedals);
    juce::StringArray whileWriting;
    const OutputFile::ScopedTestHooks hooks (on ({ [&] (const juce::File&) { whileWriting = entries(); return 0; }, {} }));

    EXPECT_TRUE (convert (manyPedals, { input }));
    EXPECT_EQ (entries(), juce::StringArray ({ "Many.repatch", "Many.vzsp" }));

    if (unnamed())
    {
        EXPECT_EQ (whileWriting, juce::StringArray ({ "Many.repatch" }));
    }
    else
    {
        ASSERT_EQ (whileWriting.size(), 2);
        EXPECT_TRUE (whileWriting[0].startsWithChar ('.')) << whileWriting[0];
    }
}

TEST_P (OutputFilesOnEveryPath, AnExceptionFailsItsFileAloneAndLeavesNothingOfIt)
{
    // Memory runs out at the n-th piece written, inside the first of two
    // files of a batch: that file fails with nothing left of it, and the
    // second converts.
    struct Case
    {
        const Input* input;
        int piece;
        const char* secondOutput;
    };

    const Case cases[] =
    {
        { &pedal, 1, "B.vzsp" }, { &manyPedals, 5, "B.vzsp" },
        { &legacyPreset, 1, "B.repatch" },
        { &bank, 1, "B" }, { &bank, 13, "B" }, { &bank, 24, "B" },
    };

    for (auto& c : cases)
    {
        const auto extension = juce::String (c.input->name).fromLastOccurrenceOf (".", true, false);
        const auto first = writeBytes ("A" + extension, c.input->bytes.pointer(), c.input->bytes.size());
        const auto second = writeBytes ("B" + extension, c.input->bytes.pointer(), c.input->bytes.size());
        int writes = 0;
        OutputFile::TestHooks h;
        h.beforeWrite = [&] { if (++writes == c.piece) throw std::bad_alloc(); return 0; };
        const OutputFile::ScopedTestHooks hooks (on (h));

        EXPECT_FALSE (convert (*c.input, { first, second })) << c.input->what << " " << c.piece;
        juce::StringArray expected { first.getFileName(), second.getFileName(), juce::String (c.secondOutput) };
        expected.sort (false);
        EXPECT_EQ (entries(), expected) << c.input->what << " " << c.piece;

        if (c.input == &bank)
        {
            EXPECT_EQ (entries (folder.getChildFile ("B")).size(), 24);
        }

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
    }
}

TEST_F (OutputFiles, TemporaryNamesAllTakenFailTheFileAndStayAsTheyAre)
{
    // An output named "ab" takes a temporary name of two bytes: a dot and
    // one hex digit. Other programs hold all sixteen.
    juce::StringArray theirs;

    for (auto digit : std::string ("0123456789abcdef"))
        theirs.add (write (juce::String (".") + digit, "theirs").getFileName());

    theirs.sort (false);
    OutputFile::TestHooks h;
    h.unnamedRefused = true;
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_FALSE (OutputFile::write (folder.getChildFile ("ab"), [] (const OutputFile::Sink& sink) { return sink ("x", 1); }));
    EXPECT_EQ (entries(), theirs);

    for (auto& name : theirs)
        EXPECT_EQ (read (folder.getChildFile (name)), "theirs") << name;
}

TEST_F (OutputFiles, AConversionKilledMidwayLeavesTheFolderAsItWas)
{
    const auto input = make (manyPedals);
    const auto before = entries();

    int midway[2];
    ASSERT_EQ (::pipe (midway), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Two pieces are written; at the third the child says so and waits
        // to be killed.
        ::close (midway[0]);
        int writes = 0;
        OutputFile::TestHooks h;
        h.beforeWrite = [&]
        {
            if (++writes == 3)
            {
                const char c = 1;
                if (::write (midway[1], &c, 1) == 1)
                    for (;;)
                        ::pause();
            }
            return 0;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        try
        {
            convert (manyPedals, { input });
        }
        catch (...)
        {
        }

        ::_exit (0);
    }

    ::close (midway[1]);
    char c = 0;
    const auto got = ::read (midway[0], &c, 1);
    ::close (midway[0]);
    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_EQ (got, 1);
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    // Hidden entries included.
    EXPECT_EQ (entries(), before);
    EXPECT_EQ (before, juce::StringArray ({ "Many.repatch" }));
}

TEST_F (OutputFiles, AnInputPastTheBoundFailsAloneUnread)
{
    // A sparse file of 20 GB beside a good preset: the good one converts, the
    // large one fails without a byte of it read or held.
    const auto good = make (pedal);
    const auto big = folder.getChildFile ("big.repatch");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
    }
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), 20ll << 30), 0);

    struct rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto peakBefore = usage.ru_maxrss;

    EXPECT_FALSE (convert (pedal, { good, big }));
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead.repatch", "Lead.vzsp", "big.repatch" }));

    ::getrusage (RUSAGE_SELF, &usage);
    EXPECT_LT (usage.ru_maxrss - peakBefore, 16 * 1024) << "kB more at the peak";
}

TEST_F (OutputFiles, MemoryRunningOutInOneFileFailsThatFileAlone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#else
    // A child process whose address space ends 24 MB past what it uses:
    // reading a document of 400,000 empty containers (within what the reader
    // takes) needs more, the small preset after it does not.
    std::string content = "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\">";
    for (int i = 0; i < 400000; ++i)
        content += "<Object/>";
    const auto large = write ("A.repatch", content + "</Properties></JukeboxPatch>");
    const auto small = write ("B.repatch", pedalRepatch);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        long pages = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }

        const rlim_t limit = static_cast<rlim_t> (pages) * static_cast<rlim_t> (::sysconf (_SC_PAGESIZE)) + (24u << 20);
        const struct rlimit rl { limit, limit };
        if (pages == 0 || ::setrlimit (RLIMIT_AS, &rl) != 0)
            ::_exit (2);

        try
        {
            ::_exit (convert (pedal, { large, small }) ? 1 : 0);
        }
        catch (...)
        {
            ::_exit (3);
        }
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the child ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the batch reported success; 2: no limit could be set; 3: an exception left the batch";
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "B.repatch", "B.vzsp" }));
#endif
}

namespace
{
    // The native preset the pedal input becomes: its envelope, no parameters.
    const std::string pedalNative = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZS7708</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\"/>",
        "</velkorPatch>" });

    // The hidden entries of a folder: temporary files.
    juce::StringArray hiddenEntries (const juce::File& dir)
    {
        juce::StringArray names;
        for (auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        return names;
    }

    std::string linkTarget (const juce::File& link)
    {
        char target[256] {};
        const auto size = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        return size < 0 ? std::string() : std::string (target, static_cast<size_t> (size));
    }

    using Step = OutputFile::TestHooks::Step;
}

TEST_F (OutputFiles, WithoutNoReplaceRenameOrLinksANameIsClaimedThenRenamedOver)
{
    // A file system with neither (FAT through FUSE): the name is claimed by
    // an exclusive create, which moves a taken name on, and the temporary
    // file is renamed over the claim.
    const auto input = write ("Lead.repatch", pedalRepatch);
    write ("Lead.vzsp", "theirs");

    OutputFile::TestHooks h;
    h.unnamedRefused = true;
    h.noReplaceRenameRefused = true;
    h.linksRefused = EPERM;
    std::vector<Step> steps;
    std::pair<Step, int> failing { Step::claim, 0 };
    h.beforeStep = [&] (Step step)
    {
        steps.push_back (step);
        return step == failing.first ? failing.second : 0;
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_TRUE (convert (pedal, { input }));
    EXPECT_EQ (steps, (std::vector<Step> { Step::claim, Step::claim, Step::renameOverClaim }));
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead(1).vzsp", "Lead.repatch", "Lead.vzsp" }));
    EXPECT_EQ (read (folder.getChildFile ("Lead.vzsp")), "theirs");
    EXPECT_EQ (read (folder.getChildFile ("Lead(1).vzsp")), pedalNative);

    // A failure at either step leaves neither the claim nor the temporary file.
    const std::pair<Step, int> failures[] = { { Step::claim, EIO }, { Step::renameOverClaim, EIO },
                                              { Step::renameOverClaim, EEXIST } };

    for (auto& failure : failures)
    {
        failing = failure;
        steps.clear();

        EXPECT_FALSE (convert (pedal, { input })) << static_cast<int> (failure.first) << " " << failure.second;
        EXPECT_EQ (steps.back(), failure.first);
        EXPECT_EQ (entries(), juce::StringArray ({ "Lead(1).vzsp", "Lead.repatch", "Lead.vzsp" }));
        EXPECT_EQ (read (folder.getChildFile ("Lead.vzsp")), "theirs");
    }
}

TEST_P (OutputFilesOnEveryPath, OnFuseEachFileIsFlushedBeforeItTakesItsName)
{
    // A batch's one flush (syncfs) never reaches a FUSE driver: there each
    // file is flushed before it takes its name instead, and its folder at the end.
    std::vector<std::string> events;
    int named = 0;
    int failWhenNamed = -1;
    OutputFile::TestHooks h;
    h.fuse = true;
    h.beforeMove = [&] (const juce::File&) { events.push_back ("move"); return 0; };
    bool flushFailed = false;
    h.beforeFlush = [&]
    {
        events.push_back ("flush");
        const bool fail = ! flushFailed && named == failWhenNamed;
        flushFailed = flushFailed || fail;
        return fail ? EIO : 0;
    };
    h.afterMove = [&] (const juce::File&) { ++named; };
    const OutputFile::ScopedTestHooks hooks (on (h));

    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch),
                                           write ("C.repatch", pedalRepatch) };
    EXPECT_TRUE (convert (pedal, inputs));

    // Where a file without a name cannot be linked, the first output is copied and flushed again.
    std::vector<std::string> expected { "flush", "move" };
    if (GetParam() == WritePath::unnamedNotLinkable)
        expected.insert (expected.end(), { "flush", "move" });
    expected.insert (expected.end(), { "flush", "move", "flush", "move" });
    EXPECT_EQ (events, expected);

    for (auto* name : { "A.vzsp", "B.vzsp", "C.vzsp" })
        EXPECT_EQ (read (folder.getChildFile (name)), pedalNative) << name;

    // One output's flush fails (the server's disk full, say): that output
    // fails alone, with nothing of it left; the outputs flushed before it
    // and after it stay whole, and the batch goes on and reports failure.
    const char* const outputs[] = { "A.vzsp", "B.vzsp", "C.vzsp" };

    for (int failing = 0; failing < 3; ++failing)
    {
        for (auto* name : outputs)
            folder.getChildFile (name).deleteFile();

        named = 0;
        flushFailed = false;
        failWhenNamed = failing;
        EXPECT_FALSE (convert (pedal, inputs)) << failing;

        juce::StringArray expected ({ "A.repatch", "B.repatch", "C.repatch" });
        for (int i = 0; i < 3; ++i)
        {
            if (i != failing)
                expected.add (outputs[i]);
        }
        expected.sort (false);

        EXPECT_EQ (entries(), expected) << failing;
        for (int i = 0; i < 3; ++i)
        {
            if (i != failing)
            {
                EXPECT_EQ (read (folder.getChildFile (outputs[i])), pedalNative) << failing << " " << outputs[i];
            }
        }
    }
}

TEST_P (OutputFilesOnEveryPath, AnEntryPutUnderTheTemporaryNameIsNeverTakenForTheOutput)
{
    if (unnamed())
        GTEST_SKIP() << "a file without a name has no temporary name to replace";

    // Between the write and the move, another program renames a file of its
    // own, or a link out of the folder, over the hidden temporary file.
    const auto outside = folder.getChildFile ("outside");
    write ("outside/secret", "secret");

    for (const bool asLink : { false, true })
    {
        const auto work = folder.getChildFile (asLink ? "link" : "file");
        const auto input = write (work.getFileName() + "/Lead.repatch", pedalRepatch);
        juce::String replaced;

        OutputFile::TestHooks h;
        h.beforeMove = [&] (const juce::File&)
        {
            const auto hidden = hiddenEntries (work);

            if (replaced.isEmpty() && hidden.size() == 1)
            {
                replaced = hidden[0];
                const auto theirs = work.getChildFile ("theirs").getFullPathName().toStdString();

                if (asLink)
                    EXPECT_EQ (::symlink ("../outside/secret", theirs.c_str()), 0);
                else
                    write (work.getFileName() + "/theirs", "their five");

                EXPECT_EQ (std::rename (theirs.c_str(), work.getChildFile (replaced).getFullPathName().toRawUTF8()), 0);
            }
            return 0;
        };
        const OutputFile::ScopedTestHooks hooks (on (h));

        EXPECT_FALSE (convert (pedal, { input })) << asLink;

        ASSERT_TRUE (replaced.isNotEmpty()) << asLink;
        EXPECT_EQ (entries (work), juce::StringArray (replaced, "Lead.repatch")) << asLink;

        if (asLink)
            EXPECT_EQ (linkTarget (work.getChildFile (replaced)), "../outside/secret");
        else
            EXPECT_EQ (read (work.getChildFile (replaced)), "their five");

        EXPECT_EQ (entries (outside), juce::StringArray ({ "secret" }));
        EXPECT_EQ (read (outside.getChildFile ("secret")), "secret");
    }
}

TEST_F (OutputFiles, AFolderSwappedAfterAnInputIsReadLeadsNothingElsewhere)
{
    // Once the first input is read, another program renames the chosen
    // folder to F.real and puts a link to a folder of its own under its name,
    // holding files named like the inputs and outputs. Every input is read,
    // and every output written, in the folder opened: F.real.
    struct Case
    {
        const Input* input;
        std::vector<const char*> names;      // inputs, in the batch's order
        std::vector<const char*> outputs;    // what F.real holds afterwards
    };

    const Case cases[] =
    {
        { &pedal, { "a.repatch", "c.repatch", "b.repatch" },
          { "a.repatch", "a.vzsp", "b.repatch", "b.vzsp", "c.repatch", "c.vzsp" } },
        { &bank, { "B.vjb" }, { "B", "B.vjb" } },
        { &legacyPreset, { "P.vjp" }, { "P.repatch", "P.vjp" } },
    };

    for (auto& c : cases)
    {
        const auto chosen = folder.getChildFile ("F");
        const auto real = folder.getChildFile ("F.real");
        const auto other = folder.getChildFile ("other");
        juce::Array<juce::File> inputs;

        for (auto* name : c.names)
        {
            inputs.add (writeBytes (juce::String ("F/") + name, c.input->bytes.pointer(), c.input->bytes.size()));
            write (juce::String ("other/") + name, "theirs");
        }

        const auto before = snapshot (other);
        bool swapped = false;
        OutputFile::TestHooks h;
        h.afterRead = [&] (const juce::File&)
        {
            if (! std::exchange (swapped, true))
                swapForLink (chosen, real, "other");
        };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_TRUE (convert (*c.input, inputs)) << c.input->what;

        EXPECT_TRUE (swapped);
        EXPECT_EQ (snapshot (other), before) << c.input->what;
        EXPECT_EQ (entries(), juce::StringArray ({ "F", "F.real", "other" })) << c.input->what;

        juce::StringArray expected;
        for (auto* name : c.outputs)
            expected.add (name);
        EXPECT_EQ (entries (real), expected) << c.input->what;

        if (c.input == &pedal)
        {
            for (auto* name : { "a.vzsp", "b.vzsp", "c.vzsp" })
                EXPECT_EQ (read (real.getChildFile (name)), pedalNative) << name;
        }

        if (c.input == &bank)
        {
            EXPECT_EQ (entries (real.getChildFile ("B")).size(), 24);
        }

        ASSERT_EQ (::unlink (chosen.getFullPathName().toRawUTF8()), 0);
        real.deleteRecursively();
        other.deleteRecursively();
    }
}

TEST_P (OutputFilesOnEveryPath, NoDescriptorIsLeftOpenUnderALowLimit)
{
    // Files across ten folders, converted in a child process that may hold
    // 64 descriptors: every file converts, and afterwards the child holds
    // just what it held before. VELKOR_FD_CHECK_FILES sets the number of
    // files (for a long run by hand).
    const char* setting = std::getenv ("VELKOR_FD_CHECK_FILES");
    const int count = setting != nullptr ? std::atoi (setting) : 200;
    juce::Array<juce::File> inputs;

    for (int i = 0; i < count; ++i)
        inputs.add (write ("f" + juce::String (i % 10) + "/P" + juce::String (i) + ".repatch", pedalRepatch));

    const auto hooks = on ({});
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const struct rlimit limit { 64, 64 };
        if (::setrlimit (RLIMIT_NOFILE, &limit) != 0)
            ::_exit (2);

        const OutputFile::ScopedTestHooks scoped (hooks);
        const auto before = openDescriptors();
        const bool converted = convert (pedal, inputs);
        ::_exit (! converted ? 1 : openDescriptors() != before ? 3 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the batch failed; 2: no limit could be set; 3: descriptors left open";

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (entries (folder.getChildFile ("f" + juce::String (i))).size(), 2 * ((count + 9 - i) / 10)) << i;
}

namespace
{
    // File systems as the writer sees them, for a folder where a file
    // without a name cannot be made, and the way each is expected to take.
    enum class Way { noReplaceRename, link, claim, renameOntoFree };

    struct SeenFileSystem
    {
        const char* what;
        bool noReplaceRenameRefused;
        int linksRefused;
        bool linksShowOtherIdentity;
        bool renamesShowOtherIdentity;
        bool renameNeverReplaces;
        bool writtenUnreadableWhileOpen;
        Way way;
    };

    // How many files in `dir` or a folder inside it with a hidden name this
    // process holds open.
    int hiddenFilesOpenIn (const juce::File& dir)
    {
        int open = 0;

        for (auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false, "*",
                                                                      juce::File::FollowSymlinks::no))
        {
            const juce::File target (linkTarget (fd));
            open += target.isAChildOf (dir) && target.getFileName().startsWith (".") ? 1 : 0;
        }

        return open;
    }

    // Where the folder open as `descriptor` is.
    juce::File folderOf (int descriptor)
    {
        return juce::File (linkTarget (juce::File ("/proc/self/fd/" + juce::String (descriptor))));
    }
}

TEST_F (OutputFiles, EachFolderTakesTheWayItsFileSystemIsSeenToTake)
{
    // What each refuses, or does unlike a local disk: the way of naming is
    // found by trying, never by the errno of one refusal.
    const SeenFileSystem fileSystems[] =
    {
        { "the kernel's FAT and exFAT", false, 0, false, false, false, false, Way::noReplaceRename },
        { "NFS, ntfs-3g, bindfs", true, 0, false, false, false, false, Way::link },
        { "sshfs: a link shows another inode", true, 0, true, false, false, false, Way::claim },
        { "rclone: links fail with EIO, a renamed file shows another inode", true, EIO, false, true, false, false, Way::claim },
        { "FAT and exFAT through FUSE: links refused", true, EPERM, false, false, false, false, Way::claim },
        { "sshfs to an SFTP server without posix-rename or hardlink: a rename never replaces", true, EPERM, false, false,
          true, false, Way::renameOntoFree },
        { "rclone without its cache: a file open for writing cannot be read back", true, EIO, false, true, false, true,
          Way::claim },
    };

    for (auto& fs : fileSystems)
    {
        const auto work = folder.getChildFile (fs.what);
        const auto lead = write (work.getFileName() + "/Lead.repatch", pedalRepatch);
        const auto other = write (work.getFileName() + "/A.repatch", pedalRepatch);
        write (work.getFileName() + "/Lead.vzsp", "theirs");
        const auto preset = writeBytes (work.getFileName() + "/P.vjp", legacyPreset.bytes.pointer(), legacyPreset.bytes.size());
        const auto bankFile = writeBytes (work.getFileName() + "/B.vjb", bank.bytes.pointer(), bank.bytes.size());

        int claims = 0, links = 0;
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = fs.noReplaceRenameRefused;
        h.linksRefused = fs.linksRefused;
        h.linksShowOtherIdentity = fs.linksShowOtherIdentity;
        h.renamesShowOtherIdentity = fs.renamesShowOtherIdentity;
        h.renameNeverReplaces = fs.renameNeverReplaces;
        h.writtenUnreadableWhileOpen = fs.writtenUnreadableWhileOpen;

        // Where what is written cannot be read back while open, a file is
        // closed before it takes its name. A file renamed over a claim may
        // show other times once named (FAT keeps them to two seconds): as
        // if the rename gave it those, each is set back before it.
        int heldAtRename = 0;
        h.beforeStep = [&] (Step step)
        {
            claims += step == Step::claim ? 1 : 0;

            if (step == Step::renameOverClaim)
            {
                heldAtRename += fs.writtenUnreadableWhileOpen ? hiddenFilesOpenIn (work) : 0;

                for (auto& dir : { work, work.getChildFile ("B") })
                    for (auto& name : hiddenEntries (dir))
                        dir.getChildFile (name).setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
            }

            return 0;
        };
        h.afterLink = [&] (const juce::File&) { ++links; };
        int failFlush = 0;
        h.beforeFlush = [&] { return failFlush; };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_TRUE (convert (pedal, { lead, other })) << fs.what;
        EXPECT_TRUE (convert (legacyPreset, { preset })) << fs.what;
        EXPECT_TRUE (convert (bank, { bankFile })) << fs.what;

        EXPECT_EQ (entries (work), juce::StringArray ({ "A.repatch", "A.vzsp", "B", "B.vjb", "Lead(1).vzsp", "Lead.repatch",
                                                        "Lead.vzsp", "P.repatch", "P.vjp" })) << fs.what;
        EXPECT_EQ (read (work.getChildFile ("Lead.vzsp")), "theirs") << fs.what;
        EXPECT_EQ (read (work.getChildFile ("Lead(1).vzsp")), pedalNative) << fs.what;
        EXPECT_EQ (read (work.getChildFile ("A.vzsp")), pedalNative) << fs.what;
        EXPECT_EQ (entries (work.getChildFile ("B")).size(), 24) << fs.what;
        EXPECT_EQ (hiddenEntries (work).size() + hiddenEntries (work.getChildFile ("B")).size(), 0) << fs.what;

        // 2 pedal outputs, one repatch and 24 presets: 27 namings, and a
        // claim refused for the taken name (a link to it fails before its check).
        EXPECT_EQ (claims, fs.way == Way::claim ? 28 : 0) << fs.what;
        EXPECT_EQ (links, fs.way == Way::link ? 27 : 0) << fs.what;
        EXPECT_EQ (heldAtRename, 0) << fs.what;

        // A batch whose flush fails finds its outputs again, and removes them.
        const auto before = entries (work);
        failFlush = EIO;
        EXPECT_FALSE (convert (pedal, { lead, other })) << fs.what;
        EXPECT_EQ (entries (work), before) << fs.what;
    }
}

TEST_F (OutputFiles, OneOutputsRefusalLeavesTheWayOfTheFoldersOtherOutputs)
{
    // A name too long for the file system, or one error of the link through
    // /proc, fails that output alone; the folder's later outputs are still
    // files without a name, which a kill never leaves behind.
    struct Case
    {
        const char* what;
        std::string first;
        int linkError;
        int probeErrors;    // the writer's own files fail so first (its link, then a plain file)
        int probeFailures;
    };

    const Case cases[] =
    {
        { "a name too long", std::string (249, 'x') + ".vjp", 0, 0, 0 },
        { "EIO once", "First.vjp", EIO, 0, 0 },
        { "EIO once, and once on the writer's own link", "First.vjp", EIO, EIO, 1 },
        { "EIO once, and on the writer's own link and plain file", "First.vjp", EIO, EIO, 2 },
    };

    for (auto& c : cases)
    {
        const auto work = folder.getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        const auto sub = work.getFileName() + "/";
        const auto first = writeBytes (sub + c.first, legacyPreset.bytes.pointer(), legacyPreset.bytes.size());
        const auto second = writeBytes (sub + "Second.vjp", legacyPreset.bytes.pointer(), legacyPreset.bytes.size());

        int failures = 1, probeFailures = c.probeFailures;
        size_t hiddenAtNaming = 0;
        OutputFile::TestHooks h;
        h.refuses = [&] (const std::string& name)
        {
            if (name[0] == '.')
                return probeFailures-- > 0 ? c.probeErrors : 0;

            return name == "First.repatch" && failures-- > 0 ? c.linkError : 0;
        };
        h.beforeMove = [&] (const juce::File&) { hiddenAtNaming += static_cast<size_t> (hiddenEntries (work).size()); return 0; };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_FALSE (convert (legacyPreset, { first, second })) << c.what;
        juce::StringArray expected { first.getFileName(), "Second.repatch", "Second.vjp" };
        expected.sort (false);
        EXPECT_EQ (entries (work), expected) << c.what;
        EXPECT_GT (work.getChildFile ("Second.repatch").getSize(), 0) << c.what;
        EXPECT_EQ (hiddenAtNaming, 0u) << c.what;
    }
}

TEST_F (OutputFiles, APassingErrorInTheProbeConcludesNothing)
{
    // Without the no-replace rename or links, the probe's own steps on its
    // hidden files: making it, making an empty file, the plain rename onto
    // that. One of them fails once: the folder's way is not taken from it.
    struct Case
    {
        const char* what;
        bool renameNeverReplaces;
        int failedProbeStep;
        bool firstConverts;
        int claims;
    };

    const Case cases[] =
    {
        // Taken for a rename that replaces, every claim would be refused.
        { "a rename never replaces; making the empty file fails", true, 2, false, 0 },
        { "a rename never replaces; the rename onto a free name fails", true, 4, false, 0 },
        // Taken for a rename that never replaces, names would be looked at first.
        { "a rename replaces; the rename onto the empty file fails", false, 3, true, 2 },
    };

    for (auto& c : cases)
    {
        const auto work = folder.getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        const auto sub = work.getFileName() + "/";
        const auto first = write (sub + "First.repatch", pedalRepatch);
        const auto second = write (sub + "Second.repatch", pedalRepatch);

        int probeSteps = 0, claims = 0;
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = true;
        h.linksRefused = EPERM;
        h.renameNeverReplaces = c.renameNeverReplaces;
        h.refuses = [&] (const std::string& name) { return name[0] == '.' && ++probeSteps == c.failedProbeStep ? EIO : 0; };
        h.beforeStep = [&] (Step step) { claims += step == Step::claim ? 1 : 0; return 0; };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_EQ (convert (pedal, { first, second }), c.firstConverts) << c.what;
        juce::StringArray expected { "First.repatch", "Second.repatch", "Second.vzsp" };
        if (c.firstConverts)
            expected.add ("First.vzsp");
        expected.sort (false);
        EXPECT_EQ (entries (work), expected) << c.what;
        EXPECT_EQ (read (work.getChildFile ("Second.vzsp")), pedalNative) << c.what;
        EXPECT_EQ (claims, c.claims) << c.what;
        EXPECT_EQ (hiddenEntries (work).size(), 0) << c.what;
    }
}

TEST_F (OutputFiles, AnEntryPutUnderALinkedNameStaysAndTheOutputMovesOn)
{
    // Between the hard link and its check, another program renames a file
    // of its own onto the output's name: that file stays as it is, and the
    // output takes the next number.
    const auto input = write ("Lead.repatch", pedalRepatch);
    const auto theirs = write ("theirs", "their file");
    std::vector<juce::File> linked;

    OutputFile::TestHooks h;
    h.unnamedRefused = true;
    h.noReplaceRenameRefused = true;
    h.afterLink = [&] (const juce::File& name)
    {
        if (linked.empty())
        {
            EXPECT_EQ (std::rename (theirs.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()), 0);
        }

        linked.push_back (name);
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_TRUE (convert (pedal, { input }));
    EXPECT_EQ (linked, (std::vector<juce::File> { folder.getChildFile ("Lead.vzsp"), folder.getChildFile ("Lead(1).vzsp") }));
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead(1).vzsp", "Lead.repatch", "Lead.vzsp" }));
    EXPECT_EQ (read (folder.getChildFile ("Lead.vzsp")), "their file");
    EXPECT_EQ (read (folder.getChildFile ("Lead(1).vzsp")), pedalNative);
}

TEST_P (OutputFilesOnEveryPath, OnFuseEachFolderIsFlushedOnceItsOutputsHaveTheirNames)
{
    // A FUSE driver stores a name only when its folder is flushed: in a
    // batch each folder written is flushed once, after its last output took
    // its name; alone, right after the output took it.
    std::vector<std::string> events;
    int failFolderFlush = 0;
    OutputFile::TestHooks h;
    h.fuse = true;
    h.afterMove = [&] (const juce::File& named)
    {
        events.push_back ("named in " + named.getParentDirectory().getFileName().toStdString());
    };
    h.beforeFolderFlush = [&] (int descriptor)
    {
        events.push_back ("flushed " + folderOf (descriptor).getFileName().toStdString());
        return failFolderFlush;
    };
    const OutputFile::ScopedTestHooks hooks (on (h));

    const juce::Array<juce::File> inputs { write ("f1/a.repatch", pedalRepatch), write ("f2/b.repatch", pedalRepatch),
                                           write ("f1/c.repatch", pedalRepatch) };
    EXPECT_TRUE (convert (pedal, inputs));
    EXPECT_EQ (events, (std::vector<std::string> { "named in f1", "named in f2", "named in f1", "flushed f2", "flushed f1" }));

    // A bank: its folder, and the folder it was made in.
    events.clear();
    const auto bankFile = make (bank);
    EXPECT_TRUE (convert (bank, { bankFile }));
    ASSERT_EQ (events.size(), 26u);
    EXPECT_EQ (events[23], "named in B");
    EXPECT_EQ (std::vector<std::string> (events.end() - 2, events.end()),
               (std::vector<std::string> { "flushed B", "flushed " + folder.getFileName().toStdString() }));

    // Alone, the folder is flushed right after the output took its name.
    const auto row = BatchConversion::findRow ("PelunarZS7708", 0);
    ASSERT_NE (row, nullptr);
    events.clear();
    EXPECT_TRUE (BatchConversion::convertRepatchFileToNative (inputs[1], *row));
    EXPECT_EQ (events, (std::vector<std::string> { "named in f2", "flushed f2" }));

    // A failed folder flush fails the batch, or the file alone, and removes its outputs.
    failFolderFlush = EIO;
    EXPECT_FALSE (convert (pedal, inputs));
    EXPECT_FALSE (BatchConversion::convertRepatchFileToNative (inputs[0], *row));
    EXPECT_EQ (entries (folder.getChildFile ("f1")), juce::StringArray ({ "a.repatch", "a.vzsp", "c.repatch", "c.vzsp" }));
    EXPECT_EQ (entries (folder.getChildFile ("f2")), juce::StringArray ({ "b(1).vzsp", "b.repatch", "b.vzsp" }));
}

namespace
{
    // Every entry below `dir`, with a file's bytes: what the folder holds, whole.
    std::string treeOf (const juce::File& dir)
    {
        juce::StringArray lines;

        for (auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            if (f.isDirectory())
            {
                lines.add (f.getRelativePathFrom (dir) + "/");
                continue;
            }

            juce::MemoryBlock block;
            f.loadFileAsData (block);
            lines.add (f.getRelativePathFrom (dir) + ": " + juce::String (block.getSize()) + " bytes, digest "
                         + juce::String (std::to_string (std::hash<std::string> () (block.toString().toStdString()))));
        }

        lines.sort (false);
        return lines.joinIntoString ("\n").toStdString();
    }
}

// One call of the writer made to fail in turn, each in a conversion of its
// own: `hook` installs what makes the call `fails` picks fail, and `check`
// looks at the folder after each conversion. Each kind of input, on a local
// disk and as on FUSE (a file flushed before its naming, the folder after).
void OutputFilesOnEveryPath::eachCallInTurn (const std::function<void (OutputFile::TestHooks&, CallInTurn&)>& hook,
                                             const std::function<void (const Turn&)>& check)
{
    for (const bool fuse : { false, true })
    {
        for (auto* kind : { &pedal, &legacyPreset, &bank })
        {
            const auto input = make (*kind);
            const auto before = treeOf (folder);
            const auto clear = [&]
            {
                for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no))
                    if (f != input)
                        f.deleteRecursively();
            };

            CallInTurn turn;
            OutputFile::TestHooks h;
            h.fuse = fuse;
            hook (h, turn);

            bool converted = false;
            {
                const OutputFile::ScopedTestHooks hooks (on (h));
                converted = convert (*kind, { input });
            }
            ASSERT_TRUE (converted) << kind->what;
            const auto whole = treeOf (folder);
            const int clean = turn.counted;
            EXPECT_TRUE (clean > 0 || unnamed()) << kind->what;
            clear();

            for (turn.failAt = 1; turn.failAt <= clean; ++turn.failAt)
            {
                turn.counted = 0;
                turn.failed.clear();
                const auto descriptors = openDescriptors();
                {
                    const OutputFile::ScopedTestHooks hooks (on (h));
                    converted = convert (*kind, { input });
                }
                check ({ std::string (kind->what) + (fuse ? " on FUSE" : "") + ", call " + std::to_string (turn.failAt)
                           + " (" + turn.failed + ") failed", converted, whole, before, descriptors });
                clear();
            }

            input.deleteFile();
        }
    }
}

// Network mounts fail single calls. Whichever one call of the writer fails,
// a conversion that reports success leaves exactly its outputs, whole, with
// nothing else of its own beside them; one that reports failure leaves
// nothing of its own, and no descriptor open. Each call of a clean
// conversion fails in turn.
TEST_P (OutputFilesOnEveryPath, WhicheverOneCallFailsASuccessIsWholeAndAFailureLeavesNothing)
{
    eachCallInTurn ([] (OutputFile::TestHooks& h, CallInTurn& turn)
    {
        h.failCall = [&turn] (const char* call) { return turn.fails (call) ? EIO : 0; };
    },
    [this] (const Turn& turn)
    {
        EXPECT_EQ (treeOf (folder), turn.converted ? turn.whole : turn.before)
            << turn.what << (turn.converted ? ", converted" : ", failed");
        EXPECT_EQ (openDescriptors(), turn.descriptors) << turn.what << ": descriptors left open";
    });
}

namespace
{
    // The entries below `dir` a FUSE library hid.
    juce::StringArray fuseHiddenBelow (const juce::File& dir)
    {
        juce::StringArray names;
        for (auto& f : dir.findChildFiles (juce::File::findFiles, true, ".fuse_hidden*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (dir));
        return names;
    }
}

// A FUSE library hides a file it counts open instead of removing it, and
// deletes what it hid when it handles the file's close; where that delete
// fails (the server's unlink failing), nothing tells the writer. The writer
// removes no file it holds open, but the library hears of a close only after
// close has returned: here every file removed after its close (the probe's
// files, a temporary name after its link) is still counted open, and hidden.
// What is hidden of the writer's files is found by what the writer held, and
// goes: a success holds exactly its outputs, with nothing beside them. Where
// what was hidden cannot be made to go, the conversion fails.
TEST_P (OutputFilesOnEveryPath, WhatAFuseLibraryHidesOfTheWritersFilesNeverStaysBesideASuccess)
{
    for (const bool hiddenStays : { false, true })
    {
        for (auto* kind : { &pedal, &legacyPreset, &bank })
        {
            const auto work = folder.getChildFile (juce::String (kind->what) + (hiddenStays ? " stays" : ""));
            const auto inputs = twoInputsIn (work, *kind);
            bool hid = false;
            OutputFile::TestHooks h;
            h.fuse = true;
            h.fuseHidesHeldFiles = true;
            h.fuseHearsClosesLate = true;
            // Once something was hidden, no unlink works where what was hidden stays.
            h.failCall = [&] (const char* call)
            {
                hid = hid || ! fuseHiddenBelow (work).isEmpty();
                return hiddenStays && hid && std::strcmp (call, "unlinkat") == 0 ? EIO : 0;
            };
            bool converted = false;
            {
                const OutputFile::ScopedTestHooks hooks (on (h));
                converted = convert (*kind, inputs);
            }
            const auto what = std::string (kind->what) + (hiddenStays ? ", hidden files stay" : "");

            // Only a file without a name is never removed on the way.
            EXPECT_EQ (hid, ! unnamed()) << what;
            EXPECT_EQ (converted, ! (hiddenStays && hid)) << what;

            if (converted)
            {
                EXPECT_EQ (fuseHiddenBelow (work), juce::StringArray()) << what;
                EXPECT_EQ (entries (work).size(), 4) << what;
                EXPECT_EQ (hiddenEntries (work), juce::StringArray()) << what;

                for (auto* name : { "Lead.vzsp", "2Lead.vzsp" })
                {
                    if (kind == &pedal)
                    {
                        EXPECT_EQ (read (work.getChildFile (name)), pedalNative) << what << " " << name;
                    }
                }

                for (auto* name : { "B", "2B" })
                {
                    if (kind == &bank)
                    {
                        EXPECT_EQ (entries (work.getChildFile (name)).size(), 24) << what << " " << name;
                    }
                }
            }
        }
    }
}

namespace
{
    // Another program in the same folder of a FUSE mount: whenever a regular
    // file goes from under `folder` (a probe file, a temporary name, ...), it
    // makes a file of that size and removes it while it holds it open, so
    // that the library hides it under a name that tells the number of the
    // file that went (a library numbers its nodes itself, and its numbers
    // meet inode numbers). It holds each of them open until it ends.
    class HidingNeighbour
    {
    public:
        explicit HidingNeighbour (const juce::File& f) : folder (f) {}

        ~HidingNeighbour()
        {
            for (const int fd : held)
                ::close (fd);
        }

        void look()
        {
            std::map<std::string, struct stat> now;

            for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            {
                struct stat status {};
                if (! f.getFileName().startsWith (".fuse_hidden")
                      && ::lstat (f.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode))
                    now.emplace (f.getFullPathName().toStdString(), status);
            }

            for (auto& [path, gone] : seen)
                if (now.count (path) == 0)
                    hideOneLike (juce::File (path).getParentDirectory(), gone);

            seen = std::move (now);
        }

        // Where it hid its files, and what each holds.
        std::map<std::string, std::string> hidden;

    private:
        void hideOneLike (const juce::File& dir, const struct stat& gone)
        {
            const auto own = dir.getChildFile (".neighbour").getFullPathName().toStdString();
            const int fd = ::open (own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE (fd, 0);
            held.push_back (fd);
            const std::string content (static_cast<size_t> (gone.st_size), 'n');
            ASSERT_EQ (::write (fd, content.data(), content.size()), static_cast<ssize_t> (content.size()));

            char name[48];
            std::snprintf (name, sizeof (name), ".fuse_hidden%08x%08x", static_cast<unsigned> (gone.st_ino),
                           0x80000000u + static_cast<unsigned> (held.size()));
            const auto at = dir.getChildFile (name).getFullPathName().toStdString();
            ASSERT_EQ (::rename (own.c_str(), at.c_str()), 0);
            hidden.emplace (at, content);
        }

        juce::File folder;
        std::map<std::string, struct stat> seen;
        std::vector<int> held;
    };
}

// Another program in the folder holds removed files of the sizes of the
// writer's own, hidden by the FUSE library under names that tell the numbers
// of the writer's files. None of them is ever removed, renamed or taken for
// the writer's, and none fails a conversion: each conversion succeeds with
// exactly its outputs, whole, beside the other program's hidden files, also
// where the writer's own files are hidden too (a close the library hears of
// late) and must go.
TEST_P (OutputFilesOnEveryPath, AnotherProgramsHiddenFilesAreNeverTakenForTheWritersOwn)
{
    for (const bool closesHeardLate : { false, true })
    {
        for (auto* kind : { &pedal, &legacyPreset, &bank })
        {
            const auto work = folder.getChildFile (juce::String (kind->what) + (closesHeardLate ? " late" : ""));
            const auto inputs = twoInputsIn (work, *kind);
            HidingNeighbour neighbour (work);
            neighbour.look();
            OutputFile::TestHooks h;
            h.fuse = true;
            h.fuseHidesHeldFiles = true;
            h.fuseHearsClosesLate = closesHeardLate;
            h.failCall = [&neighbour] (const char*) { neighbour.look(); return 0; };
            bool converted = false;
            {
                const OutputFile::ScopedTestHooks hooks (on (h));
                converted = convert (*kind, inputs);
            }
            const auto what = std::string (kind->what) + (closesHeardLate ? ", closes heard late" : "");

            EXPECT_TRUE (converted) << what;
            EXPECT_TRUE (unnamed() || ! neighbour.hidden.empty()) << what;

            juce::StringArray others;
            for (auto& [path, content] : neighbour.hidden)
            {
                EXPECT_EQ (read (juce::File (path)), content) << what << ": " << path;
                others.add (juce::File (path).getRelativePathFrom (work));
            }
            others.sort (false);
            auto hiddenNow = fuseHiddenBelow (work);
            hiddenNow.sort (false);
            EXPECT_EQ (hiddenNow, others) << what;

            for (auto* name : { "Lead.vzsp", "2Lead.vzsp" })
            {
                if (kind == &pedal)
                {
                    EXPECT_EQ (read (work.getChildFile (name)), pedalNative) << what << " " << name;
                }
            }

            // The inputs and outputs (a bank's folder and its 24 presets), and nothing else.
            juce::StringArray own;
            for (auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                if (! f.getFileName().startsWith (".fuse_hidden"))
                    own.add (f.getRelativePathFrom (work));
            EXPECT_EQ (own.size(), kind == &bank ? 4 + 48 : 4) << what << ": " << own.joinIntoString (", ");
        }
    }
}

// A file system that stores a name otherwise than asked: exfat-fuse cuts a
// name at an overlong NUL, so "A\xc0\x80B.repatch" is stored as "A", and
// every numbered name of its output is looked up as that "A", taken. Each
// kind of output then ends within moments (many such names in a row), fails
// alone and leaves nothing; where every name is refused as taken with
// nothing under it, too. A file system
// that shows each name as taken by an entry of its own still ends the
// numbering, past the highest number.
namespace
{
    // Every entry below `dir` by the bytes of its name, with a file's bytes
    // (the framework's listing misreads names that are not UTF-8).
    std::string bytesTreeOf (const std::filesystem::path& dir)
    {
        std::vector<std::string> lines;

        for (auto& e : std::filesystem::recursive_directory_iterator (dir))
        {
            const auto name = e.path().lexically_relative (dir).native();
            std::ifstream in (e.path(), std::ios::binary);
            lines.push_back (e.is_directory() ? name + "/"
                                              : name + ": " + std::string (std::istreambuf_iterator<char> (in), {}));
        }

        std::sort (lines.begin(), lines.end());
        std::string text;
        for (auto& line : lines)
            text += line + "\n";
        return text;
    }
}

TEST_P (OutputFilesOnEveryPath, ANameNotStoredAsAskedEndsTheNumberingAndFailsAlone)
{
    const auto overlongNul = std::string ("\xc0\x80");
    const std::function<std::string (const std::string&)> cut = [overlongNul] (const std::string& name)
    {
        return name.substr (0, name.find (overlongNul));
    };
    const std::function<int (const std::string&)> takenWithNothingThere = [overlongNul] (const std::string& name)
    {
        return name.find (overlongNul) != std::string::npos ? EEXIST : 0;
    };

    for (const bool cutShort : { true, false })
    {
        for (auto* kind : { &pedal, &legacyPreset, &bank })
        {
            // Names taken with nothing there are stood in for where files are named.
            if (kind == &bank && ! cutShort)
                continue;

            const auto work = folder.getChildFile (juce::String (kind->what) + (cutShort ? " cut" : " taken"));
            ASSERT_TRUE (work.createDirectory());
            const auto extension = juce::File (kind->name).getFileExtension().toStdString();
            const auto name = "A" + overlongNul + "B" + extension;

            // The input under its whole name, and what the file system shows of it.
            for (auto* stored : { name.c_str(), "A" })
            {
                const auto path = work.getFullPathName().toStdString() + "/" + stored;
                const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                ASSERT_GE (fd, 0);
                ASSERT_EQ (::write (fd, kind->bytes.pointer(), kind->bytes.size()), static_cast<ssize_t> (kind->bytes.size()));
                ::close (fd);
            }
            const std::filesystem::path workPath (work.getFullPathName().toStdString());
            const auto before = bytesTreeOf (workPath);

            OutputFile::TestHooks h;
            if (cutShort)
                h.storesNameAs = cut;
            else
                h.refuses = takenWithNothingThere;
            bool converted = true;
            {
                const OutputFile::ScopedTestHooks hooks (on (h));
                converted = convert (*kind, { FileNames::childOf (work, FileNames::fromBytes (name)) });
            }
            const auto what = std::string (kind->what) + (cutShort ? ", names cut short" : ", taken with nothing there");
            EXPECT_FALSE (converted) << what;
            EXPECT_EQ (bytesTreeOf (workPath), before) << what;

            // Gone before the framework lists the folder: it misreads such names.
            std::filesystem::remove_all (workPath);
        }
    }

    OutputFile::Candidates numbered { "A", ".vzsp", true };
    juce::String last;
    for (auto next = numbered.next(); next.isNotEmpty(); next = numbered.next())
        last = next;
    EXPECT_EQ (last, "A(" + juce::String (OutputFile::highestNumber) + ").vzsp");
}

namespace
{
    // Another program working under an output's names between the writer's
    // system calls (at about every other one, by a sequence drawn from
    // `seed`): it makes a file of its own
    // under the first name and removes it again (a sync client's download, an
    // editor's save), or renames that file back and forth between the first
    // two names. Each time it acts it checks that its file is where it left
    // it, as it left it, and notes in `touched` where it was not.
    class MomentaryTaker
    {
    public:
        MomentaryTaker (const juce::File& firstName, const juce::File& secondName, bool renamesIt, unsigned seed)
            : first (firstName.getFullPathName().toStdString()), second (secondName.getFullPathName().toStdString()),
              renames (renamesIt), moments (seed) {}

        void act()
        {
            ++calls;

            if (moments() % 2 != 0)
                return;

            check();

            if (at.empty())
                make();
            else if (! renames)
                ::unlink (std::exchange (at, {}).c_str());
            else if (const auto& to = at == first ? second : first;
                       ::renameat2 (AT_FDCWD, at.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
                at = to;
        }

        // Checks it a last time and removes it.
        void end()
        {
            check();

            if (! at.empty())
                ::unlink (at.c_str());
        }

        std::string touched;

    private:
        void make()
        {
            const int fd = ::open (first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            // An output there now: it keeps its file elsewhere, as such a program does.
            if (fd < 0)
                return;

            const bool written = ::write (fd, content, sizeof (content)) == static_cast<ssize_t> (sizeof (content));
            ::close (fd);

            if (written && ::lstat (first.c_str(), &own) == 0)
                at = first;
        }

        void check()
        {
            if (at.empty())
                return;

            struct stat now {};
            char held[sizeof (content) + 1] {};
            const int fd = ::open (at.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            const auto got = fd >= 0 ? ::read (fd, held, sizeof (held)) : -1;

            if (fd >= 0)
                ::close (fd);

            if (::lstat (at.c_str(), &now) != 0 || now.st_ino != own.st_ino
                  || got != static_cast<ssize_t> (sizeof (content)) || std::memcmp (held, content, sizeof (content)) != 0)
                touched += at + " at call " + std::to_string (calls) + "; ";
        }

        static constexpr char content[] = { 't', 'h', 'e', 'i', 'r', 's' };
        const std::string first, second;
        const bool renames;
        std::minstd_rand moments;
        int calls = 0;
        std::string at;   // where its file is; empty while it has none
        struct stat own {};
    };
}

// Another program's file under an output's name for a moment, there when
// the writer tries that name and gone (or moved to the next number) when it
// looks: a taken name, and the numbering goes on. Every conversion succeeds
// under one of the first three names, whole, and the other program's file
// is never touched.
TEST_P (OutputFilesOnEveryPath, AnotherProgramsFileUnderAnOutputsNameForAMomentNeverFailsAFile)
{
    const std::pair<const Input*, std::vector<const char*>> kinds[] = {
        { &pedal, { "Lead.vzsp", "Lead(1).vzsp", "Lead(2).vzsp" } },
        { &legacyPreset, { "P.repatch", "P(1).repatch", "P(2).repatch" } },
        { &bank, { "B", "B(1)", "B(2)" } },
    };

    for (auto& [kind, names] : kinds)
    {
        // The output as it is without the other program.
        const auto clean = folder.getChildFile (juce::String ("clean ") + kind->what);
        ASSERT_TRUE (convert (*kind, { writeBytes (clean.getFileName() + "/" + kind->name, kind->bytes.pointer(), kind->bytes.size()) }));
        const auto expected = clean.getChildFile (names[0]);
        const auto whole = expected.isDirectory() ? treeOf (expected) : read (expected);

        for (const bool renames : { false, true })
        {
            for (const unsigned seed : { 1u, 2u, 3u, 4u })
            {
                const auto what = std::string (kind->what) + (renames ? ", renamed" : ", made and removed")
                                    + ", moments " + std::to_string (seed);
                const auto work = folder.getChildFile (what);
                const auto input = writeBytes (work.getFileName() + "/" + kind->name, kind->bytes.pointer(), kind->bytes.size());
                MomentaryTaker other (work.getChildFile (names[0]), work.getChildFile (names[1]), renames, seed);
                OutputFile::TestHooks h;
                h.failCall = [&other] (const char*) { other.act(); return 0; };
                bool converted = false;
                {
                    const OutputFile::ScopedTestHooks hooks (on (h));
                    converted = convert (*kind, { input });
                }
                other.end();

                EXPECT_TRUE (converted) << what;
                EXPECT_EQ (other.touched, "") << what;
                auto left = entries (work);
                left.removeString (kind->name);
                ASSERT_EQ (left.size(), 1) << what << ": " << left.joinIntoString (", ");
                EXPECT_TRUE (std::any_of (names.begin(), names.end(), [&] (const char* n) { return left[0] == n; }))
                    << what << ": " << left[0];
                const auto output = work.getChildFile (left[0]);
                EXPECT_EQ (output.isDirectory() ? treeOf (output) : read (output), whole) << what;
            }
        }
    }
}

namespace
{
    // Another program that renames a file of its own onto an output's name
    // the moment the writer has claimed it, as a program moving its file
    // between two names does: right after the claim is made, right after
    // the writer's first look at it, or at the rename over the claim, which
    // then fails (EIO). It acts at the writer's system calls, once. Where
    // the claim is a folder (a bank's), its own is a folder holding a file.
    class ClaimTaker
    {
    public:
        enum class Moment { afterClaim, afterFirstLook, atFailedRename };

        ClaimTaker (const juce::File& ownFile, const juce::File& outputName, Moment m, bool folderClaim)
            : own (ownFile.getFullPathName().toStdString()), name (outputName.getFullPathName().toStdString()), moment (m),
              folder (folderClaim)
        {
            const auto file = folder ? own + "/theirs" : own;
            EXPECT_TRUE (! folder || ::mkdir (own.c_str(), 0755) == 0);
            const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            EXPECT_TRUE (fd >= 0 && ::write (fd, content, sizeof (content)) == static_cast<ssize_t> (sizeof (content)));
            ::close (fd);
        }

        // At each system call of the writer's: the errno it fails with.
        int at (const char* call)
        {
            if (acted)
                return 0;

            const bool claimed = isClaim();

            switch (moment)
            {
                case Moment::afterClaim:
                    if (claimed)
                        take();
                    return 0;

                case Moment::afterFirstLook:
                    if (looked && claimed)
                        take();
                    looked = claimed && std::strcmp (call, "fstatat") == 0;
                    return 0;

                case Moment::atFailedRename:
                    if (! claimed || std::strcmp (call, "renameat") != 0)
                        return 0;
                    take();
                    return EIO;
            }

            return 0;
        }

        bool acted = false;
        static constexpr char content[] = { 't', 'h', 'e', 'i', 'r', 's' };

    private:
        // An empty file (or folder) under the output's name: the writer's claim.
        bool isClaim() const
        {
            struct stat there {};

            if (::lstat (name.c_str(), &there) != 0)
                return false;

            if (! folder)
                return S_ISREG (there.st_mode) && there.st_size == 0;

            return S_ISDIR (there.st_mode) && juce::File (name).getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0;
        }

        void take()
        {
            acted = ::rename (own.c_str(), name.c_str()) == 0;
        }

        const std::string own, name;
        const Moment moment;
        const bool folder;
        bool looked = false;
    };
}

// A claim is an empty file of the writer's own: another program's file
// renamed onto the claimed name, right after the claim or the writer's first
// look at it, or as the rename over it fails, is never taken for it,
// replaced or removed; the output takes the next number, whole, with nothing
// beside it. Also where every file under a name shows that name's inode
// number (as rclone shows them), so that no identity tells the two apart.
// On both paths that claim: renamed over the claim at once, or closed first.
// A bank's folder, made by mkdir, is claimed so too: another program's folder
// renamed onto it right after it is made stays, holding its file.
TEST_F (OutputFiles, AFileRenamedOntoAClaimKeepsItsBytesAndTheOutputTakesTheNextNumber)
{
    using Moment = ClaimTaker::Moment;
    struct Kind { const Input* input; const char* taken; const char* next; std::vector<Moment> moments; };
    const std::vector<Moment> all { Moment::afterClaim, Moment::afterFirstLook, Moment::atFailedRename };
    const Kind kinds[] = { { &pedal, "Lead.vzsp", "Lead(1).vzsp", all },
                           { &legacyPreset, "P.repatch", "P(1).repatch", all },
                           { &bank, "B/P0.vjp", "B/P0(1).vjp", all },
                           { &bank, "B/", "B(1)/", { Moment::afterClaim } } };

    for (auto& kind : kinds)
    {
        // The outputs as they are without the other program.
        const bool folderClaim = juce::String (kind.taken).endsWith ("/");
        const auto kindName = std::string (kind.input->what) + (folderClaim ? " folder" : "");
        const auto clean = folder.getChildFile ("clean " + kindName);
        ASSERT_TRUE (convert (*kind.input, { writeBytes (clean.getFileName() + "/" + kind.input->name,
                                                         kind.input->bytes.pointer(), kind.input->bytes.size()) }));
        const auto theirs = juce::String (": 6 bytes, digest ") + std::to_string (std::hash<std::string>() ("theirs"));
        const auto expected = juce::String (treeOf (clean)).replace (kind.taken, kind.next) + "\n"
                                + (folderClaim ? juce::String (kind.taken) + "\n" + kind.taken + "theirs" : juce::String (kind.taken))
                                + theirs;
        juce::StringArray lines;
        lines.addLines (expected);
        lines.sort (false);

        for (const auto moment : kind.moments)
        for (const bool closedFirst : { false, true })
        {
            for (const bool identitiesFromNames : { false, true })
            {
                const auto what = kindName + ", moment " + std::to_string (static_cast<int> (moment))
                                    + (closedFirst ? ", closed first" : "") + (identitiesFromNames ? ", identities from names" : "");
                const auto work = folder.getChildFile (what);
                const auto input = writeBytes (work.getFileName() + "/" + kind.input->name, kind.input->bytes.pointer(),
                                               kind.input->bytes.size());
                ClaimTaker other (folder.getChildFile ("theirs " + what), work.getChildFile (juce::String (kind.taken).trimCharactersAtEnd ("/")),
                                  moment, folderClaim);
                OutputFile::TestHooks h;
                h.unnamedRefused = true;
                h.noReplaceRenameRefused = true;
                h.linksRefused = EPERM;
                h.writtenUnreadableWhileOpen = closedFirst;
                h.failCall = [&other] (const char* call) { return other.at (call); };
                h.identitiesFromNames = identitiesFromNames;
                bool converted = false;
                {
                    const OutputFile::ScopedTestHooks hooks (h);
                    converted = convert (*kind.input, { input });
                }

                EXPECT_TRUE (other.acted) << what;
                EXPECT_TRUE (converted) << what;
                EXPECT_EQ (treeOf (work), lines.joinIntoString ("\n").toStdString()) << what;
            }
        }
    }
}

// Where every file under a name shows that name's inode number (as rclone
// shows them), the writer's own files go by what they hold: a failure at
// the last preset of a bank, once its folder's way is known, whether its
// write, its claim's rename or the check of its name fails, still leaves
// nothing of the bank (its temporary file known by the bytes written into
// it, its claim by being empty, its name by the output's bytes).
TEST_F (OutputFiles, WhereIdentitiesComeFromNamesAFailureStillLeavesNothing)
{
    const auto input = make (bank);
    using Step = OutputFile::TestHooks::Step;
    enum class Failing { write, renameOverClaim, check };

    for (const auto failing : { Failing::write, Failing::renameOverClaim, Failing::check })
    {
        for (const bool closedFirst : { false, true })
        {
            int writes = 0, renames = 0, checks = 0;
            OutputFile::TestHooks h;
            h.unnamedRefused = true;
            h.noReplaceRenameRefused = true;
            h.linksRefused = EPERM;
            h.writtenUnreadableWhileOpen = closedFirst;
            h.identitiesFromNames = true;
            h.beforeWrite = [&] { return failing == Failing::write && ++writes == 24 ? ENOSPC : 0; };
            h.beforeStep = [&] (Step step)
            {
                return failing == Failing::renameOverClaim && step == Step::renameOverClaim && ++renames == 24 ? EIO : 0;
            };
            h.beforeCheck = [&] (const juce::File&) { return failing == Failing::check && ++checks == 24 ? EIO : 0; };
            const OutputFile::ScopedTestHooks hooks (h);

            const auto what = std::to_string (static_cast<int> (failing)) + (closedFirst ? ", closed first" : "");
            EXPECT_FALSE (convert (bank, { input })) << what;
            EXPECT_EQ (writes + renames + checks, 24) << what;
            EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << what;
        }
    }
}

// Two, three and four converters at once in one folder, each converting the
// same three presets the way of one path: each keeps its outputs, whole,
// under names of their own, and nothing else is left.
TEST_P (OutputFilesOnEveryPath, TwoToFourConvertersAtOnceInOneFolderEachKeepTheirOwnOutputs)
{
    for (int converters = 2; converters <= 4; ++converters)
    {
        const auto work = folder.getChildFile (juce::String (converters) + " at once");
        const char* const names[] = { "Lead", "Rhythm", "Clean" };
        juce::Array<juce::File> inputs;

        for (auto* name : names)
            inputs.add (writeBytes (work.getFileName() + "/" + name + ".repatch", pedalRepatch, std::strlen (pedalRepatch)));

        std::atomic<int> ready { 0 }, converted { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < converters; ++i)
            threads.emplace_back ([&]
            {
                const OutputFile::ScopedTestHooks hooks (on ({}));
                TarvolinJolvaPresetConverter ownJolva;
                TarvolinStalvornePresetConverter ownStalvorne;
                ConverterObjects objects { ownJolva, ownStalvorne };

                for (++ready; ready < converters;)
                    std::this_thread::yield();

                converted += BatchConversion::convertFiles (pedal.product, pedal.mode, inputs, objects) ? 1 : 0;
            });

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (converted, converters);
        juce::StringArray expected;

        for (auto* name : names)
        {
            expected.add (juce::String (name) + ".repatch");

            for (int n = 0; n < converters; ++n)
                expected.add (OutputFile::candidateName (name, ".vzsp", n));
        }

        expected.sort (false);
        ASSERT_EQ (entries (work), expected) << converters;

        for (auto& name : expected)
            EXPECT_TRUE (name.endsWith (".repatch") || read (work.getChildFile (name)) == pedalNative)
                << converters << ": " << name;
    }
}

// A create reported failed though it was made: sshfs makes the file, then
// looks at it, and reports a failed look as a failed create (EPERM). Each
// exclusive create of a clean conversion is so reported failed in turn. A
// success is whole, with nothing beside it: under a name of the writer's own
// (a temporary file, a probe file) what was made goes again. Where it cannot
// be told whose a name is (a claim on an output's name, a bank's folder),
// that output fails; all it can leave is that empty file or folder.
TEST_P (OutputFilesOnEveryPath, ACreateReportedFailedThoughMadeNeverLeavesAFileBesideASuccess)
{
    const auto leftAfterFailure = [this]
    {
        juce::StringArray left;
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            const bool input = f.getParentDirectory() == folder
                                 && juce::StringArray ({ pedal.name, legacyPreset.name, bank.name }).contains (f.getFileName());
            const bool emptyUnderAnOutputsName = ! f.getFileName().startsWith (".") && (f.isDirectory() || f.getSize() == 0);
            if (! input && ! emptyUnderAnOutputsName)
                left.add (f.getRelativePathFrom (folder));
        }
        return left;
    };

    eachCallInTurn ([] (OutputFile::TestHooks& h, CallInTurn& turn)
    {
        h.replyLost = [&turn] (const char* call) { return std::strcmp (call, "linkat") != 0 && turn.fails (call) ? EPERM : 0; };
    },
    [&] (const Turn& turn)
    {
        if (turn.converted)
        {
            EXPECT_EQ (treeOf (folder), turn.whole) << turn.what;
        }
        else
        {
            EXPECT_EQ (leftAfterFailure(), juce::StringArray()) << turn.what;
        }
    });
}

// Two converters at once in one folder where a plain rename never replaces
// (an SFTP server without posix-rename): another's rename lands on an output
// only where that output is held open (its FUSE library hides the file
// instead of letting the server refuse). Each output holds no descriptor
// once it is being named, so another converter's rename onto any name
// given in the batch, right before its check or after, is refused.
TEST_F (OutputFiles, WhereARenameNeverReplacesAnotherConvertersRenameLandsOnNoOutput)
{
    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch) };
    const auto bankFile = make (bank);
    std::vector<juce::File> given;
    std::vector<int> results;

    // The other converter's file, with the same bytes, renamed onto each name given so far.
    const auto otherRenamesOnto = [&] (const juce::File& named)
    {
        if (std::find (given.begin(), given.end(), named) == given.end())
            given.push_back (named);

        for (auto& name : given)
        {
            const auto dir = name.getParentDirectory();
            const auto theirs = dir.getChildFile (".other");
            ASSERT_TRUE (theirs.replaceWithText (read (name), false, false, nullptr));
            const auto folderFd = ::open (dir.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            results.push_back (OutputFile::renamePlain (folderFd, ".other", name.getFileName().toStdString()));
            ::close (folderFd);
            theirs.deleteFile();
        }
    };

    auto h = renamingOntoFreeNames();
    h.beforeCheck = [&] (const juce::File& named) { otherRenamesOnto (named); return 0; };
    h.afterMove = otherRenamesOnto;
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_TRUE (convert (pedal, inputs));
    EXPECT_TRUE (convert (bank, { bankFile }));

    EXPECT_EQ (given.size(), 26u);
    EXPECT_EQ (std::count (results.begin(), results.end(), EPERM), static_cast<long> (results.size()));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "B", "B.repatch", "B.vjb", "B.vzsp" }));
    EXPECT_EQ (read (folder.getChildFile ("A.vzsp")), pedalNative);
    EXPECT_EQ (entries (folder.getChildFile ("B")).size(), 24);
}

// Should another converter's rename land on an output all the same (its FUSE
// library still counting the output open, the news of its close not yet
// handled) between the output's naming and its check: where renamed files
// keep their identity, the output is known by it, not by its bytes, which
// the other's file shares. The output fails; the other's file stays.
// The probe tells whether renamed files keep their identity by one look
// after its own rename: where that look fails, it concludes nothing, and
// that output fails before taking a name.
TEST_F (OutputFiles, WhereRenamedFilesKeepTheirIdentityAnOutputIsNeverKnownByBytesAlone)
{
    for (const bool lookFails : { false, true })
    {
        const auto work = folder.getChildFile (lookFails ? "look fails" : "look works");
        const auto input = write (work.getFileName() + "/A.repatch", pedalRepatch);
        bool renamed = false, failed = false;
        auto h = renamingOntoFreeNames();
        h.beforeCheck = [&] (const juce::File& named)
        {
            const auto theirs = work.getChildFile (".other");
            EXPECT_TRUE (theirs.replaceWithText (read (named), false, false, nullptr));
            EXPECT_EQ (std::rename (theirs.getFullPathName().toRawUTF8(), named.getFullPathName().toRawUTF8()), 0);
            return 0;
        };
        // The first look after the probe's rename onto a free name.
        h.failCall = [&] (const char* call)
        {
            renamed = renamed || std::strcmp (call, "renameat") == 0;
            const bool fail = lookFails && renamed && ! failed && std::strcmp (call, "fstatat") == 0;
            failed = failed || fail;
            return fail ? EIO : 0;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_FALSE (convert (pedal, { input })) << lookFails;
        EXPECT_EQ (entries (work), lookFails ? juce::StringArray ({ "A.repatch" })
                                             : juce::StringArray ({ "A.repatch", "A.vzsp" })) << lookFails;
        EXPECT_EQ (failed, lookFails);

        if (! lookFails)
        {
            EXPECT_EQ (read (work.getChildFile ("A.vzsp")), pedalNative);
        }
    }
}

// Where another converter's rename lands on an output after its check (its
// FUSE library hiding the output, the news of its close not yet handled),
// the batch sees at its end that the name no longer shows the output, and
// fails; the other's file stays.
TEST_F (OutputFiles, AnOutputReplacedAfterItsCheckFailsTheBatchAtItsEnd)
{
    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch) };
    ino_t theirs = 0;
    auto h = renamingOntoFreeNames();
    h.afterMove = [&] (const juce::File& named)
    {
        if (named.getFileName() != "A.vzsp")
            return;

        const auto other = folder.getChildFile (".other");
        ASSERT_TRUE (other.replaceWithText (read (named), false, false, nullptr));
        struct stat status {};
        ASSERT_EQ (::stat (other.getFullPathName().toRawUTF8(), &status), 0);
        theirs = status.st_ino;
        const auto hidden = folder.getChildFile (".fuse_hidden0000000100000001");
        ASSERT_EQ (std::rename (named.getFullPathName().toRawUTF8(), hidden.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (std::rename (other.getFullPathName().toRawUTF8(), named.getFullPathName().toRawUTF8()), 0);
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_FALSE (convert (pedal, inputs));
    EXPECT_EQ (entries(), juce::StringArray ({ ".fuse_hidden0000000100000001", "A.repatch", "A.vzsp", "B.repatch" }));
    struct stat status {};
    ASSERT_EQ (::stat (folder.getChildFile ("A.vzsp").getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_ino, theirs);
}

// A name whose check failed goes again only while it shows the output: where
// another converter's rename lands on it meanwhile (its FUSE library hiding
// the output, held open to be known while it goes), the other's file stays.
TEST_F (OutputFiles, AFailedOutputsRemovalSparesAnotherConvertersRenameOntoItsName)
{
    const auto input = write ("A.repatch", pedalRepatch);
    bool checkFailed = false;
    ino_t theirs = 0;
    auto h = renamingOntoFreeNames();
    h.beforeCheck = [&] (const juce::File&) { checkFailed = true; return EIO; };
    // The other's rename, as the output is held to be known while it goes.
    h.failCall = [&] (const char* call)
    {
        if (! checkFailed || std::strcmp (call, "fstat") != 0)
            return 0;

        checkFailed = false;
        const auto other = folder.getChildFile (".other");
        EXPECT_TRUE (other.replaceWithText (pedalNative, false, false, nullptr));
        struct stat status {};
        EXPECT_EQ (::stat (other.getFullPathName().toRawUTF8(), &status), 0);
        theirs = status.st_ino;
        const auto folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ (OutputFile::renamePlain (folderFd, ".other", "A.vzsp"), 0);
        ::close (folderFd);
        return 0;
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_FALSE (convert (pedal, { input }));
    ASSERT_NE (theirs, ino_t {});
    struct stat status {};
    ASSERT_EQ (::stat (folder.getChildFile ("A.vzsp").getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_ino, theirs);
    juce::StringArray seen;
    for (auto& name : entries())
        if (! name.startsWith (".fuse_hidden"))
            seen.add (name);
    EXPECT_EQ (seen, juce::StringArray ({ "A.repatch", "A.vzsp" }));
}

// A folder made for an output that then cannot be looked at goes again at
// once: it could not be found again to be taken away should the output fail.
TEST_F (OutputFiles, AFolderMadeForAnOutputThatCannotBeLookedAtGoesAgain)
{
    for (const int which : { 1, 2 })
    {
        int made = 0;
        bool failed = false;
        OutputFile::TestHooks h;
        h.failCall = [&] (const char* call)
        {
            made += std::strcmp (call, "mkdirat") == 0 ? 1 : 0;
            const bool fail = made == which && ! failed && std::strcmp (call, "fstat") == 0;
            failed = failed || fail;
            return fail ? EIO : 0;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        juce::XmlElement root ("velkorPatch");
        EXPECT_FALSE (PresetDocument::writeNumbered (root, folder.getChildFile ("made/deeper"), "out", ".vzsp", nullptr)) << which;
        EXPECT_TRUE (failed) << which;
        EXPECT_EQ (entries(), juce::StringArray()) << which;
    }
}

// A link reported failed though it was made (its reply lost; an NFS
// retransmission answered EEXIST) is known by what its name shows: the
// probe's goes again, and an output's is its name, under no other.
TEST_F (OutputFiles, ALinkMadeThoughReportedFailedIsKnownByWhatItsNameShows)
{
    for (const int error : { EEXIST, EIO })
    {
        const auto work = folder.getChildFile (juce::String (error));
        const auto input = write (work.getFileName() + "/A.repatch", pedalRepatch);
        int lost = 0;
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = true;
        h.replyLost = [&] (const char* call)
        {
            if (std::strcmp (call, "linkat") != 0)
                return 0;

            ++lost;
            return error;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_TRUE (convert (pedal, { input })) << error;
        EXPECT_EQ (entries (work), juce::StringArray ({ "A.repatch", "A.vzsp" })) << error;
        EXPECT_EQ (read (work.getChildFile ("A.vzsp")), pedalNative) << error;
        EXPECT_EQ (lost, 2) << "the probe's link and the output's";
    }
}

// A link reported failed though made, with the looks at its new name right
// after it failing too (sshfs reports a link whose new name the server then
// fails to look at as EPERM, and shows a link under an inode number of its
// own). What the link may have made is looked for before anything else: the
// probe's goes again, and the probe goes on; an output's that cannot be told
// fails that output, and goes. Nothing is left beside a success, and an
// output never has a second name.
TEST_F (OutputFiles, ALinkReportedFailedLeavesNothingBesideASuccess)
{
    const struct
    {
        const char* what;
        int link;                  // the probe's (1) or the output's (2)
        int error;
        int looksFailing;          // at the new name, right after the link
        bool otherIdentity;
        bool converts;
    } cases[] = {
        { "the probe's, shown under a number of its own", 1, EPERM, 0, true, true },
        { "the probe's, not seen", 1, EPERM, OutputFile::removalAttempts, true, true },
        { "the probe's, taken and not seen", 1, EEXIST, OutputFile::removalAttempts, false, true },
        { "the output's, seen", 2, EPERM, 0, false, true },
        { "the output's, not seen", 2, EPERM, OutputFile::removalAttempts, false, false },
        { "the output's, taken and not seen", 2, EEXIST, OutputFile::removalAttempts, false, false },
    };

    for (auto& c : cases)
    {
        const auto work = folder.getChildFile (c.what);
        const auto input = write (work.getFileName() + "/A.repatch", pedalRepatch);
        int links = 0, looks = 0;
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = true;
        h.linksShowOtherIdentity = c.otherIdentity;
        h.replyLost = [&] (const char* call)
        {
            if (std::strcmp (call, "linkat") != 0 || ++links != c.link)
                return 0;

            looks = c.looksFailing;
            return c.error;
        };
        h.failCall = [&] (const char* call)
        {
            return std::strcmp (call, "fstatat") == 0 && looks > 0 && looks-- > 0 ? EIO : 0;
        };
        bool converted = false;
        {
            const OutputFile::ScopedTestHooks hooks (h);
            converted = convert (pedal, { input });
        }

        EXPECT_EQ (converted, c.converts) << c.what;
        EXPECT_EQ (entries (work), c.converts ? juce::StringArray ({ "A.repatch", "A.vzsp" })
                                              : juce::StringArray ({ "A.repatch" })) << c.what;
        EXPECT_EQ (hiddenEntries (work), juce::StringArray()) << c.what;

        if (c.converts)
        {
            EXPECT_EQ (read (work.getChildFile ("A.vzsp")), pedalNative) << c.what;
        }
    }
}

// The close of the file a batch flushed its file system through may tell
// of a failed write: the batch fails, and removes its outputs.
TEST_F (OutputFiles, AFailedCloseAfterTheBatchsFlushFailsTheBatch)
{
    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch) };
    bool flushed = false, failed = false;
    OutputFile::TestHooks h;
    h.failCall = [&] (const char* call)
    {
        flushed = flushed || std::strcmp (call, "syncfs") == 0;
        const bool fail = flushed && ! failed && std::strcmp (call, "close") == 0;
        failed = failed || fail;
        return fail ? EIO : 0;
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_FALSE (convert (pedal, inputs));
    EXPECT_TRUE (failed);
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "B.repatch" }));
}

// On FUSE no output stays open once named: a flush of its file system
// through it never reaches the driver, and a FUSE library hides a file held
// open rather than removing it (so a failed bank's folder could not go) or
// refusing another's rename onto its name.
TEST_P (OutputFilesOnEveryPath, OnFuseNoOutputIsHeldOpenOnceNamed)
{
    const auto bankFile = make (bank);
    std::vector<std::pair<dev_t, ino_t>> earlier;
    int held = 0;
    auto h = on ({});
    h.fuse = true;
    h.afterMove = [&] (const juce::File& named)
    {
        for (auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false, "*",
                                                                      juce::File::FollowSymlinks::no))
        {
            struct stat open {};

            if (::stat (fd.getFullPathName().toRawUTF8(), &open) == 0)
                held += std::count (earlier.begin(), earlier.end(), std::make_pair (open.st_dev, open.st_ino)) > 0 ? 1 : 0;
        }

        struct stat status {};
        ASSERT_EQ (::stat (named.getFullPathName().toRawUTF8(), &status), 0);
        earlier.emplace_back (status.st_dev, status.st_ino);
    };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_TRUE (convert (pedal, { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch) }));
    EXPECT_TRUE (convert (bank, { bankFile }));
    EXPECT_EQ (held, 0);
}

// An output gets the rights a saved file gets: read and write for all, less
// what the umask removes (a group-shared folder's umask 002 keeps group
// write). A bank's presets and its folder too.
TEST_P (OutputFilesOnEveryPath, AnOutputTakesTheRightsTheUmaskLeaves)
{
    const OutputFile::ScopedTestHooks hooks (on ({}));
    const auto rightsOf = [] (const juce::File& f)
    {
        struct stat status {};
        return ::stat (f.getFullPathName().toRawUTF8(), &status) == 0 ? static_cast<int> (status.st_mode & 07777) : -1;
    };

    for (const mode_t mask : { mode_t { 002 }, mode_t { 077 } })
    {
        const auto work = folder.getChildFile (juce::String (static_cast<int> (mask)));
        const auto input = write (work.getFileName() + "/A.repatch", pedalRepatch);
        const auto bankFile = writeBytes (work.getFileName() + "/B.vjb", bank.bytes.pointer(), bank.bytes.size());
        const auto previous = ::umask (mask);
        const bool converted = convert (pedal, { input }) && convert (bank, { bankFile });
        ::umask (previous);

        ASSERT_TRUE (converted) << mask;
        EXPECT_EQ (rightsOf (work.getChildFile ("A.vzsp")), static_cast<int> (0666 & ~mask)) << mask;
        EXPECT_EQ (rightsOf (work.getChildFile ("B")), static_cast<int> (0777 & ~mask)) << mask;
        EXPECT_EQ (rightsOf (work.getChildFile ("B/P0.vjp")), static_cast<int> (0666 & ~mask)) << mask;
    }
}

// A user's file-size limit (ulimit -f): a write past it fails that output
// alone, with nothing of it left, and the batch goes on and reports failure.
// In a child, whose limit ends with it.
TEST_F (OutputFiles, AFileSizeLimitFailsTheOutputPastItAndTheBatchGoesOn)
{
    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), make (manyPedals),
                                           write ("C.repatch", pedalRepatch) };
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const struct rlimit limit { 8192, RLIM_INFINITY };
        ::_exit (::setrlimit (RLIMIT_FSIZE, &limit) != 0 ? 2 : convert (manyPedals, inputs) ? 1 : 0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the batch reported success; 2: no limit could be set";
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "C.repatch", "C.vzsp", "Many.repatch" }));
    EXPECT_EQ (read (folder.getChildFile ("C.vzsp")), pedalNative);
}

// A failed look at a folder's file system proves nothing about it: its
// outputs are flushed as a FUSE driver needs, each before it takes its
// name and the folder once they have them.
TEST_F (OutputFiles, AFolderWhoseFileSystemCannotBeToldIsFlushedAsOnFuse)
{
    const juce::Array<juce::File> inputs { write ("A.repatch", pedalRepatch), write ("B.repatch", pedalRepatch) };
    int flushes = 0, folderFlushes = 0;
    OutputFile::TestHooks h;
    h.failCall = [] (const char* call) { return std::strcmp (call, "fstatfs") == 0 ? EIO : 0; };
    h.beforeFlush = [&] { ++flushes; return 0; };
    h.beforeFolderFlush = [&] (int) { ++folderFlushes; return 0; };
    const OutputFile::ScopedTestHooks hooks (h);

    EXPECT_TRUE (convert (pedal, inputs));
    EXPECT_EQ (flushes, 2) << "each output; with its folder flushed too, no file is held to flush its file system";
    EXPECT_EQ (folderFlushes, 1);
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "B.repatch", "B.vzsp" }));
}

// Where a name is claimed before the rename over it, the claim is made by
// mknod: a file opened and closed is stored later by some drivers (rclone
// without its cache), over the output renamed onto it. It is opened only
// where mknod is refused as unsupported and never worked in that folder;
// once it worked there, its failure fails that output.
TEST_F (OutputFiles, AClaimIsOpenedOnlyWhereMknodIsUnsupported)
{
    struct Case
    {
        const char* what;
        int error;
        int failedMknod;   // which mknod fails: 0 every one
        bool converts;
        bool opened;       // an open follows a refused mknod
    };

    const Case cases[] =
    {
        { "mknod unsupported", ENOSYS, 0, true, true },
        { "mknod refused as unsupported once, the first", EPERM, 1, true, false },
        { "mknod refused once after it worked", EPERM, 2, false, false },
        { "a passing error of mknod", EIO, 2, false, false },
    };

    for (auto& c : cases)
    {
        const auto work = folder.getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        const auto input = write (work.getFileName() + "/A.repatch", pedalRepatch);
        int mknods = 0;
        bool refused = false, opened = false;
        OutputFile::TestHooks h;
        h.unnamedRefused = true;
        h.noReplaceRenameRefused = true;
        h.linksRefused = EPERM;
        h.failCall = [&] (const char* call)
        {
            opened = opened || (refused && std::strcmp (call, "openat") == 0);
            refused = false;

            if (std::strcmp (call, "mknodat") != 0)
                return 0;

            ++mknods;
            refused = c.failedMknod == 0 || mknods == c.failedMknod;
            return refused ? c.error : 0;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        EXPECT_EQ (convert (pedal, { input }), c.converts) << c.what;
        EXPECT_EQ (opened, c.opened) << c.what;
        EXPECT_EQ (entries (work), c.converts ? juce::StringArray ({ "A.repatch", "A.vzsp" })
                                              : juce::StringArray ({ "A.repatch" })) << c.what;
    }
}
