#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/XmlReader.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"
#include "tests/bench/HostileShapes.h"

#include <cstring>
#include <functional>
#include <sys/wait.h>

// Whatever its shape, an XML input converts, or fails, within 10 times its
// size plus 64 MB of peak memory. Each document is converted in a child
// process of its own, whose peak resident memory is its own from the fork on.

#if defined(__SANITIZE_ADDRESS__)
 #define VELKOR_UNDER_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VELKOR_UNDER_ASAN 1
 #endif
#endif

namespace
{
    std::string attributes (int count, const char* value)
    {
        std::string element = "<a";
        for (int i = 0; i < count; ++i)
            element += " a" + std::to_string (i) + "=\"" + value + "\"";
        return element + "/>";
    }

    struct ChildRun
    {
        bool converted = false;
        double peakMegabytes = 0;   // 1 MB = 1,000,000 bytes
    };

    // Converts `file` in mode 1 in a forked child. The child's peak is reset
    // to what it holds at the start, the pages it shares with this process
    // included, so the peak counts the test process as well.
    ChildRun convertInChild (const juce::File& file)
    {
        int pipeEnds[2];
        EXPECT_EQ (::pipe (pipeEnds), 0);
        const pid_t pid = ::fork();

        if (pid == 0)
        {
            ::close (pipeEnds[0]);

            if (std::FILE* clear = std::fopen ("/proc/self/clear_refs", "w"))
            {
                std::fputs ("5", clear);
                std::fclose (clear);
            }

            TarvolinJolvaPresetConverter jolva;
            TarvolinStalvornePresetConverter stalvorne;
            ConverterObjects objects { jolva, stalvorne };
            const bool converted = BatchConversion::convertFiles ("GorthaneBassAmp", 1, { file }, objects);
            const long result[] = { converted ? 1 : 0, peakResidentKilobytes() };
            const auto written = ::write (pipeEnds[1], result, sizeof (result));
            ::_exit (written == static_cast<ssize_t> (sizeof (result)) ? 0 : 1);
        }

        ::close (pipeEnds[1]);
        long result[2] = { 0, -1 };
        const auto got = ::read (pipeEnds[0], result, sizeof (result));
        ::close (pipeEnds[0]);

        int status = 0;
        ::waitpid (pid, &status, 0);
        EXPECT_TRUE (got == static_cast<ssize_t> (sizeof (result)) && WIFEXITED (status) && WEXITSTATUS (status) == 0);
        return { result[0] == 1, static_cast<double> (result[1]) * 1024.0 / 1e6 };
    }
}

class ReaderMemory : public TempFolderTest {};

TEST_F (ReaderMemory, EveryShapeStaysWithinTenTimesItsSizePlus64MB)
{
#ifdef VELKOR_UNDER_ASAN
    GTEST_SKIP() << "the sanitizers' own memory would be measured";
#endif

    // Sizes where the bound bites: the framework's tree of the tiny shapes
    // takes 25 to 40 times their size. Where a shape holds as many elements
    // and attributes as the reader takes it converts, the densest shapes are
    // refused past their bounds. Each document is made when its row runs, so
    // that the others take no memory meanwhile.
    using Make = std::function<std::string()>;
    const auto holding = [] (std::string element, size_t size) -> Make { return [=] { return nativeHolding (element, size); }; };
    const auto filled = [] (std::string open, std::string close, size_t size, Where place = Where::inProperties) -> Make
    {
        return [=] { return nativeFilled (open, "&#1;", close, size, place); };
    };

    // References to control characters are marked, not listed: those
    // shapes take no more than 4 times their size plus 64 MB.
    const struct { const char* shape; Make document; bool converts; double timesSize; } cases[] =
    {
        { "ordinary elements", holding ("<Value property=\"x\"/>", 1 << 20), true, 10 },
        { "ordinary elements", holding ("<Value property=\"x\"/>", 4 << 20), true, 10 },
        { "text and tiny elements", holding ("x<a/>", 1200000), false, 10 },
        { "text and tiny elements", holding ("x<a/>", 6 << 20), false, 10 },
        { "tiny elements", holding ("<a/>", 1900000), false, 10 },
        { "tiny elements", holding ("<a/>", 6 << 20), false, 10 },
        { "short texts and tiny elements", holding ("xxxxxxxxxxxx<a/>", 3900000), true, 10 },
        { "short texts and tiny elements", holding ("xxxxxxxxxxxx<a/>", 8 << 20), false, 10 },
        { "text and tiny elements of two attributes", holding ("x<a b=\"x\" c=\"x\"/>", 3900000), true, 10 },
        { "text and tiny elements of two attributes", holding ("x<a b=\"x\" c=\"x\"/>", 8 << 20), false, 10 },
        { "the most attributes an element may have", holding (attributes (static_cast<int> (XmlReader::maxAttributesPerElement), "x"), 3500000), true, 10 },
        { "995 empty attributes per element", holding (attributes (995, ""), 6 << 20), false, 10 },
        { "one tag of attributes of their own names", [] { return nativeFilled (tagOfManyAttributes (24 << 20), {}, {}, (24 << 20) + 400); }, false, 10 },
        { "one tag of attributes, within a piece", [] { return nativeFilled (tagOfManyAttributes (1 << 19), {}, {}, (1 << 19) + 400); }, false, 10 },
        { "&#1; in an attribute value", filled ("<Value property=\"x\" type=\"text\" v=\"", "\"/>", 16 << 20), true, 4 },
        { "&#1; in a comment", filled ("<!--", "-->", 16 << 20), true, 4 },
        { "&#1; after the root", filled ({}, {}, 16 << 20, Where::afterRoot), true, 4 },
        { "&#1; in an IR path", filled ("<Text property=\"irPath\" type=\"text\">", "</Text>", 16 << 20), true, 4 },
    };

    for (auto& c : cases)
    {
        const auto input = write ("hostile.vgtp", c.document());
        const auto run = convertInChild (input);
        const auto bound = c.timesSize * static_cast<double> (input.getSize()) / 1e6 + 64.0;

        EXPECT_EQ (run.converted, c.converts) << c.shape << ", " << input.getSize() << " bytes";
        EXPECT_GT (run.peakMegabytes, 0.0) << c.shape;
        EXPECT_LE (run.peakMegabytes, bound) << c.shape << ", " << input.getSize() << " bytes";

        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
    }
}
