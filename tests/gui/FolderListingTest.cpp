// The framework's folder listing, as the browser uses it: every entry the
// filter lets through is a row once, in natural order, and each row is its
// folder's entry of that name, whatever the name starts with.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    struct Row
    {
        std::string name;
        bool isFolder;

        bool operator== (const Row& other) const { return name == other.name && isFolder == other.isFolder; }
    };

    std::ostream& operator<< (std::ostream& out, const Row& row)
    {
        for (unsigned char c : row.name)
            if (c >= 0x20 && c < 0x7f)
                out << c;
            else
                out << "\\x" << std::hex << (int) c << std::dec;
        return out << (row.isFolder ? "/" : "");
    }

    juce::String fromBytes (const std::string& bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
    }

    // Lists the folder as the browser does (its own thread, the browser's
    // filter) and returns the rows once the listing is complete; with
    // `checkEachFile`, each row's file is looked up on disk and in the listing.
    std::vector<Row> listed (const juce::File& folder, const juce::FileFilter& filter, bool hiddenToo,
                             bool checkEachFile = true)
    {
        juce::TimeSliceThread thread ("listing");
        thread.startThread();
        juce::DirectoryContentsList listing (&filter, thread);
        listing.setIgnoresHiddenFiles (! hiddenToo);
        listing.setDirectory (folder, true, true);

        for (int i = 0; i < 2000 && listing.isStillLoading(); ++i)
            juce::Thread::sleep (5);
        EXPECT_FALSE (listing.isStillLoading());

        std::vector<Row> rows;
        juce::DirectoryContentsList::FileInfo info;
        for (int i = 0; listing.getFileInfo (i, info); ++i)
        {
            rows.push_back ({ info.filename.toStdString(), info.isDirectory });

            // A row's file is the folder's entry of that name, byte for byte.
            const auto file = listing.getFile (i);
            EXPECT_EQ (file.getFullPathName().toStdString(), folder.getFullPathName().toStdString() + "/" + rows.back().name);
            if (checkEachFile)
            {
                EXPECT_TRUE (file.exists()) << rows.back();
                EXPECT_TRUE (listing.contains (file)) << rows.back();
            }
        }

        listing.clear();
        return rows;
    }

    // The rows as the framework listed them before it kept its list in order:
    // the entries the folder gives, sorted by the same natural order. Names
    // that sort alike keep the order they are read in (the sort made after
    // each file before gave them an order of its own).
    std::vector<Row> listedBefore (const juce::File& folder, const juce::FileFilter& filter, bool hiddenToo)
    {
        std::vector<Row> rows;
        auto flags = juce::File::findFilesAndDirectories | (hiddenToo ? 0 : juce::File::ignoreHiddenFiles);
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", flags))
        {
            const auto file = entry.getFile();
            const bool suitable = entry.isDirectory() ? filter.isDirectorySuitable (file) : filter.isFileSuitable (file);
            if (suitable)
                rows.push_back ({ file.getFileName().toStdString(), entry.isDirectory() });
        }
        std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
        {
            return fromBytes (a.name).compareNatural (fromBytes (b.name)) < 0;
        });
        return rows;
    }

    void make (const std::string& path, bool folder)
    {
        if (folder)
            ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << path;
        else
        {
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE (fd, 0) << path;
            ::close (fd);
        }
    }
}

TEST (FolderListing, RowsAndTheirOrderAreThoseOfTheNaturalOrder)
{
    auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/velkor_listing_XXXXXX").toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const juce::File folder (pattern);

    // Natural order, case, numbers, spaces, bytes that form no character,
    // names starting with '~' or '.', folders, and files the filter leaves
    // out; made in no particular order.
    const std::vector<std::string> files = {
        "Chorus 10.repatch", "Chorus 9.repatch", "chorus 9.repatch", "CHORUS 9.repatch", "Chorus 09.repatch",
        "Chorus 009.repatch", "Chorus 1.5.repatch", "Chorus  9.repatch", "Chorus9.repatch", "Chorus 100.repatch",
        "chorus 2.repatch", "Chorus 2b.repatch", "Chorus 2a.repatch", "Chorus 0.repatch", "Chorus 00.repatch",
        "~Lead.repatch", "~.repatch", "~root.repatch", "~~.repatch", "Lead~.repatch",
        ".hidden.repatch", ".~.repatch", "..dots.repatch", "-dash.repatch", "_under.repatch", "#1.repatch",
        "\x80 Pad.repatch", "\xc9t\xe9 Clean.repatch", "\xe9t\xe9 Clean.repatch", "Caf\xc3.repatch",
        "Caf\xc3\xa9.repatch", "CAF\xc3\x89.repatch", "\xc0\xaf.repatch", "\xf4\x90\x80\x80.repatch",
        "\xe2\x82\xac 5.repatch", "12345678901234567890.repatch", "12345678901234567891.repatch",
        "Lead.REPATCH", "Lead.vzsp", "Lead.repatch.bak", "repatch",
    };
    const std::vector<std::string> folders = { "~Backups", "Sub 10", "sub 2", "Sub 2", ".hidden folder", "\x80 folder" };

    std::vector<std::pair<std::string, bool>> entries;
    for (auto& name : files)
        entries.push_back ({ name, false });
    for (auto& name : folders)
        entries.push_back ({ name, true });
    std::reverse (entries.begin() + 10, entries.end());
    std::rotate (entries.begin(), entries.begin() + 17, entries.end());
    for (auto& [name, isFolder] : entries)
        make (pattern + "/" + name, isFolder);

    const juce::WildcardFileFilter browserFilter ("*.repatch", "*", {});

    for (const bool hiddenToo : { false, true })
    {
        SCOPED_TRACE (hiddenToo ? "hidden entries shown" : "hidden entries left out");
        const auto rows = listed (folder, browserFilter, hiddenToo);
        EXPECT_EQ (rows, listedBefore (folder, browserFilter, hiddenToo));
        EXPECT_EQ (rows.size(), hiddenToo ? 44u : 40u);
    }

    // The order of names that sort apart, written out.
    const std::vector<std::string> someInOrder = {
        "Chorus 0.repatch", "Chorus 1.5.repatch", "Chorus 2a.repatch", "Chorus 2b.repatch",
        "Chorus 10.repatch", "Chorus 100.repatch", "Chorus9.repatch", "Lead~.repatch",
    };
    const auto rows = listed (folder, browserFilter, false);
    std::vector<std::string> found;
    for (auto& row : rows)
        if (std::find (someInOrder.begin(), someInOrder.end(), row.name) != someInOrder.end())
            found.push_back (row.name);
    EXPECT_EQ (found, someInOrder);

    // Each '~' name is a row of its own, and its file is in the folder.
    for (const char* name : { "~Lead.repatch", "~.repatch", "~root.repatch", "~~.repatch" })
        EXPECT_NE (std::find (rows.begin(), rows.end(), Row { name, false }), rows.end()) << name;
    EXPECT_NE (std::find (rows.begin(), rows.end(), Row { "~Backups", true }), rows.end());

    EXPECT_TRUE (folder.deleteRecursively());
}

// Many files read in no particular order give the rows a sort of them all gives.
TEST (FolderListing, AFolderOfThousandsListsInNaturalOrder)
{
    auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/velkor_listing_XXXXXX").toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const juce::File folder (pattern);

    juce::Random random (52);
    for (int i = 0; i < 3000; ++i)
    {
        const auto n = random.nextInt (1000);
        const char* const cases[] = { "Preset", "preset", "PRESET" };
        const auto name = juce::String (cases[i % 3]) + " " + juce::String (n) + (i % 7 == 0 ? " b" : "") + "-" + juce::String (i)
                          + (i % 5 == 0 ? ".vzsp" : ".repatch");
        make (pattern + "/" + name.toStdString(), i % 97 == 0);
    }

    const juce::WildcardFileFilter browserFilter ("*.repatch", "*", {});
    EXPECT_EQ (listed (folder, browserFilter, false, false), listedBefore (folder, browserFilter, false));

    EXPECT_TRUE (folder.deleteRecursively());
}
