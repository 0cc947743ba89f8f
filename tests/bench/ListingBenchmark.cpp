// Listing benchmark: lists folders of empty presets as the window's browser
// does (the framework's DirectoryContentsList, with the browser's wildcard
// filter, on a reading thread of its own) and times, in the same run and on
// the same folders, a plain reading of each folder's entries with the same
// filter. Prints the seconds each takes, their ratio, and the listing's time
// per file against n log n; nothing here passes or fails on time.
//
//   velkor_listing_bench [--repeats R] [N ...]
//       (default: 1000 2000 4000 8000 20000 50000 100000 200000 400000)
//   velkor_listing_bench --select-all N
//       the window opened on a folder of N presets (on an X display): the
//       time from Ctrl+A until every row is highlighted and the window drawn.

#include "app/Main.h"
#include "app/MainComponent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // A new folder of `count` empty presets, made in no particular order.
    juce::File makeFolder (int count)
    {
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()
                          + "/velkor_listing_bench_XXXXXX").toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }

        std::vector<int> numbers ((size_t) count);
        for (int i = 0; i < count; ++i)
            numbers[(size_t) i] = i;
        std::shuffle (numbers.begin(), numbers.end(), std::mt19937 (52));

        for (auto n : numbers)
        {
            char name[64];
            std::snprintf (name, sizeof (name), "/Preset %05d.repatch", n);
            const int fd = ::open ((pattern + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
            {
                std::perror ("open");
                std::exit (2);
            }
            ::close (fd);
        }

        return juce::File (pattern);
    }

    // The browser's listing, from the start of the reading to its end.
    double timeListing (const juce::File& folder, const juce::FileFilter& filter, int expected)
    {
        juce::TimeSliceThread thread ("listing");
        thread.startThread (juce::Thread::Priority::low);
        juce::DirectoryContentsList listing (&filter, thread);

        const auto start = Clock::now();
        listing.setDirectory (folder, true, true);
        while (listing.isStillLoading())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const auto seconds = secondsSince (start);

        if (listing.getNumFiles() != expected)
        {
            std::fprintf (stderr, "listed %d entries of %d\n", listing.getNumFiles(), expected);
            std::exit (1);
        }

        return seconds;
    }

    // The same entries read and filtered, and nothing more.
    double timePlainReading (const juce::File& folder, const juce::FileFilter& filter, int expected)
    {
        const auto start = Clock::now();
        int found = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            const auto file = entry.getFile();
            if (entry.isDirectory() ? filter.isDirectorySuitable (file) : filter.isFileSuitable (file))
                ++found;
        }
        const auto seconds = secondsSince (start);

        if (found != expected)
        {
            std::fprintf (stderr, "read %d entries of %d\n", found, expected);
            std::exit (1);
        }

        return seconds;
    }

    void pumpUntil (const std::function<bool()>& done, double seconds)
    {
        const auto start = Clock::now();
        while (! done() && secondsSince (start) < seconds)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Ctrl+A in the window on a listed folder, until the highlight and the
    // drawing are done.
    int timeSelectAll (int n)
    {
        const auto folder = makeFolder (n);
        int status = 0;
        {
            MainContentComponent console;
            console.addToDesktop (0);
            console.setVisible (true);
            auto& rows = dynamic_cast<juce::ListBox&> (*console.fileBrowser_->getDisplayComponent());
            auto& listing = console.fileBrowser_->getDisplayComponent()->directoryContentsList;
            pumpUntil ([] { return false; }, 0.2);
            console.fileBrowser_->setRoot (folder);
            pumpUntil ([&] { return ! listing.isStillLoading() && listing.getNumFiles() == n; }, 600);
            pumpUntil ([] { return false; }, 0.5);
            rows.grabKeyboardFocus();
            pumpUntil ([&] { return rows.hasKeyboardFocus (false); }, 5);

            const auto start = Clock::now();
            console.getPeer()->handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
            console.getPeer()->performAnyPendingRepaintsNow();
            const auto seconds = secondsSince (start);

            const auto highlighted = console.highlightedFiles().size();
            std::printf ("select-all of %d rows: %.3f s (%d files highlighted)\n", n, seconds, highlighted);
            status = highlighted == n ? 0 : 1;
        }
        folder.deleteRecursively();
        return status;
    }
}

int main (int argc, char** argv)
{
    int repeats = 3;
    std::vector<int> sizes;

    if (argc == 3 && std::strcmp (argv[1], "--select-all") == 0 && std::atoi (argv[2]) > 0)
    {
        // The window as the application has it (the framework's handling of
        // X errors included).
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new VelkorPresetConverterApplication(); };
        juce::ScopedJuceInitialiser_GUI framework;
        return timeSelectAll (std::atoi (argv[2]));
    }

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::max (1, std::atoi (argv[++i]));
        else if (std::atoi (argv[i]) > 0)
            sizes.push_back (std::atoi (argv[i]));
        else
        {
            std::fprintf (stderr, "usage: %s [--repeats R] [N ...] | --select-all N\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        sizes = { 1000, 2000, 4000, 8000, 20000, 50000, 100000, 200000, 400000 };

    // The listing reports its changes to the message thread.
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::WildcardFileFilter browserFilter ("*.repatch", "*", "browser");

    std::printf ("%8s %12s %12s %8s %14s %18s\n", "files", "listing s", "reading s", "ratio", "listing us/file",
                 "per n log n (1st=1)");

    double firstPerNLogN = 0;

    for (auto n : sizes)
    {
        const auto folder = makeFolder (n);
        double listing = 1e30, reading = 1e30;

        for (int r = 0; r < repeats; ++r)
        {
            reading = std::min (reading, timePlainReading (folder, browserFilter, n));
            listing = std::min (listing, timeListing (folder, browserFilter, n));
        }

        const auto perNLogN = listing / (n * std::log2 ((double) n));
        if (firstPerNLogN == 0)
            firstPerNLogN = perNLogN;

        std::printf ("%8d %12.3f %12.3f %8.2f %14.2f %18.2f\n", n, listing, reading, listing / reading,
                     1e6 * listing / n, perNLogN / firstPerNLogN);
        std::fflush (stdout);

        folder.deleteRecursively();
    }

    return 0;
}
