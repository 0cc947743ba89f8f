#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "tests/core/OpenerStandIn.h"

// The core's headers first, clear of the X11 macros that the window's
// headers bring in below for the test that speaks to the X server.
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/Main.h"
#include "app/MainComponent.h"

namespace
{
    // A new folder of its own for one test (made atomically: tests run in parallel processes).
    juce::File makeTempFolder (const char* prefix)
    {
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()
                          + "/" + prefix + "_XXXXXX").toStdString();
        return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    // Lets queued messages (asynchronous notices, clicks) run.
    void pump (int milliseconds = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A real click: the framework posts it, the message loop delivers it.
    void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    // Holds the browser's reading thread between two slices of its reading,
    // as a drive that stops answering holds it, once the listing has a given
    // number of entries, until the test lets it read on. It takes turns with
    // the listing on the thread the listing reads on, and holds no lock of
    // the listing meanwhile.
    class ReadingHold : public juce::TimeSliceClient
    {
    public:
        // Holds the listing once it has `entries` entries (it reads 100 at a
        // time, or an eighth of the entries listed once that is more); the
        // first call takes turns on the listing's thread.
        void holdAt (juce::DirectoryContentsList& listingToHold, int entries)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                listing = &listingToHold;
                heldAt = entries;
                moved.notify_all();
            }
            auto& thread = listingToHold.getTimeSliceThread();
            if (! thread.contains (this))
                thread.addTimeSliceClient (this);
        }

        // Holds the thread from its next turn on, the listing's reading too
        // should it start meanwhile.
        void holdAll (juce::DirectoryContentsList& listingToHold)
        {
            holdAt (listingToHold, std::numeric_limits<int>::min());
        }

        void release()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            heldAt = std::numeric_limits<int>::max();
            moved.notify_all();
        }

        int useTimeSlice() override
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Never for ever: a test that fails leaves no thread waiting.
            moved.wait_for (lock, std::chrono::seconds (60), [this]
            {
                return heldAt == std::numeric_limits<int>::max()
                        || (heldAt != std::numeric_limits<int>::min()
                             && (listing->getNumFiles() < heldAt || ! listing->isStillLoading()));
            });
            // Called again right after each slice of the listing's.
            return 0;
        }

    private:
        std::mutex mutex;
        std::condition_variable moved;
        juce::DirectoryContentsList* listing = nullptr;
        int heldAt = std::numeric_limits<int>::max();
    };

    struct ProductExpectation
    {
        const char* chooserText;
        const char* mode1Wildcard;
        const char* mode2Wildcard;
        const char* descriptions[3];
    };

    const ProductExpectation products[] =
    {
    { "TarvolinJolva",
      "*.vjp", "*.vjb",
      "Tarvolin Jolva RE Repatch(es) (*.repatch) will be converted to Tarvlin Jolva native preset(s) (*.vjp) for use in Ver.1.3.0 and above.",
      "Tarvolin Jolva native preset(s) (*.vjp) will be converted to Tarvoln Jolva RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Tarvolin Jolva bank(s) (*.vjb) for Ver.1.2.4 and below will be converted to Tarvolin Jolva native preset(s) (*.vjp) for use in Ver.1.3.0 and above." },
    { "TarvolinStalvorne",
      "*.vsp", "*.vsb",
      "Tarvolin Stalvorne RE Repatch(es) (*.repatch) will be converted to Tarvlin Stalvorne native preset(s) (*.vsp) for use in Ver.1.1.0 and above.",
      "Tarvolin Stalvorne native preset(s) (*.vsp) will be converted to Tarvoln Stalvorne RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Tarvolin Stalvorne bank(s) (*.vsb) for Ver.1.0.0 will be converted to Tarvolin Stalvorne native preset(s) (*.vsp) for use in Ver.1.1.0 and above." },
    { "TarvolinDunmaris",
      "*.vdmp", "*.*",
      "Tarvolin Dunmaris RE Repatch(es) (*.repatch) will be converted to Tarvolin Dunmaris native preset(s) (*.vdmp) for use in Ver.1.0.0 and above.",
      "Tarvolin Dunmaris native preset(s) (*.vdmp) will be converted to Tarvolin Dunmaris RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "TarvolinPellaroth",
      "*.vplp", "*.*",
      "Tarvolin Pellaroth RE Repatch(es) (*.repatch) will be converted to Tarvolin Pellaroth native preset(s) (*.vplp) for use in Ver.1.0.0 and above.",
      "Tarvolin Pellaroth native preset(s) (*.vplp) will be converted to Tarvolin Pellaroth RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "TarvolinForvane",
      "*.vfop", "*.*",
      "Tarvolin Forvane RE Repatch(es) (*.repatch) will be converted to Tarvolin Forvane native preset(s) (*.vfop) for use in Ver.1.0.0 and above.",
      "Tarvolin Forvane native preset(s) (*.vfop) will be converted to Tarvolin Forvane RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "GorthaneBassAmp",
      "*.vgtp", "*.*",
      "Gorthane Bass Amp RE Repatch(es) (*.repatch) will be converted to Gorthane Bass Amp native preset(s) (*.vgtp) for use in Ver.1.0.5 and above.",
      "Gorthane Bass Amp native preset(s) (*.vgtp) will be converted to Gorthane Bass Amp RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZY7711",
      "*.vzyp", "*.*",
      "Pelunar ZY7711 RE Repatch(es) (*.repatch) will be converted to Pelunar ZY7711 native preset(s) (*.vzyp) for use in Ver.1.0.0 and above.",
      "Pelunar ZY7711 native preset(s) (*.vzyp) will be converted to Pelunar ZY7711 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZX7710",
      "*.vzxp", "*.*",
      "Pelunar ZX7710 RE Repatch(es) (*.repatch) will be converted to Pelunar ZX7710 native preset(s) (*.vzxp) for use in Ver.1.0.0 and above.",
      "Pelunar ZX7710 native preset(s) (*.vzxp) will be converted to Pelunar ZX7710 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZU7709",
      "*.vzup", "*.*",
      "Pelunar ZU7709 RE Repatch(es) (*.repatch) will be converted to Pelunar ZU7709 native preset(s) (*.vzup) for use in Ver.1.0.0 and above.",
      "Pelunar ZU7709 native preset(s) (*.vzup) will be converted to Pelunar ZU7709 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZS7708",
      "*.vzsp", "*.*",
      "Pelunar ZS7708 RE Repatch(es) (*.repatch) will be converted to Pelunar ZS7708 native preset(s) (*.vzsp) for use in Ver.1.0.0 and above.",
      "Pelunar ZS7708 native preset(s) (*.vzsp) will be converted to Pelunar ZS7708 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZN7707",
      "*.vznp", "*.*",
      "Pelunar ZN7707 RE Repatch(es) (*.repatch) will be converted to Pelunar ZN7707 native preset(s) (*.vznp) for use in Ver.1.0.0 and above.",
      "Pelunar ZN7707 native preset(s) (*.vznp) will be converted to Pelunar ZN7707 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZF7706",
      "*.vzfp", "*.*",
      "Pelunar ZF7706 RE Repatch(es) (*.repatch) will be converted to Pelunar ZF7706 native preset(s) (*.vzfp) for use in Ver.1.0.0 and above.",
      "Pelunar ZF7706 native preset(s) (*.vzfp) will be converted to Pelunar ZF7706 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZM7705",
      "*.vzmp", "*.*",
      "Pelunar ZM7705 RE Repatch(es) (*.repatch) will be converted to Pelunar ZM7705 native preset(s) (*.vzmp) for use in Ver.1.0.0 and above.",
      "Pelunar ZM7705 native preset(s) (*.vzmp) will be converted to Pelunar ZM7705 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZK7704",
      "*.vzkp", "*.*",
      "Pelunar ZK7704 RE Repatch(es) (*.repatch) will be converted to Pelunar ZK7704 native preset(s) (*.vzkp) for use in Ver.1.0.0 and above.",
      "Pelunar ZK7704 native preset(s) (*.vzkp) will be converted to Pelunar ZK7704 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZH7703",
      "*.vzhp", "*.*",
      "Pelunar ZH7703 RE Repatch(es) (*.repatch) will be converted to Pelunar ZH7703 native preset(s) (*.vzhp) for use in Ver.1.0.0 and above.",
      "Pelunar ZH7703 native preset(s) (*.vzhp) will be converted to Pelunar ZH7703 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZE7702",
      "*.vzep", "*.*",
      "Pelunar ZE7702 RE Repatch(es) (*.repatch) will be converted to Pelunar ZE7702 native preset(s) (*.vzep) for use in Ver.1.0.0 and above.",
      "Pelunar ZE7702 native preset(s) (*.vzep) will be converted to Pelunar ZE7702 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZA7712",
      "*.vzap", "*.*",
      "Pelunar ZA7712 RE Repatch(es) (*.repatch) will be converted to Pelunar ZA7712 native preset(s) (*.vzap) for use in Ver.1.0.0 and above.",
      "Pelunar ZA7712 native preset(s) (*.vzap) will be converted to Pelunar ZA7712 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "PelunarZB7701",
      "*.vzbp", "*.*",
      "Pelunar ZB7701 RE Repatch(es) (*.repatch) will be converted to Pelunar ZB7701 native preset(s) (*.vzbp) for use in Ver.1.0.0 and above.",
      "Pelunar ZB7701 native preset(s) (*.vzbp) will be converted to Pelunar ZB7701 RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "QELTO-HB2",
      "*.vo2p", "*.*",
      "QELTO-HB2 4-Band Equalizer RE Repatch(es) (*.repatch) will be converted to QELTO-HB2 4-Band Equalizer native preset(s) (*.vo2p) for use in Ver.1.0.0 and above.",
      "QELTO-HB2 4-Band Equalizer native preset(s) (*.vo2p) will be converted to QELTO-HB2 4-Band Equalizer RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "QELTO-HB6",
      "*.vo6p", "*.*",
      "QELTO-HB6 3-Band Equalizer RE Repatch(es) (*.repatch) will be converted to QELTO-HB6 3-Band Equalizer native preset(s) (*.vo6p) for use in Ver.1.0.0 and above.",
      "QELTO-HB6 3-Band Equalizer native preset(s) (*.vo6p) will be converted to QELTO-HB6 3-Band Equalizer RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "QELTO-LN8",
      "*.vo8p", "*.*",
      "QELTO-LN8 Program Equalizer RE Repatch(es) (*.repatch) will be converted to QELTO-LN8 Program Equalizer native preset(s) (*.vo8p) for use in Ver.1.0.0 and above.",
      "QELTO-LN8 Program Equalizer native preset(s) (*.vo8p) will be converted to QELTO-LN8 Program Equalizer RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    { "Moldar2Maximizer",
      "*.vm2p", "*.*",
      "Moldar 2 Maximizer RE Repatch(es) (*.repatch) will be converted to Moldar 2 Maximizer native preset(s) (*.vm2p) for use in Ver.1.0.0 and above.",
      "Moldar 2 Maximizer native preset(s) (*.vm2p) will be converted to Moldar 2 Maximizer RE Repatch(es) (*.repatch) for use in Ver.1.0.0 and above.",
      "Choose conversion type" },
    };
}

class ConsoleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openWindow();
    }

    // A new console in place of the current one, its first notices taken in.
    void openWindow()
    {
        closeWindow();
        console = std::make_unique<MainContentComponent>();
        pump();
    }

    // The reading let go and no longer held, then the console destroyed:
    // the hold never waits on a listing that is gone.
    void closeWindow()
    {
        readingHold.release();
        if (console != nullptr)
            listing().getTimeSliceThread().removeTimeSliceClient (&readingHold);
        console = nullptr;
    }

    void TearDown() override
    {
        if (console != nullptr && console->alertComponent_->isCurrentlyModal())
            console->alertComponent_->dismiss();
        closeWindow();
    }

    // The browser's reading held once the listing has `entries` entries.
    void holdReadingAt (int entries)
    {
        readingHold.holdAt (listing(), entries);
    }

    void chooseProduct (const juce::String& chooserText)
    {
        for (int i = 0; i < console->fxNameComboBox_->getNumItems(); ++i)
            if (console->fxNameComboBox_->getItemText (i) == chooserText)
                console->fxNameComboBox_->setSelectedItemIndex (i, juce::sendNotificationSync);
    }

    juce::ToggleButton& modeButton (int mode)
    {
        return mode == 0 ? *console->repatchToVp_ : mode == 1 ? *console->vpToRepatch_ : *console->vbToFolderVp_;
    }

    // The browser's "file:" box, its one text box.
    juce::TextEditor* fileNameBox()
    {
        for (auto* child : console->fileBrowser_->getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                return box;
        return nullptr;
    }

    // Selects the listed file as a click on its row does, once the listing holds it.
    bool selectListedFile (const juce::File& file)
    {
        auto* display = console->fileBrowser_->getDisplayComponent();
        // Checked after the loop has run: the list box takes in a new folder's
        // listing from the message loop, and drops its selection then.
        for (int i = 0; i < 100; ++i)
        {
            display->setSelectedFile (file);
            pump (20);
            if (display->getNumSelectedFiles() == 1 && display->getSelectedFile (0) == file)
                return true;
        }
        return false;
    }

    // --- The browser as a user drives it -------------------------------------

    juce::ListBox& rows()
    {
        return dynamic_cast<juce::ListBox&> (*console->fileBrowser_->getDisplayComponent());
    }

    juce::DirectoryContentsList& listing()
    {
        return console->fileBrowser_->getDisplayComponent()->directoryContentsList;
    }

    // Lets a scan of the shown folder finish and its listing reach the window.
    void waitForListing()
    {
        for (int i = 0; i < 500 && listing().isStillLoading(); ++i)
            pump (20);
        pump (100);
    }

    int rowOf (const juce::String& name)
    {
        for (int i = 0; i < listing().getNumFiles(); ++i)
            if (listing().getFile (i).getFileName() == name)
                return i;
        return -1;
    }

    // What a mouse press on a row does, with the given modifier keys.
    void clickRow (const juce::String& name, juce::ModifierKeys modifiers = {})
    {
        const int row = rowOf (name);
        ASSERT_GE (row, 0) << name;
        rows().selectRowsBasedOnModifierKeys (row, modifiers, false);
        pump();
    }

    // A double-click: the first press highlights the row, the second opens it.
    void doubleClickRow (const juce::String& name)
    {
        clickRow (name);
        console->fileBrowser_->getDisplayComponent()->sendDoubleClickMessage (listing().getFile (rowOf (name)));
        pump();
    }

    // A key pressed on the list as the window delivers it: to the component
    // with the keyboard focus, its key listeners first.
    void pressKeys (const juce::KeyPress& key)
    {
        if (! console->isOnDesktop())
        {
            console->addToDesktop (0);
            console->setVisible (true);
        }
        // Taken and used with nothing handled in between: another test's
        // window on the shared display may take the focus at any time.
        for (int i = 0; i < 200; ++i)
        {
            rows().grabKeyboardFocus();
            if (rows().hasKeyboardFocus (false))
                break;
            pump (20);
        }
        ASSERT_TRUE (rows().hasKeyboardFocus (false)) << "the list never had the keyboard focus";
        console->getPeer()->handleKeyPress (key);
        pump();
    }

    void clickGoUp()
    {
        for (auto* child : console->fileBrowser_->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                click (*button);
    }

    // The entries the list shows highlighted, folders with a trailing slash.
    std::vector<std::string> highlightedRows()
    {
        std::vector<std::string> names;
        const auto selected = rows().getSelectedRows();
        juce::DirectoryContentsList::FileInfo info;
        for (int i = 0; i < selected.getNumRanges(); ++i)
            for (auto row = selected.getRange (i).getStart(); row < selected.getRange (i).getEnd(); ++row)
                if (listing().getFileInfo (row, info))
                    names.push_back ((info.filename + (info.isDirectory ? "/" : "")).toStdString());
        return names;
    }

    // Presses Convert and dismisses the panel; true when it reported success.
    bool convert()
    {
        click (*console->convertButton_);
        EXPECT_TRUE (console->alertComponent_->isCurrentlyModal());
        const bool succeeded = console->alertComponent_->titleText_->getText() == "Preset(s) Convertion Succeed";
        click (*console->alertComponent_->okButton_);
        return succeeded;
    }

    ReadingHold readingHold;
    std::unique_ptr<MainContentComponent> console;
};

namespace
{
    const char* const forvaneNative =
        "<velkorPatch version=\"1.0\"><DeviceName>x</DeviceName>"
        "<Properties deviceProductID=\"com.velkor.TarvolinForvane\" deviceVersion=\"1.0\" presetVersion=\"1.0\"/>"
        "</velkorPatch>";

    const char* const zs7708Repatch =
        "<JukeboxPatch version=\"1.0\"><Properties deviceProductID=\"com.velkor.PelunarZS7708\">"
        "<Object name=\"custom_properties\"><Value property=\"rate\">0.5</Value></Object>"
        "</Properties></JukeboxPatch>";

    // The native preset written for zs7708Repatch: its one value, and every
    // other parameter of the product empty.
    const juce::String zs7708Native = juce::StringArray {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZS7708</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\">",
        "    <Value property=\"onBypass\" type=\"boolean\"></Value>",
        "    <Value property=\"chorusType\" type=\"number\"></Value>",
        "    <Value property=\"rate\" type=\"number\">0.5</Value>",
        "    <Value property=\"rateSync\" type=\"number\"></Value>",
        "    <Value property=\"depth\" type=\"number\"></Value>",
        "    <Value property=\"mix\" type=\"number\"></Value>",
        "    <Value property=\"level\" type=\"number\"></Value>",
        "    <Value property=\"stereo\" type=\"boolean\"></Value>",
        "    <Value property=\"sync\" type=\"boolean\"></Value>",
        "  </Properties>",
        "</velkorPatch>",
        "" }.joinIntoString ("\r\n");

    // A version-1 bank of Tarvolin Jolva: header and 24 named records.
    juce::MemoryBlock jolvaBank()
    {
        juce::MemoryBlock bank (4424, true);
        auto* bytes = static_cast<char*> (bank.getData());
        std::memcpy (bytes, "BZRJ1", 5);
        bytes[6] = 1;
        for (int i = 0; i < 24; ++i)
        {
            const auto name = "P" + std::to_string (i);
            std::memcpy (bytes + 8 + i * 184 + 8, name.data(), name.size());
        }
        return bank;
    }

    // Every entry under `folder` that is not among `inputs`, as relative
    // paths (folders with a trailing slash); input folders are looked into,
    // output folders are not.
    std::vector<std::string> newEntries (const juce::File& folder, const std::set<std::string>& inputs,
                                         const std::string& prefix = {})
    {
        std::vector<std::string> found;
        for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            const auto name = prefix + entry.getFileName().toStdString() + (entry.isDirectory() ? "/" : "");
            if (inputs.count (name) == 0)
                found.push_back (name);
            else if (entry.isDirectory())
                for (auto& inner : newEntries (entry, inputs, name))
                    found.push_back (inner);
        }
        std::sort (found.begin(), found.end());
        return found;
    }

    // The entries of `folder` that are not among `inputs` are exactly
    // `outputs`, each the native preset written for zs7708Repatch.
    void expectZs7708Outputs (const juce::File& folder, const std::set<std::string>& inputs, std::vector<std::string> outputs)
    {
        std::sort (outputs.begin(), outputs.end());
        const auto found = newEntries (folder, inputs);
        EXPECT_EQ (found, outputs);
        for (auto& output : found)
            EXPECT_EQ (juce::File (folder.getFullPathName() + "/" + output).loadFileAsString(), zs7708Native) << output;
    }

    // HOME pointed at another folder for as long as it lives.
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::File& folder)
            : previous (std::getenv ("HOME") != nullptr ? std::optional<std::string> (std::getenv ("HOME")) : std::nullopt)
        {
            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            if (previous)
                ::setenv ("HOME", previous->c_str(), 1);
            else
                ::unsetenv ("HOME");
        }

        ScopedHome (const ScopedHome&) = delete;
        ScopedHome& operator= (const ScopedHome&) = delete;

    private:
        std::optional<std::string> previous;
    };

    // A press or release of the first button at a point of the window, as
    // the X server delivers one; the caller sends it.
    XEvent buttonEvent (juce::Component& window, juce::Point<int> at, int type)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
        event.xbutton.root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        event.xbutton.x = at.x;
        event.xbutton.y = at.y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        return event;
    }

    // Sends the events to their window and waits until the server has them.
    // The wait reads what came back meanwhile into the X library's queue.
    void sendToServer (std::initializer_list<XEvent> events)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        for (auto event : events)
            x11->xSendEvent (display, event.xbutton.window, False, NoEventMask, &event);
        x11->xSync (display, False);
    }

    // Clicks the button in the window through the X server: the click comes
    // back during the round trip and waits in the X library's queue. The
    // number of events queued so: at least the click's two, and any the
    // server queued of its own for the window meanwhile (an expose when a
    // window of another test on the same display goes away, say).
    int clickThroughTheServer (juce::Component& window, juce::Button& button)
    {
        const auto at = button.getBounds().getCentre();
        sendToServer ({ buttonEvent (window, at, ButtonPress), buttonEvent (window, at, ButtonRelease) });
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
    }
}

// Convert acts on what the list shows highlighted at the moment it is
// pressed, whatever the user did with the browser before: entering or
// leaving folders, deselecting, highlighting a folder, or a rescan (after a
// batch, or showing hidden files) that lists new entries above the
// highlighted ones.
TEST_F (ConsoleWindow, ConvertActsOnlyOnTheFilesShownHighlighted)
{
    using Names = std::vector<std::string>;

    const Names manyInputs = []
    {
        Names names;
        for (int i = 0; i < 300; ++i)
            names.push_back ("p" + std::to_string (1000 + i) + ".repatch");
        return names;
    }();
    const Names manyOutputs = [&]
    {
        Names names;
        for (auto& input : manyInputs)
        {
            const auto base = input.substr (0, input.size() - 8);
            names.push_back (base + ".vzsp");
            names.push_back (base + "(1).vzsp");
        }
        std::sort (names.begin(), names.end());
        return names;
    }();

    struct Case
    {
        const char* name;
        const char* product;
        int mode;
        Names inputs;          // in the shown folder; "x/" is a folder, "x/y" a file in it
        const char* startIn;   // the folder shown first, relative; "" for the test's folder
        std::function<void()> act;   // after the first input file is highlighted
        Names highlighted;     // what the list shows highlighted when Convert is pressed
        const char* fileBox;   // the "file:" box then; null: not looked at
        bool succeeds;
        Names outputs;         // every new entry afterwards
        // HOME is the test's folder and a new window opens by itself in
        // `startIn` (the documents folder, or HOME where there is none).
        bool windowOpensThere = false;
    };

    // The first Convert of a rescan case, then what the user sees afterwards.
    auto convertThenWait = [this]
    {
        EXPECT_TRUE (convert());
        waitForListing();
    };

    // Highlights from the clicked row down to the last one, then converts.
    auto highlightToTheEndThenConvert = [&] (const char* last)
    {
        return [&, last] { clickRow (last, juce::ModifierKeys::shiftModifier); convertThenWait(); };
    };
    const Names threeRepatches { "a.repatch", "b.repatch", "c.repatch" };
    const Names threeOutputs { "a(1).vzsp", "a.vzsp", "b(1).vzsp", "b.vzsp", "c(1).vzsp", "c.vzsp" };
    const Names sixRepatches { "a.repatch", "b.repatch", "c.repatch", "d.repatch", "e.repatch", "f.repatch" };
    const Names sixOutputs { "a(1).vzsp", "a.vzsp", "b(1).vzsp", "b.vzsp", "c(1).vzsp", "c.vzsp",
                             "d(1).vzsp", "d.vzsp", "e(1).vzsp", "e.vzsp", "f(1).vzsp", "f.vzsp" };

    const Case cases[] =
    {
        { "enter a folder", "TarvolinForvane", 1, { "forvane.vfop", "sub/", "sub/inner.vfop" }, "",
          [this] { doubleClickRow ("sub"); waitForListing(); },
          {}, "", false, {} },
        { "enter an empty folder", "TarvolinForvane", 1, { "forvane.vfop", "sub/" }, "",
          [this] { doubleClickRow ("sub"); waitForListing(); },
          {}, "", false, {} },
        { "go up", "TarvolinForvane", 1, { "start/", "start/forvane.vfop" }, "start",
          [this] { clickGoUp(); waitForListing(); },
          {}, "", false, {} },
        { "deselect", "TarvolinForvane", 1, { "forvane.vfop", "sub/" }, "",
          [this] { clickRow ("forvane.vfop", juce::ModifierKeys::commandModifier); },
          {}, "", false, {} },
        { "highlight a folder", "TarvolinForvane", 1, { "forvane.vfop", "sub/" }, "",
          [this] { clickRow ("sub"); },
          { "sub/" }, "", false, {} },
        { "bank rescan", "TarvolinJolva", 2, { "a.vjb", "b.vjb" }, "",
          convertThenWait,
          { "a.vjb" }, "a.vjb", true, { "a(1)/", "a/" } },
        { "bank rescan, two", "TarvolinJolva", 2, { "a.vjb", "b.vjb" }, "",
          [&] { clickRow ("b.vjb", juce::ModifierKeys::shiftModifier); convertThenWait(); },
          { "a.vjb", "b.vjb" }, "a.vjb, b.vjb", true, { "a(1)/", "a/", "b(1)/", "b/" } },
        { "big batch rescan", "PelunarZS7708", 0, manyInputs, "",
          [&] { pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)); convertThenWait(); },
          manyInputs, nullptr, true, manyOutputs },
        { "show hidden files", "TarvolinForvane", 1, { "forvane.vfop", ".hidden.vfop" }, "",
          [this] { console->fileBrowser_->keyPressed (juce::KeyPress ('h', juce::ModifierKeys::commandModifier, 0));
                   waitForListing(); },
          { "forvane.vfop" }, "forvane.vfop", true, { "forvane.repatch" } },
        // The folder the window opens in keeps the highlight through the
        // rescan, whichever folder that is and however it is reached later.
        { "home as the start folder, rescan", "PelunarZS7708", 0, threeRepatches, "",
          highlightToTheEndThenConvert ("c.repatch"),
          threeRepatches, "a.repatch, b.repatch, c.repatch", true, threeOutputs, true },
        { "home as the start folder, six by Ctrl+A, rescan", "PelunarZS7708", 0, sixRepatches, "",
          [&] { pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)); convertThenWait(); },
          sixRepatches, nullptr, true, sixOutputs, true },
        { "home as the start folder, a file named Documents, rescan", "PelunarZS7708", 0,
          { "a.repatch", "b.repatch", "c.repatch", "Documents" }, "",
          highlightToTheEndThenConvert ("c.repatch"),
          threeRepatches, "a.repatch, b.repatch, c.repatch", true, threeOutputs, true },
        { "documents as the start folder, rescan", "PelunarZS7708", 0,
          { "Documents/", "Documents/a.repatch", "Documents/b.repatch", "Documents/c.repatch" },
          "Documents",
          highlightToTheEndThenConvert ("c.repatch"),
          threeRepatches, "a.repatch, b.repatch, c.repatch", true,
          { "Documents/a(1).vzsp", "Documents/a.vzsp", "Documents/b(1).vzsp", "Documents/b.vzsp",
            "Documents/c(1).vzsp", "Documents/c.vzsp" }, true },
        { "home reached with go up, rescan", "PelunarZS7708", 0, { "Documents/", "a.repatch", "b.repatch", "c.repatch" },
          "Documents",
          [&] { clickGoUp(); waitForListing(); clickRow ("a.repatch"); highlightToTheEndThenConvert ("c.repatch")(); },
          threeRepatches, "a.repatch, b.repatch, c.repatch", true, threeOutputs, true },
        // Controls.
        { "a highlighted file", "TarvolinForvane", 1, { "forvane.vfop", "sub/" }, "",
          [] {},
          { "forvane.vfop" }, "forvane.vfop", true, { "forvane.repatch" } },
        { "mode 1, 0, 1", "TarvolinForvane", 1, { "forvane.vfop", "sub/" }, "",
          [this] { click (*console->repatchToVp_); click (*console->vpToRepatch_); waitForListing(); },
          {}, "", false, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto dir = makeTempFolder ("velkor_highlight");
        ASSERT_TRUE (dir.isDirectory());
        for (auto& input : c.inputs)
        {
            auto entry = dir.getChildFile (input);
            if (input.back() == '/')
                entry.createDirectory();
            else if (c.mode == 2)
            {
                const auto bank = jolvaBank();
                entry.replaceWithData (bank.getData(), bank.getSize());
            }
            else
                entry.replaceWithText (c.mode == 0 ? zs7708Repatch : forvaneNative);
        }

        std::optional<ScopedHome> home;
        if (c.windowOpensThere)
            home.emplace (dir);
        openWindow();

        chooseProduct (c.product);
        click (modeButton (c.mode));
        if (c.windowOpensThere)
        {
            EXPECT_EQ (console->fileBrowser_->getRoot(), dir.getChildFile (c.startIn));
        }
        else
            console->fileBrowser_->setRoot (dir.getChildFile (c.startIn));
        waitForListing();

        // A click on the first input file of the shown folder.
        for (auto& input : c.inputs)
        {
            const auto slash = input.rfind ('/');
            const auto folder = slash == std::string::npos ? std::string() : input.substr (0, slash);
            if (input.back() != '/' && folder == c.startIn)
            {
                clickRow (input.substr (folder.empty() ? 0 : slash + 1));
                break;
            }
        }

        c.act();

        EXPECT_EQ (highlightedRows(), c.highlighted);
        auto* fileBox = fileNameBox();
        ASSERT_NE (fileBox, nullptr);
        if (c.fileBox != nullptr)
        {
            EXPECT_EQ (fileBox->getText(), c.fileBox);
        }

        EXPECT_EQ (convert(), c.succeeds);

        std::set<std::string> inputs (c.inputs.begin(), c.inputs.end());
        EXPECT_EQ (newEntries (dir, inputs), c.outputs);

        closeWindow();
        dir.deleteRecursively();
    }
}

// While the browser still reads a large folder from a slow drive, its rows
// arrive and move under whatever reads them. Convert is greyed then, and what
// the window would hand over never names a file twice; a press that reaches
// the handler while the folder is read again converts nothing; and once the
// listing is complete, Convert converts exactly the files the list shows
// highlighted, each once.
TEST_F (ConsoleWindow, WhileAFolderIsListedConvertIsGreyedAndNoFileIsTakenTwice)
{
    auto dir = makeTempFolder ("velkor_listing");
    ASSERT_TRUE (dir.isDirectory());
    std::set<std::string> inputs;
    for (int i = 0; i < 2000; ++i)
    {
        const auto name = juce::String::formatted ("p%04d.repatch", i);
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (zs7708Repatch));
        inputs.insert (name.toStdString());
    }

    chooseProduct ("PelunarZS7708");
    holdReadingAt (200);
    console->fileBrowser_->setRoot (dir);

    // The rows listed so far highlighted from the first to the last (a
    // click and a shift-click), while the rest still arrive.
    for (int i = 0; i < 1000 && listing().getNumFiles() < 200; ++i)
        pump (5);
    pump (100);
    const int listedFirst = listing().getNumFiles();
    ASSERT_GE (listedFirst, 200) << "the first rows never showed";
    ASSERT_TRUE (listing().isStillLoading());
    clickRow (listing().getFile (0).getFileName());
    clickRow (listing().getFile (listedFirst - 1).getFileName(), juce::ModifierKeys::shiftModifier);

    int checksWhileListing = 0;
    for (; listing().isStillLoading(); ++checksWhileListing)
    {
        holdReadingAt (listing().getNumFiles() + 100);
        EXPECT_FALSE (console->convertButton_->isEnabled());

        const auto handedOver = console->highlightedFiles();
        std::set<juce::String> distinct;
        for (auto& file : handedOver)
            distinct.insert (file.getFullPathName());
        EXPECT_EQ ((int) distinct.size(), handedOver.size());

        pump (10);
    }
    EXPECT_GT (checksWhileListing, 0);
    readingHold.release();   // a slice may have read past the last count held at

    waitForListing();
    EXPECT_TRUE (console->convertButton_->isEnabled());
    const auto shown = highlightedRows();
    ASSERT_EQ (shown.size(), (size_t) listedFirst);

    // The browser reads the folder again (as for a refresh) and a press
    // reaches the handler before any of it is reported: refused, greyed.
    console->fileBrowser_->refresh();
    console->convertSelectedFiles();
    EXPECT_FALSE (console->alertComponent_->isCurrentlyModal());
    EXPECT_FALSE (console->convertButton_->isEnabled());
    EXPECT_EQ (newEntries (dir, inputs), std::vector<std::string>());

    waitForListing();
    EXPECT_TRUE (console->convertButton_->isEnabled());
    EXPECT_EQ (highlightedRows(), shown);
    EXPECT_TRUE (convert());

    std::vector<std::string> expected;
    for (auto& input : shown)
        expected.push_back (input.substr (0, input.size() - 8) + ".vzsp");
    expectZs7708Outputs (dir, inputs, expected);

    closeWindow();
    dir.deleteRecursively();
}

// A folder on a slow drive: Ctrl+A while its rows arrive takes every row,
// those that arrive after it too, and Convert, once the folder is listed,
// converts every file. Meanwhile the list does not scroll by itself: the
// entry at the top of the view stays there, through the select-all and
// through rows arriving above it.
TEST_F (ConsoleWindow, ASelectAllWhileRowsArriveTakesEveryRowAndTheViewStays)
{
    auto dir = makeTempFolder ("velkor_select_all");
    ASSERT_TRUE (dir.isDirectory());
    const int files = 1500;
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i)
        names.push_back (juce::String::formatted ("Chorus %04d.repatch", i).toStdString());
    std::shuffle (names.begin(), names.end(), std::mt19937 (52));
    for (auto& name : names)
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (zs7708Repatch));
    const std::set<std::string> inputs (names.begin(), names.end());

    chooseProduct ("PelunarZS7708");
    holdReadingAt (300);
    console->fileBrowser_->setRoot (dir);
    const auto waitForRows = [this] (int count)
    {
        for (int i = 0; i < 2000 && listing().getNumFiles() < count; ++i)
            pump (5);
        pump (100);   // the highlight follows with a short lag
        return listing().getNumFiles();
    };
    ASSERT_GE (waitForRows (300), 300);

    // The user scrolls a way down and clicks a row in view.
    auto& view = *rows().getViewport();
    const int rowHeight = rows().getRowHeight();
    rows().getVerticalScrollBar().setCurrentRangeStart (100 * rowHeight + rowHeight / 3);
    pump();
    const auto topOfView = [&]
    {
        const auto y = view.getViewPositionY();
        return listing().getFile (y / rowHeight).getFileName().toStdString() + " +" + std::to_string (y % rowHeight);
    };
    const auto top = topOfView();
    ASSERT_EQ (view.getViewPositionY(), 100 * rowHeight + rowHeight / 3);
    clickRow (listing().getFile (103).getFileName());
    ASSERT_EQ (topOfView(), top);

    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (highlightedRows().size(), (size_t) listing().getNumFiles());
    EXPECT_EQ (topOfView(), top) << "the select-all scrolled the list";

    for (int listed = 600; listed < files; listed += 300)
    {
        holdReadingAt (listed);
        ASSERT_GE (waitForRows (listed), listed);
        EXPECT_TRUE (listing().isStillLoading());
        EXPECT_FALSE (console->convertButton_->isEnabled());
        EXPECT_EQ (highlightedRows().size(), (size_t) listing().getNumFiles());
        EXPECT_EQ (topOfView(), top) << "with " << listed << " rows";
    }
    EXPECT_GT (view.getViewPositionY(), 100 * rowHeight + rowHeight / 3) << "no row arrived above the view";

    readingHold.release();
    waitForListing();
    EXPECT_EQ (topOfView(), top);
    EXPECT_TRUE (console->convertButton_->isEnabled());
    EXPECT_EQ (highlightedRows().size(), (size_t) files);
    EXPECT_TRUE (convert());

    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i)
        expected.push_back (juce::String::formatted ("Chorus %04d.vzsp", i).toStdString());
    expectZs7708Outputs (dir, inputs, expected);

    closeWindow();
    dir.deleteRecursively();
}

// Names starting with '~' are files of the folder they are listed in: the
// window converts them, whatever the working folder and the home folder
// hold, and a folder named so opens with a double-click.
TEST_F (ConsoleWindow, NamesStartingWithATildeConvertAndSuchAFolderOpens)
{
    auto dir = makeTempFolder ("velkor_tilde");
    ASSERT_TRUE (dir.isDirectory());
    const std::vector<std::string> bases = { "~Lead", "~", "~root", "~~x", "Plain" };
    std::set<std::string> inputs;
    for (auto& base : bases)
    {
        ASSERT_TRUE (juce::File (dir.getFullPathName() + "/" + base + ".repatch").replaceWithText (zs7708Repatch));
        inputs.insert (base + ".repatch");
    }
    const juce::File backups (dir.getFullPathName() + "/~Backups");
    ASSERT_TRUE (backups.createDirectory());
    ASSERT_TRUE (backups.getChildFile ("inner.repatch").replaceWithText (zs7708Repatch));
    inputs.insert ("~Backups/");
    inputs.insert ("~Backups/inner.repatch");

    // A working folder and a home folder where a name read as a path would land.
    auto elsewhere = makeTempFolder ("velkor_tilde_elsewhere");
    ASSERT_TRUE (elsewhere.isDirectory());
    const juce::File previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (elsewhere.setAsCurrentWorkingDirectory());

    {
        ScopedHome home (elsewhere);
        chooseProduct ("PelunarZS7708");
        console->fileBrowser_->setRoot (dir);
        waitForListing();

        pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        EXPECT_EQ (highlightedRows().size(), bases.size() + 1);
        for (auto& file : console->highlightedFiles())
            EXPECT_EQ (file.getParentDirectory(), dir) << file.getFullPathName();
        EXPECT_TRUE (convert());

        std::vector<std::string> expected;
        for (auto& base : bases)
            expected.push_back (base + ".vzsp");
        expectZs7708Outputs (dir, inputs, expected);

        // The folder opens with a double-click, its file listed and converted.
        waitForListing();
        doubleClickRow ("~Backups");
        waitForListing();
        EXPECT_EQ (console->fileBrowser_->getRoot(), backups);
        ASSERT_EQ (listing().getNumFiles(), 1);
        clickRow ("inner.repatch");
        EXPECT_TRUE (convert());
        EXPECT_EQ (backups.getChildFile ("inner.vzsp").loadFileAsString(), zs7708Native);
    }

    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    previousWorkingFolder.setAsCurrentWorkingDirectory();
    closeWindow();
    dir.deleteRecursively();
    elsewhere.deleteRecursively();
}

// Greyed while the folder is read, Convert says why to the pointer resting
// on it, and once the tip shows, how many entries are listed so far; the tip
// is gone once Convert is available. No other widget shows a tip (the
// browser's go-up button carries one of the framework's). The browser's
// reading is held mid-listing, as a drive that stops answering holds it, so
// that the folder is still being read for as long as the test looks.
TEST_F (ConsoleWindow, AGreyedConvertSaysWhyToThePointerRestingOnIt)
{
    const juce::String why = "This folder is still being read. Convert comes back once the folder is listed whole.";
    const int files = 1000;

    auto dir = makeTempFolder ("velkor_tip");
    ASSERT_TRUE (dir.isDirectory());
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE (dir.getChildFile (juce::String::formatted ("p%04d.repatch", i)).replaceWithText (zs7708Repatch));

    // On the screen's bottom right, clear of the windows that other tests
    // show on the shared display (centred, or at the top left).
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    console->setTopLeftPosition (area.getRight() - console->getWidth(), area.getBottom() - console->getHeight());
    console->addToDesktop (0);
    console->setVisible (true);
    waitForListing();
    EXPECT_TRUE (console->convertButton_->isEnabled());
    EXPECT_EQ (console->convertButton_->getTooltip(), "");

    chooseProduct ("PelunarZS7708");
    holdReadingAt (300);
    console->fileBrowser_->setRoot (dir);
    for (int i = 0; i < 1000 && listing().getNumFiles() < 300; ++i)
        pump (5);
    pump (100);
    ASSERT_TRUE (listing().isStillLoading());
    const int listed = listing().getNumFiles();
    ASSERT_GE (listed, 300);
    pump();
    EXPECT_FALSE (console->convertButton_->isEnabled());
    EXPECT_EQ (console->convertButton_->getTooltip(), why);

    const auto tipWithCount = [&why] (int count)
    {
        return why + "\n" + juce::String (count) + (count == 1 ? " entry" : " entries") + " listed so far.";
    };
    auto& tips = *console->tooltipWindow_;

    // Rests the pointer on Convert until its tip shows; whether the tip then
    // says why, with the entries listed at that moment. Tips show to the
    // program in front only, and another test's window may take the focus
    // meanwhile: the window is brought back, and coming back to the front
    // reads the folder anew, so the count is the listing's as it is then.
    const auto onConvert = console->convertButton_->getScreenBounds().getCentre();
    const auto restUntilTheTipShows = [&] (bool movePointer) -> ::testing::AssertionResult
    {
        for (int i = 0; i < 100; ++i)
        {
            if (! juce::Process::isForegroundProcess())
                console->toFront (true);
            if (movePointer)
            {
                juce::Desktop::setMousePosition (onConvert);
            }
            pump (50);

            if (tips.isVisible())
            {
                if (auto tip = tips.getTipFor (*console->convertButton_); tip.isNotEmpty())
                {
                    const auto expected = tipWithCount (listing().getNumFiles());

                    if (tip == expected)
                        return ::testing::AssertionSuccess();

                    return ::testing::AssertionFailure() << "the tip says \"" << tip << "\", not \"" << expected << "\"";
                }
            }
        }
        return ::testing::AssertionFailure() << "no tip showed";
    };

    EXPECT_TRUE (restUntilTheTipShows (true));
    EXPECT_EQ (console->convertButton_->getButtonText(), "Convert");

    // A press on the greyed button, as a user makes who finds nothing
    // happens, then rests there without moving: the tip goes while the
    // button is held, and shows again.
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
    const auto onConvertInWindow = console->convertButton_->getBounds().getCentre();
    sendToServer ({ buttonEvent (*console, onConvertInWindow, ButtonPress) });
    pump (300);
    EXPECT_FALSE (tips.isVisible());
    EXPECT_EQ (tips.getTipFor (*console->convertButton_), "");
    sendToServer ({ buttonEvent (*console, onConvertInWindow, ButtonRelease) });
    pump();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_EQ (mouse.getLastMouseDownPosition(), onConvert.toFloat()) << "the press did not reach the window";
    ASSERT_EQ (mouse.getScreenPosition(), onConvert.toFloat()) << "the pointer moved";
    EXPECT_TRUE (restUntilTheTipShows (false));
    EXPECT_FALSE (console->alertComponent_->isCurrentlyModal());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), files);

    readingHold.release();
    waitForListing();
    EXPECT_TRUE (console->convertButton_->isEnabled());
    EXPECT_EQ (console->convertButton_->getTooltip(), "");
    EXPECT_EQ (tips.getTipFor (*console->convertButton_), "");
    pump (300);
    EXPECT_FALSE (tips.isVisible());

    for (auto* child : console->fileBrowser_->getChildren())
    {
        if (auto* goUp = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_NE (goUp->getTooltip(), "");
            EXPECT_EQ (tips.getTipFor (*goUp), "");
        }
    }

    closeWindow();
    dir.deleteRecursively();
}

TEST_F (ConsoleWindow, WidgetsNamesTextsAndBounds)
{
    struct Widget { juce::Component* component; const char* name; juce::Rectangle<int> bounds; };
    const Widget widgets[] =
    {
        { console->fxNameComboBox_.get(),   "fxNameComboBox_", { 400, 35, 291, 22 } },
        { console->repatchToVp_.get(),      "repatchToVp_",    { 400, 70, 291, 22 } },
        { console->vpToRepatch_.get(),      "vpToRepatch_",    { 400, 97, 291, 22 } },
        { console->vbToFolderVp_.get(),     "vbToFolderVp_",   { 400, 124, 291, 22 } },
        { console->descriptionEditor_.get(), "",               { 400, 157, 291, 100 } },
        { console->convertButton_.get(),    "convert button",  { 400, 275, 291, 22 } },
        { console->fileBrowser_.get(),      nullptr,           { 0, 5, 400, 450 } },
        { console->alertComponent_.get(),   nullptr,           { 107, 130, 486, 200 } },
    };

    EXPECT_EQ (console->getWidth(), 700);
    EXPECT_EQ (console->getHeight(), 460);

    for (auto& w : widgets)
    {
        ASSERT_NE (w.component, nullptr);
        EXPECT_EQ (w.component->getParentComponent(), console.get());
        if (w.name != nullptr)
        {
            EXPECT_EQ (w.component->getName(), juce::String (w.name));
        }
        EXPECT_EQ (w.component->getBounds(), w.bounds) << w.name;
        EXPECT_EQ (w.component->isVisible(), w.component != console->alertComponent_.get()) << w.name;
    }

    EXPECT_EQ (console->repatchToVp_->getButtonText(), "RE Repatch -> Velkor Preset");
    EXPECT_EQ (console->vpToRepatch_->getButtonText(), "Velkor Preset -> RE Repatch");
    EXPECT_EQ (console->vbToFolderVp_->getButtonText(), "Velkor Bank -> Velkor Preset (Folder)");
    EXPECT_EQ (console->convertButton_->getButtonText(), "Convert");
    EXPECT_TRUE (console->convertButton_->isEnabled());

    for (int mode = 0; mode < 3; ++mode)
    {
        EXPECT_EQ (modeButton (mode).getRadioGroupId(), 1234);
        EXPECT_EQ (modeButton (mode).findColour (juce::ToggleButton::textColourId), juce::Colours::black);
        EXPECT_EQ (modeButton (mode).getToggleState(), mode == 0);
    }

    EXPECT_FALSE (console->fxNameComboBox_->isTextEditable());
    EXPECT_EQ (console->fxNameComboBox_->getJustificationType().getFlags(), juce::Justification::centredLeft);
    EXPECT_EQ (console->fxNameComboBox_->getTextWhenNothingSelected(), "");
    EXPECT_EQ (console->fxNameComboBox_->getTextWhenNoChoicesAvailable(), "(no choices)");

    EXPECT_TRUE (console->descriptionEditor_->isReadOnly());
    EXPECT_FALSE (console->descriptionEditor_->isCaretVisible());
    EXPECT_TRUE (console->descriptionEditor_->isMultiLine());
    EXPECT_TRUE (console->descriptionEditor_->isMultiLine());

    EXPECT_EQ (console->startFolder_, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    if (console->startFolder_.isDirectory())
    {
        EXPECT_EQ (console->fileBrowser_->getRoot(), console->startFolder_);
    }
    EXPECT_FALSE (console->fileBrowser_->isSaveMode());
    EXPECT_EQ (dynamic_cast<juce::LookAndFeel_V3*> (&juce::LookAndFeel::getDefaultLookAndFeel()), &console->lookAndFeel_);
}

TEST_F (ConsoleWindow, ChooserHoldsTheProductsInThreeGroups)
{
    auto& box = *console->fxNameComboBox_;
    ASSERT_EQ (box.getNumItems(), 22);

    juce::StringArray shown;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        shown.add (it.getItem().isSeparator ? juce::String ("--") : it.getItem().text);

    juce::StringArray expected;
    for (auto& p : products)
    {
        expected.add (p.chooserText);
        if (expected.size() == 6 || expected.size() == 19)
            expected.add ("--");
    }
    EXPECT_EQ (shown, expected);

    for (int i = 0; i < 22; ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);
}

TEST_F (ConsoleWindow, FirstUpdateArrivesFromTheMessageLoop)
{
    closeWindow();
    console = std::make_unique<MainContentComponent>();

    // Before the loop runs: the constructor's filter and description.
    EXPECT_EQ (console->wildcard_, "*.repatch");
    EXPECT_EQ (console->descriptionEditor_->getText(), juce::String (products[0].descriptions[0]));
    auto* constructorFilter = console->fileFilter_.get();

    pump();
    EXPECT_EQ (console->fxNameComboBox_->getText(), "TarvolinJolva");
    EXPECT_NE (console->fileFilter_.get(), constructorFilter);
    EXPECT_EQ (console->wildcard_, "*.repatch");
    EXPECT_TRUE (console->vbToFolderVp_->isVisible());
    EXPECT_EQ (console->descriptionEditor_->getText(), juce::String (products[0].descriptions[0]));
}

TEST_F (ConsoleWindow, EveryProductAndModeSetsWildcardBankButtonAndDescription)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        click (modeButton (mode));
        ASSERT_EQ (console->conversionMode_, mode);

        for (auto& p : products)
        {
            chooseProduct (p.chooserText);
            const juce::String wildcard = mode == 0 ? "*.repatch" : mode == 1 ? p.mode1Wildcard : p.mode2Wildcard;
            const bool hasBanks = juce::String (p.mode2Wildcard) != "*.*";

            EXPECT_EQ (console->wildcard_, wildcard) << p.chooserText << " mode " << mode;
            EXPECT_TRUE (console->fileFilter_->isFileSuitable (juce::File ("/x/a" + wildcard.fromFirstOccurrenceOf ("*", false, false))));
            EXPECT_EQ (console->vbToFolderVp_->isVisible(), hasBanks) << p.chooserText;
            EXPECT_EQ (console->descriptionEditor_->getText(), juce::String (p.descriptions[mode]))
                << p.chooserText << " mode " << mode;
            EXPECT_EQ (console->conversionMode_, mode);
        }
    }
}

TEST_F (ConsoleWindow, BankModeStaysWhenAProductWithoutBanksIsChosen)
{
    click (*console->vbToFolderVp_);
    chooseProduct ("TarvolinDunmaris");

    EXPECT_FALSE (console->vbToFolderVp_->isVisible());
    EXPECT_TRUE (console->vbToFolderVp_->getToggleState());
    EXPECT_EQ (console->conversionMode_, 2);
    EXPECT_EQ (console->wildcard_, "*.*");
    EXPECT_EQ (console->descriptionEditor_->getText(), "Choose conversion type");
    EXPECT_TRUE (console->fileFilter_->isFileSuitable (juce::File ("/x/NOEXTENSION")));

    chooseProduct ("TarvolinJolva");
    EXPECT_TRUE (console->vbToFolderVp_->isVisible());
    EXPECT_TRUE (console->vbToFolderVp_->getToggleState());
    EXPECT_EQ (console->wildcard_, "*.vjb");
}

TEST_F (ConsoleWindow, ClickingTheSelectedModeAgainChangesNothing)
{
    click (*console->vpToRepatch_);
    chooseProduct ("PelunarZN7707");
    const auto description = console->descriptionEditor_->getText();
    EXPECT_EQ (console->wildcard_, "*.vznp");

    click (*console->vpToRepatch_);
    EXPECT_EQ (console->conversionMode_, 1);
    EXPECT_TRUE (console->vpToRepatch_->getToggleState());
    EXPECT_FALSE (console->repatchToVp_->getToggleState());
    EXPECT_EQ (console->wildcard_, "*.vznp");
    EXPECT_EQ (console->descriptionEditor_->getText(), description);
}

TEST_F (ConsoleWindow, FilterListsCapitalisedExtensionsAndEveryFolder)
{
    click (*console->vpToRepatch_);
    chooseProduct ("TarvolinForvane");

    EXPECT_TRUE (console->fileFilter_->isFileSuitable (juce::File ("/x/PRESET.VFOP")));
    EXPECT_FALSE (console->fileFilter_->isFileSuitable (juce::File ("/x/preset.repatch")));
    EXPECT_TRUE (console->fileFilter_->isDirectorySuitable (juce::File ("/x/Any Folder")));
    EXPECT_TRUE (console->fileBrowser_->isFileSuitable (juce::File ("/x/PRESET.VFOP")));
}

TEST_F (ConsoleWindow, ReplacedFiltersSurviveRepeatedSwitchingWhileTheBrowserScans)
{
    auto dir = makeTempFolder ("velkor_scan");
    ASSERT_TRUE (dir.isDirectory());
    for (int i = 0; i < 400; ++i)
        dir.getChildFile ("p" + juce::String (i) + (i % 2 == 0 ? ".repatch" : ".vzsp")).create();
    console->fileBrowser_->setRoot (dir);

    for (int round = 0; round < 60; ++round)
    {
        chooseProduct (round % 2 == 0 ? "PelunarZS7708" : "TarvolinJolva");
        click (modeButton (round % 3));
        EXPECT_TRUE (console->fileBrowser_->isFileSuitable (juce::File ("/x/a" + console->wildcard_.substring (1)))
                       || console->wildcard_ == "*.*");
    }

    closeWindow();   // destroys the browser while it may still be scanning
    dir.deleteRecursively();
}

TEST_F (ConsoleWindow, AlertForSuccessAndFailure)
{
    auto& alert = *console->alertComponent_;
    juce::String opened;
    alert.openFolder = [&] (const juce::String& path) { opened = path; return true; };

    console->createPopUpMenu (0, "/some/folder");
    EXPECT_TRUE (alert.isVisible());
    EXPECT_TRUE (alert.isCurrentlyModal());
    EXPECT_EQ (alert.titleText_->getText(), "Preset(s) Convertion Succeed");
    EXPECT_EQ (alert.titleText_->getBounds(), juce::Rectangle<int> (49, 60, 389, 80));
    EXPECT_EQ (alert.okButton_->getButtonText(), "OK");
    EXPECT_EQ (alert.okButton_->getName(), "OK");
    EXPECT_EQ (alert.okButton_->getBounds(), juce::Rectangle<int> (129, 154, 108, 30));
    EXPECT_TRUE (alert.goToFolderButton_->isVisible());
    EXPECT_EQ (alert.goToFolderButton_->getButtonText(), "Go To Folder");
    EXPECT_EQ (alert.goToFolderButton_->getName(), "Go To Folder");
    EXPECT_EQ (alert.goToFolderButton_->getBounds(), juce::Rectangle<int> (248, 154, 108, 30));
    EXPECT_EQ (console->getIndexOfChildComponent (console->fileBrowser_.get()), 0);
    EXPECT_TRUE (alert.titleText_->getFont().isBold());
    EXPECT_EQ (alert.titleText_->getFont().getHeight(), 15.0f);

    click (*alert.goToFolderButton_);
    EXPECT_EQ (opened, "/some/folder");
    EXPECT_FALSE (alert.isVisible());
    EXPECT_FALSE (alert.isCurrentlyModal());

    console->createPopUpMenu (2, "/other");
    EXPECT_TRUE (alert.isVisible());
    EXPECT_EQ (alert.titleText_->getText(), "Preset(s) Conversion Failed!");
    EXPECT_FALSE (alert.goToFolderButton_->isVisible());
    EXPECT_EQ (alert.okButton_->getBounds(), juce::Rectangle<int> (189, 154, 108, 30));
    EXPECT_EQ (alert.folderPath_, "/some/folder");

    click (*alert.okButton_);
    EXPECT_FALSE (alert.isVisible());
    EXPECT_FALSE (alert.isCurrentlyModal());
}

TEST_F (ConsoleWindow, GoToFolderHandsTheFolderToTheOpenerAsItIs)
{
    auto scratch = makeTempFolder ("velkor_open");
    ASSERT_TRUE (scratch.isDirectory());
    {
        OpenerStandIn opener (scratch);
        const auto target = scratch.getChildFile ("packs").getChildFile ("$(touch PWNED) `touch PWNED2`; \"x\" & $HOME");
        ASSERT_TRUE (target.createDirectory());

        console->createPopUpMenu (0, target.getFullPathName());
        click (*console->alertComponent_->goToFolderButton_);

        EXPECT_FALSE (console->alertComponent_->isVisible());
        EXPECT_EQ (opener.nextArguments(), std::vector<std::string> { target.getFullPathName().toStdString() });
        EXPECT_EQ (opener.traces(), juce::StringArray());
    }
    scratch.deleteRecursively();
}

TEST_F (ConsoleWindow, ConvertRunsTheBatchOnTheBrowserSelection)
{
    auto dir = makeTempFolder ("velkor_convert");
    ASSERT_TRUE (dir.isDirectory());
    const char* repatch =
        "<JukeboxPatch version=\"1.0\"><Properties deviceProductID=\"com.velkor.PelunarZS7708\">"
        "<Object name=\"custom_properties\"><Value property=\"rate\">0.5</Value></Object>"
        "</Properties></JukeboxPatch>";
    dir.getChildFile ("A.repatch").replaceWithText (repatch);
    dir.getChildFile ("B.repatch").replaceWithText (repatch);
    dir.getChildFile ("C.vzsp").replaceWithText ("not listed in mode 0");

    chooseProduct ("PelunarZS7708");
    console->fileBrowser_->setRoot (dir);

    auto* list = dynamic_cast<juce::ListBox*> (console->fileBrowser_->getDisplayComponent());
    ASSERT_NE (list, nullptr);
    for (int i = 0; i < 100 && list->getModel()->getNumRows() < 2; ++i)
        pump (20);
    ASSERT_EQ (list->getModel()->getNumRows(), 2);

    juce::String opened;
    console->alertComponent_->openFolder = [&] (const juce::String& path) { opened = path; return true; };

    // The list box counts its rows from the message loop, after the listing
    // has them; until then a selection of both rows does not take.
    for (int i = 0; i < 100 && console->fileBrowser_->getNumSelectedFiles() != 2; ++i)
    {
        list->selectRangeOfRows (0, 1);
        pump (20);
    }
    ASSERT_EQ (console->fileBrowser_->getNumSelectedFiles(), 2);
    click (*console->convertButton_);

    EXPECT_TRUE (dir.getChildFile ("A.vzsp").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("B.vzsp").existsAsFile());
    EXPECT_EQ (dir.getChildFile ("A.vzsp").loadFileAsString().fromFirstOccurrenceOf ("<Value property=\"rate\"", true, false)
                                                       .upToFirstOccurrenceOf ("</Value>", true, false),
               "<Value property=\"rate\" type=\"number\">0.5</Value>");
    EXPECT_TRUE (console->alertComponent_->isCurrentlyModal());
    EXPECT_EQ (console->alertComponent_->titleText_->getText(), "Preset(s) Convertion Succeed");

    click (*console->alertComponent_->goToFolderButton_);
    EXPECT_EQ (opened, dir.getFullPathName());

    // The rescan lists the new outputs once mode 1 offers them.
    click (*console->vpToRepatch_);
    for (int i = 0; i < 100 && list->getModel()->getNumRows() < 3; ++i)
        pump (20);
    EXPECT_EQ (list->getModel()->getNumRows(), 3);

    // Nothing selected: the failure alert, nothing written.
    list->deselectAllRows();
    click (*console->convertButton_);
    EXPECT_EQ (console->alertComponent_->titleText_->getText(), "Preset(s) Conversion Failed!");
    EXPECT_FALSE (console->alertComponent_->goToFolderButton_->isVisible());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 5);

    closeWindow();
    dir.deleteRecursively();
}

// A file too large to read, highlighted beside a good one: the good one
// converts, the large one fails unread, and the console reports failure.
TEST_F (ConsoleWindow, AFileTooLargeToReadFailsAloneInTheWindow)
{
    auto dir = makeTempFolder ("velkor_large");
    ASSERT_TRUE (dir.isDirectory());
    ASSERT_TRUE (dir.getChildFile ("good.repatch").replaceWithText (
        "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"/></JukeboxPatch>"));
    const auto big = dir.getChildFile ("big.repatch");
    ASSERT_TRUE (big.create().wasOk());
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), 20ll << 30), 0);

    chooseProduct ("PelunarZS7708");
    console->fileBrowser_->setRoot (dir);
    waitForListing();
    clickRow ("big.repatch");
    clickRow ("good.repatch", juce::ModifierKeys::commandModifier);
    ASSERT_EQ (highlightedRows(), (std::vector<std::string> { "big.repatch", "good.repatch" }));

    EXPECT_FALSE (convert());
    EXPECT_TRUE (dir.getChildFile ("good.vzsp").existsAsFile());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    closeWindow();
    dir.deleteRecursively();
}

// The browser keeps the files chosen before its filter changes; Convert must
// still convert only what the browser shows as highlighted.
TEST_F (ConsoleWindow, ConvertNeverConvertsAFileHiddenByAProductOrModeChange)
{
    // Every input is a native preset whatever its extension, so converting the
    // hidden file in the new product or mode would succeed and leave an output.
    const char* native =
        "<velkorPatch version=\"1.0\"><DeviceName>x</DeviceName>"
        "<Properties deviceProductID=\"com.velkor.TarvolinForvane\" deviceVersion=\"1.0\" presetVersion=\"1.0\"/>"
        "</velkorPatch>";
    const juce::StringArray inputs { "F.vfop", "J.vjp", "X.repatch" };

    struct Case
    {
        const char* change;
        int modeBefore;          // Tarvolin Forvane in this mode, with `hidden` selected
        const char* hidden;
        const char* productAfter;
        int modeAfter;
        const char* shown;       // the one file listed after the change
        const char* output;      // what converting `shown` writes
    };
    const Case cases[] =
    {
        { "product", 1, "F.vfop",    "TarvolinJolva",   1, "J.vjp",  "J.repatch" },
        { "mode",    0, "X.repatch", "TarvolinForvane", 1, "F.vfop", "F.repatch" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        openWindow();

        auto dir = makeTempFolder ("velkor_hidden");
        ASSERT_TRUE (dir.isDirectory());
        for (auto& name : inputs)
            dir.getChildFile (name).replaceWithText (native);

        auto folderContents = [&dir]
        {
            juce::StringArray names;
            for (auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            names.sort (false);
            return names.joinIntoString (" ");
        };

        chooseProduct ("TarvolinForvane");
        click (modeButton (c.modeBefore));
        console->fileBrowser_->setRoot (dir);
        ASSERT_TRUE (selectListedFile (dir.getChildFile (c.hidden)));
        ASSERT_EQ (console->fileBrowser_->getNumSelectedFiles(), 1);
        ASSERT_EQ (console->fileBrowser_->getSelectedFile (0), dir.getChildFile (c.hidden));
        auto* fileBox = fileNameBox();
        ASSERT_NE (fileBox, nullptr);
        EXPECT_EQ (fileBox->getText(), c.hidden);

        chooseProduct (c.productAfter);
        if (c.modeAfter != c.modeBefore)
            click (modeButton (c.modeAfter));

        // Let the rescan under the new filter finish.
        auto* list = dynamic_cast<juce::ListBox*> (console->fileBrowser_->getDisplayComponent());
        ASSERT_NE (list, nullptr);
        for (int i = 0; i < 100 && list->getModel()->getNumRows() != 1; ++i)
            pump (20);
        pump (100);
        ASSERT_EQ (list->getModel()->getNumRows(), 1);

        EXPECT_EQ (list->getNumSelectedRows(), 0);
        EXPECT_TRUE (console->highlightedFiles().isEmpty());
        EXPECT_EQ (fileBox->getText(), "");

        // Nothing selected: the failure alert, and the hidden file is not converted.
        click (*console->convertButton_);
        EXPECT_EQ (console->alertComponent_->titleText_->getText(), "Preset(s) Conversion Failed!");
        EXPECT_EQ (folderContents(), inputs.joinIntoString (" "));
        click (*console->alertComponent_->okButton_);

        // The listed file, once selected, is the one converted.
        ASSERT_TRUE (selectListedFile (dir.getChildFile (c.shown)));
        click (*console->convertButton_);
        EXPECT_EQ (console->alertComponent_->titleText_->getText(), "Preset(s) Convertion Succeed");
        auto expected = inputs;
        expected.add (c.output);
        expected.sort (false);
        EXPECT_EQ (folderContents(), expected.joinIntoString (" "));
        click (*console->alertComponent_->okButton_);

        closeWindow();
        dir.deleteRecursively();
    }
}

// A call that waits for the X server's answer reads the input that came
// meanwhile into the X library's queue, where the framework does not look
// until more data arrives on the connection. A click read so, and nothing
// after it, is handled once the window takes in a change of the listing.
TEST_F (ConsoleWindow, AClickAlreadyReadFromTheServerIsHandledOnceTheListingChanges)
{
    auto dir = makeTempFolder ("velkor_input");
    ASSERT_TRUE (dir.isDirectory());
    ASSERT_TRUE (dir.getChildFile ("a.repatch").replaceWithText (zs7708Repatch));
    console->fileBrowser_->setRoot (dir);
    console->addToDesktop (0);
    console->setVisible (true);
    waitForListing();

    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
    ASSERT_GE (clickThroughTheServer (*console, *console->vpToRepatch_), 2);

    console->fileBrowser_->refresh();
    waitForListing();
    EXPECT_EQ (console->conversionMode_, 1);
    EXPECT_TRUE (console->vpToRepatch_->getToggleState());

    closeWindow();
    dir.deleteRecursively();
}

// A call that waits for the X server's answer reads the input that came
// meanwhile into the X library's queue. A click read so is handled with no
// input after it and nothing else happening in the window.
TEST_F (ConsoleWindow, AClickTheXLibraryHasQueuedIsHandledWithoutFurtherInput)
{
    console->addToDesktop (0);
    console->setVisible (true);
    pump (200);

    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
    ASSERT_GE (clickThroughTheServer (*console, *console->vpToRepatch_), 2);

    for (int i = 0; i < 50 && console->conversionMode_ != 1; ++i)
        pump (20);
    EXPECT_EQ (console->conversionMode_, 1);
    EXPECT_TRUE (console->vpToRepatch_->getToggleState());
}

// The folder the window opens in holds names of every kind: each file is a
// row of its own, under its own bytes, and Ctrl+A and Convert convert each
// under its own name. A byte that forms no character shows as the
// replacement character, a visible mark.
TEST_F (ConsoleWindow, EveryFileOfAnyNameIsARowOfItsOwnAndConvertsUnderItsOwnName)
{
    auto dir = makeTempFolder ("velkor_names");
    ASSERT_TRUE (dir.isDirectory());
    const std::string folder = dir.getFullPathName().toStdString();

    std::vector<std::string> bases = {
        "\x80 Ambient Pad Chorus with long tail and shimmer", std::string ("\x80") + std::string (100, 'L'),
        "\xc9t\xe9 Clean", "\xe9t\xe9 Clean", "Cut euro \xe2\x82", "Emoji \xf0\x9f", "Caf\xc3", "FF \xff x",
        "FRAN\x80" "AIS Lead", "Pre\xc0\x80set", "a\xc0\xaf" "b", "\xc0\xae\xc0\xae", "Over \xe0\x80\x80 x",
        "Five \xf8\x88\x80\x80\x80 x", "\xed\xb2\x80", "Cr\xc3\xa8me", "Lead",
    };
    for (int i = 0; i < 20; ++i)
        bases.push_back ("\x80 Pad " + std::to_string (i));

    std::set<std::string> rowsExpected, outputsExpected;
    for (auto& base : bases)
    {
        const auto name = base + ".repatch";
        const int fd = ::open ((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, zs7708Repatch, std::strlen (zs7708Repatch)), (ssize_t) std::strlen (zs7708Repatch));
        ::close (fd);
        rowsExpected.insert (name);
        outputsExpected.insert (base + ".vzsp");
    }
    ASSERT_TRUE (dir.getChildFile (".hidden.repatch").replaceWithText (zs7708Repatch));

    {
        ScopedHome home (dir);
        openWindow();
    }
    chooseProduct ("PelunarZS7708");
    click (modeButton (0));
    ASSERT_EQ (console->fileBrowser_->getRoot(), dir);
    waitForListing();

    std::set<std::string> rowsShown;
    juce::DirectoryContentsList::FileInfo info;
    for (int row = 0; row < listing().getNumFiles(); ++row)
        if (listing().getFileInfo (row, info))
            rowsShown.insert (info.filename.toStdString());
    EXPECT_EQ (listing().getNumFiles(), (int) rowsExpected.size());
    EXPECT_EQ (rowsShown, rowsExpected);

    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (console->fileBrowser_->getNumSelectedFiles(), (int) rowsExpected.size());
    EXPECT_TRUE (convert());

    std::set<std::string> outputs;
    for (auto& entry : newEntries (dir, rowsExpected))
        outputs.insert (entry);
    outputsExpected.insert (".hidden.repatch");
    EXPECT_EQ (outputs, outputsExpected);
    for (auto& base : bases)
        EXPECT_EQ (juce::File (juce::String (juce::CharPointer_UTF8 ((folder + "/" + base + ".vzsp").c_str()))).loadFileAsString(),
                   zs7708Native);

    // Drawn, such a byte is the replacement character; the characters
    // around it are as they are.
    const auto drawn = [] (const char* bytes)
    {
        juce::Image image (juce::Image::RGB, 120, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (juce::CharPointer_UTF8 (bytes)), image.getBounds(), juce::Justification::left, false);
        juce::MemoryOutputStream pixels;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.writeInt ((int) image.getPixelAt (x, y).getARGB());
        return pixels.getMemoryBlock();
    };
    EXPECT_EQ (drawn ("a\x80" "b"), drawn ("a\xef\xbf\xbd" "b"));
    EXPECT_EQ (drawn ("a\xc0\xaf" "b"), drawn ("a\xef\xbf\xbd\xef\xbf\xbd" "b"));
    EXPECT_NE (drawn ("a\x80" "b"), drawn ("ab"));

    closeWindow();
    dir.deleteRecursively();
}

namespace
{
    // The pixels of an image, to compare two drawings.
    juce::MemoryBlock pixelsOf (const juce::Image& image)
    {
        juce::MemoryOutputStream pixels;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.writeInt ((int) image.getPixelAt (x, y).getARGB());
        return pixels.getMemoryBlock();
    }

    // `count` names of `length` characters, numbered from 0 in natural order.
    std::vector<std::string> longNames (int count, size_t length, const std::string& extension)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
        {
            auto name = juce::String::formatted ("Factory Bank 2019 - Ambient Pads and Evolving Textures for C%05d ", i).toStdString();
            name.resize (length - extension.size(), 'x');
            names.push_back (name + extension);
        }
        return names;
    }
}

// Text drawn millions of pixels along a line, as the glyphs of a long line
// are, whichever way: what can be seen is drawn, and what cannot is left out
// (never moved out of the renderer's range of positions).
TEST (TextFarAlongALine, IsLeftOutAndWhatCanBeSeenIsDrawn)
{
    const auto draw = [] (std::initializer_list<float> positions)
    {
        juce::Image image (juce::Image::RGB, 300, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        juce::GlyphArrangement glyphs;
        for (auto x : positions)
            glyphs.addLineOfText (juce::Font (15.0f), "Preset 00000.repatch, ", x, 16.0f);
        glyphs.draw (g);
        return pixelsOf (image);
    };

    const auto seen = draw ({ 10.0f });
    EXPECT_NE (seen, draw ({}));
    for (auto far : { 1.0e7f, 3.0e8f, 4.0e9f })
    {
        SCOPED_TRACE (far);
        EXPECT_EQ (draw ({ -far, 10.0f, far }), seen);
    }
}

// A select-all in a folder whose names join to millions of characters, made
// while rows still arrive and once the folder is listed: the window is
// drawn, the "file:" box names the first file and says how many more are
// highlighted, and Convert converts every file.
TEST_F (ConsoleWindow, ASelectAllOfNamesMillionsOfCharactersLongIsDrawnAndConverted)
{
    auto dir = makeTempFolder ("velkor_long_names");
    ASSERT_TRUE (dir.isDirectory());
    const int files = 8200;
    const auto names = longNames (files, 250, ".repatch");   // joined with ", ": 2.07 million characters
    std::vector<std::string> shuffled (names);
    std::shuffle (shuffled.begin(), shuffled.end(), std::mt19937 (57));
    for (auto& name : shuffled)
    {
        // Written in place: the framework's temporary file would take a name too long.
        const int fd = ::open ((dir.getFullPathName() + "/" + name).toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (fd, 0) << name;
        ASSERT_EQ (::write (fd, zs7708Repatch, std::strlen (zs7708Repatch)), (ssize_t) std::strlen (zs7708Repatch));
        ::close (fd);
    }
    const std::set<std::string> inputs (names.begin(), names.end());
    const juce::String boxText = juce::String (names.front()) + " and " + juce::String (files - 1) + " more";

    console->addToDesktop (0);
    console->setVisible (true);
    chooseProduct ("PelunarZS7708");
    const auto drawWindow = [this]
    {
        console->repaint();
        pump (100);
        return console->createComponentSnapshot (console->getLocalBounds());
    };

    // While rows arrive.
    holdReadingAt (1000);
    console->fileBrowser_->setRoot (dir);
    for (int i = 0; i < 2000 && listing().getNumFiles() < 1000; ++i)
        pump (5);
    ASSERT_TRUE (listing().isStillLoading());
    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    drawWindow();
    readingHold.release();
    waitForListing();
    EXPECT_FALSE (drawWindow().isNull());
    EXPECT_EQ (highlightedRows().size(), (size_t) files);
    EXPECT_EQ (fileNameBox()->getText(), boxText);

    // Listed.
    rows().selectRowsBasedOnModifierKeys (rowOf (names[5]), {}, true);   // a click released on a highlighted row
    pump();
    EXPECT_EQ (highlightedRows().size(), 1u);
    EXPECT_EQ (fileNameBox()->getText(), juce::String (names[5]));
    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_FALSE (drawWindow().isNull());
    EXPECT_EQ (highlightedRows().size(), (size_t) files);
    EXPECT_EQ (fileNameBox()->getText(), boxText);

    EXPECT_TRUE (convert());
    std::vector<std::string> expected;
    for (auto& name : names)
        expected.push_back (name.substr (0, name.size() - 8) + ".vzsp");
    expectZs7708Outputs (dir, inputs, expected);

    closeWindow();
    dir.deleteRecursively();
}

// The "file:" box reports its loss of focus by a posted message, handled
// late: while rows arrive, or once a batch's rescan has started. Either way
// the highlight stays the user's: a select-all keeps taking every row, and
// after a batch the files converted are highlighted again.
TEST_F (ConsoleWindow, AClickIntoTheFileBoxLeavesTheHighlightAsTheUserLeftIt)
{
    // A click into the box, then on `elsewhere`: the box takes the focus and,
    // losing it, posts the message that makes the browser report its
    // highlight again. Another test's window on the shared display may take
    // the focus meanwhile, so that report is also made here as the message
    // makes it.
    const auto clickIntoTheBoxThenOn = [this] (juce::Component& elsewhere)
    {
        fileNameBox()->grabKeyboardFocus();
        pump();
        elsewhere.grabKeyboardFocus();
        pump();
        console->fileBrowser_->selectionChanged();
        pump();
    };

    // While rows arrive: Ctrl+A, a click into the box, then one into the description.
    {
        auto dir = makeTempFolder ("velkor_file_box");
        ASSERT_TRUE (dir.isDirectory());
        std::set<std::string> inputs;
        std::vector<std::string> expected;
        for (int i = 0; i < 300; ++i)
        {
            const auto name = juce::String::formatted ("Preset %05d", i);
            ASSERT_TRUE (dir.getChildFile (name + ".repatch").replaceWithText (zs7708Repatch));
            inputs.insert ((name + ".repatch").toStdString());
            expected.push_back ((name + ".vzsp").toStdString());
        }

        chooseProduct ("PelunarZS7708");
        holdReadingAt (100);
        console->fileBrowser_->setRoot (dir);
        for (int i = 0; i < 2000 && listing().getNumFiles() < 100; ++i)
            pump (5);
        ASSERT_TRUE (listing().isStillLoading());
        pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));

        holdReadingAt (200);
        for (int i = 0; i < 2000 && listing().getNumFiles() < 200; ++i)
            pump (5);
        clickIntoTheBoxThenOn (*console->descriptionEditor_);
        ASSERT_TRUE (listing().isStillLoading());

        readingHold.release();
        waitForListing();
        EXPECT_EQ (highlightedRows().size(), inputs.size());
        EXPECT_TRUE (convert());
        expectZs7708Outputs (dir, inputs, expected);
        dir.deleteRecursively();
    }

    // Before a batch's rescan: banks highlighted by Ctrl+A, a click into
    // the box, then a click on Convert, which takes the focus.
    {
        openWindow();
        auto dir = makeTempFolder ("velkor_file_box_banks");
        ASSERT_TRUE (dir.isDirectory());
        std::set<std::string> inputs;
        std::vector<std::string> banks, firstOutputs, secondOutputs;
        for (int i = 0; i < 40; ++i)
        {
            const auto name = juce::String::formatted ("Bank %02d", i).toStdString();
            const auto bank = jolvaBank();
            ASSERT_TRUE (dir.getChildFile (name + ".vjb").replaceWithData (bank.getData(), bank.getSize()));
            inputs.insert (name + ".vjb");
            banks.push_back (name + ".vjb");
            firstOutputs.push_back (name + "/");
            secondOutputs.push_back (name + "(1)/");
        }

        chooseProduct ("TarvolinJolva");
        click (modeButton (2));
        console->fileBrowser_->setRoot (dir);
        waitForListing();
        pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        ASSERT_EQ (highlightedRows(), banks);

        // The press on Convert takes the focus from the box; its message is
        // handled once the batch is over and the rescan started.
        readingHold.holdAll (listing());
        pump();
        fileNameBox()->grabKeyboardFocus();
        click (*console->convertButton_);
        ASSERT_TRUE (console->alertComponent_->isCurrentlyModal());
        EXPECT_EQ (console->alertComponent_->titleText_->getText(), "Preset(s) Convertion Succeed");
        clickIntoTheBoxThenOn (*console->convertButton_);
        EXPECT_TRUE (listing().isStillLoading());
        EXPECT_EQ (listing().getNumFiles(), 0);
        click (*console->alertComponent_->okButton_);
        readingHold.release();
        waitForListing();
        EXPECT_EQ (highlightedRows(), banks);
        EXPECT_EQ (newEntries (dir, inputs), firstOutputs);

        EXPECT_TRUE (convert());
        auto allOutputs = firstOutputs;
        allOutputs.insert (allOutputs.end(), secondOutputs.begin(), secondOutputs.end());
        std::sort (allOutputs.begin(), allOutputs.end());
        EXPECT_EQ (newEntries (dir, inputs), allOutputs);
        closeWindow();
        dir.deleteRecursively();
    }
}

// After a batch the view goes back to the entry the user left at its top,
// with every row highlighted, however slowly the rescan lists: here it is
// held with a few rows listed, then read on in steps.
TEST_F (ConsoleWindow, AfterABatchTheViewGoesBackToTheEntryAtItsTop)
{
    auto dir = makeTempFolder ("velkor_view");
    ASSERT_TRUE (dir.isDirectory());
    std::set<std::string> inputs;
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i)
    {
        const auto name = juce::String::formatted ("Preset %05d", i);
        ASSERT_TRUE (dir.getChildFile (name + ".repatch").replaceWithText (zs7708Repatch));
        inputs.insert ((name + ".repatch").toStdString());
        expected.push_back ((name + ".vzsp").toStdString());
    }

    chooseProduct ("PelunarZS7708");
    console->fileBrowser_->setRoot (dir);
    waitForListing();
    clickRow ("Preset 00000.repatch");
    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    ASSERT_EQ (highlightedRows().size(), inputs.size());

    auto& view = *rows().getViewport();
    const int rowHeight = rows().getRowHeight();
    const auto topOfView = [&]
    {
        const auto y = view.getViewPositionY();
        return listing().getFile (y / rowHeight).getFileName().toStdString() + " +" + std::to_string (y % rowHeight);
    };
    rows().getVerticalScrollBar().setCurrentRangeStart (82 * rowHeight + rowHeight / 2);
    pump();
    const auto top = topOfView();
    ASSERT_EQ (top, "Preset 00082.repatch +" + std::to_string (rowHeight / 2));

    holdReadingAt (30);
    EXPECT_TRUE (convert());
    for (int listed : { 30, 130, 330 })
    {
        holdReadingAt (listed);
        for (int i = 0; i < 2000 && listing().getNumFiles() < listed; ++i)
            pump (5);
        pump (50);
        ASSERT_TRUE (listing().isStillLoading());
    }
    readingHold.release();
    waitForListing();
    EXPECT_EQ (topOfView(), top);
    EXPECT_EQ (highlightedRows().size(), inputs.size());
    expectZs7708Outputs (dir, inputs, expected);

    closeWindow();
    dir.deleteRecursively();
}

// Smaller things met while a folder lists: Ctrl+H greys Convert before a
// row of the new reading arrives; End brings the last row listed into view
// and it stays there as rows arrive above it; a folder removed while it is
// listed leaves nothing highlighted once a batch has failed on it.
TEST_F (ConsoleWindow, WhileAFolderListsConvertGreysAtOnceTheRowAskedForStaysAndAGoneFolderHighlightsNothing)
{
    auto dir = makeTempFolder ("velkor_while_listing");
    ASSERT_TRUE (dir.isDirectory());
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i)
        names.push_back (juce::String::formatted ("Preset %05d.repatch", i).toStdString());
    std::shuffle (names.begin(), names.end(), std::mt19937 (57));
    for (auto& name : names)
        ASSERT_TRUE (dir.getChildFile (name).replaceWithText (zs7708Repatch));

    chooseProduct ("PelunarZS7708");
    console->fileBrowser_->setRoot (dir);
    waitForListing();
    ASSERT_TRUE (console->convertButton_->isEnabled());

    // Ctrl+H: greyed before the reading's first slice.
    readingHold.holdAll (listing());
    pump();
    console->fileBrowser_->keyPressed (juce::KeyPress ('h', juce::ModifierKeys::commandModifier, 0));
    pump();
    EXPECT_EQ (listing().getNumFiles(), 0);
    EXPECT_FALSE (console->convertButton_->isEnabled());

    // End, then rows arriving above the row it brought into view.
    holdReadingAt (300);
    for (int i = 0; i < 2000 && listing().getNumFiles() < 300; ++i)
        pump (5);
    pump (100);
    pressKeys (juce::KeyPress (juce::KeyPress::endKey));
    auto& view = *rows().getViewport();
    const int rowHeight = rows().getRowHeight();
    const auto placeOf = [&] (const juce::String& name)
    {
        for (int row = 0; row < listing().getNumFiles(); ++row)
            if (listing().getFile (row).getFileName() == name)
                return row * rowHeight - view.getViewPositionY();
        return -1;
    };
    ASSERT_EQ (rows().getNumSelectedRows(), 1);
    const auto asked = listing().getFile (rows().getLastRowSelected()).getFileName();
    const auto place = placeOf (asked);
    ASSERT_GE (place, 0);
    ASSERT_LT (place, view.getViewHeight());
    for (int listed : { 600, 900, 1200 })
    {
        holdReadingAt (listed);
        for (int i = 0; i < 2000 && listing().getNumFiles() < listed; ++i)
            pump (5);
        pump (100);
        EXPECT_EQ (placeOf (asked), place) << "with " << listing().getNumFiles() << " rows";
    }
    readingHold.release();
    waitForListing();
    EXPECT_EQ (placeOf (asked), place);

    // A folder removed while it lists.
    pressKeys (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    holdReadingAt (300);
    console->fileBrowser_->refresh();
    for (int i = 0; i < 2000 && listing().getNumFiles() < 300; ++i)
        pump (5);
    ASSERT_TRUE (dir.deleteRecursively());
    readingHold.release();
    waitForListing();
    EXPECT_FALSE (convert());
    waitForListing();
    EXPECT_EQ (listing().getNumFiles(), 0);
    EXPECT_TRUE (highlightedRows().empty());
    EXPECT_TRUE (console->highlightedFiles().isEmpty());
}

TEST (MainWindowShell, InitialiseOpensTheWindowAndShutdownClosesIt)
{
    VelkorPresetConverterApplication application;
    EXPECT_EQ (application.getApplicationName(), "VelkorPresetConverter");
    EXPECT_EQ (application.getApplicationVersion(), "0.4.0");
    EXPECT_TRUE (application.moreThanOneInstanceAllowed());

    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    application.initialise ({});
    ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1);

    auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (windowsBefore));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Velkor Preset Converter 0.4.0");
    EXPECT_EQ (window->getWidth(), 702);
    EXPECT_EQ (window->getHeight(), 488);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (211, 211, 211));
    ASSERT_NE (dynamic_cast<MainContentComponent*> (window->getContentComponent()), nullptr);
    EXPECT_EQ (window->getContentComponent()->getWidth(), 700);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 460);

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (window->getBounds().getCentreX() - area.getCentreX()), 1);
    EXPECT_LE (std::abs (window->getBounds().getCentreY() - area.getCentreY()), 1);

    application.shutdown();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}
