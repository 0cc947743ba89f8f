#include "OpenerStandIn.h"
#include "TestSupport.h"
#include "app/FolderOpener.h"

namespace
{
    // Children of this process that ended and were never reaped.
    int defunctChildren()
    {
        int count = 0;
        const auto self = ::getpid();

        for (auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            // The text after the last ')' skips the parenthesised command name, which may itself
            // hold spaces or ')'. The next two tokens are the state letter and the parent's
            // process ID, so a 'Z' with our ID is an unreaped child. Entries with no stat file
            // give empty text and no tokens.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
            if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == self)
                ++count;
        }

        return count;
    }
}

class FolderOpenerTest : public TempFolderTest {};

TEST_F (FolderOpenerTest, TheOpenerGetsTheExactPathAsItsOneArgumentAndNothingRuns)
{
    OpenerStandIn opener (folder);

    const char* const names[] =
    {
        "$(touch PWNED1)",
        "`touch PWNED2`",
        "Cost $5 presets",
        "zz $HOME",
        "say \"hi\" \"",
        "it's 'quoted'",
        "a; touch PWNED3",
        "b & touch PWNED4 & c",
        "c | touch PWNED5 || touch PWNED6",
        "  spaced out  ",
        "--version",
        "Ünïcödé プリセット",
    };

    for (auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto target = folder.getChildFile ("presets").getChildFile (juce::String::fromUTF8 (name));
        ASSERT_TRUE (target.createDirectory());

        EXPECT_TRUE (FolderOpener::open (target.getFullPathName()));
        EXPECT_EQ (opener.nextArguments(), std::vector<std::string> { target.getFullPathName().toStdString() });
        EXPECT_EQ (defunctChildren(), 0);
    }

    EXPECT_EQ (opener.traces(), juce::StringArray());
}

TEST_F (FolderOpenerTest, NothingStartsWithoutAnOpenerOrAFullPath)
{
    OpenerStandIn opener (folder);
    EXPECT_FALSE (FolderOpener::open ("relative/folder"));
    EXPECT_FALSE (FolderOpener::open ({}));

    const auto path = std::string (std::getenv ("PATH"));
    ::setenv ("PATH", folder.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    // PATH now names a folder that is never created, so no opener can be found on it.
    EXPECT_FALSE (FolderOpener::open (folder.getFullPathName()));
    ::setenv ("PATH", path.c_str(), 1);

    // Gives any process started anyway time to act before the check that no 'arguments' file
    // appeared.
    juce::Thread::sleep (200);
    EXPECT_FALSE (folder.getChildFile ("arguments").exists());
    EXPECT_EQ (defunctChildren(), 0);
}
