// The headers of the core, which use juce_core alone, come before the
// window's: this unit also takes in the X11 headers that the framework's
// window headers carry on request (for handleWindowInput below), and
// their macros (None, Status, Success, ...) should reach no other code.
#include "BatchConversion.h"
#include "ProductTable.h"
#include "../converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "../converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "MainComponent.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
    // Hands the window input that has reached the program to the framework's
    // handler now. The framework handles input when data arrives on the X
    // connection, and then takes everything the X library has queued. A call
    // that waits for the X server's answer (the list box, resized as rows
    // arrive, asks whether the window is minimised) also reads the input that
    // came meanwhile into that queue, where nothing looks for it until more
    // data arrives: a click would wait for the next mouse move.
    void handleWindowInput()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
       #endif
    }
}

// Keeps the browser's highlight on files, not on rows, and is what Convert
// reads. The framework's list box keeps its highlighted row numbers when the
// listing changes under them (a rescan, another folder, a new filter), so the
// highlight would move onto other entries; and the browser's own list of
// chosen files (getSelectedFile) is replaced only when a new highlight holds
// a file that fits the filter, so it can name files no longer highlighted or
// not even shown. Here the files the user highlighted are remembered by
// path; after every change of the listing exactly the rows showing them are
// highlighted again, and a new folder forgets them.
//
// While the browser still reads a folder, its thread adds each file and
// sorts the listing again, between any two rows read here: a file can be met
// twice or missed, and the list box shows rows that have moved since. So the
// record takes each file once, and the highlight is settled, what Convert may
// act on, only once the listing is complete.
class MainContentComponent::BrowserHighlight : private juce::ChangeListener,
                                               private juce::AsyncUpdater
{
public:
    // `showSettled` is told whether the highlight is settled: false at once
    // when the browser starts reading a folder, true once it has read it all.
    BrowserHighlight (juce::FileBrowserComponent& browserToFollow, std::function<void (bool)> showSettled)
        : browser (browserToFollow),
          rows (dynamic_cast<juce::ListBox&> (*browserToFollow.getDisplayComponent())),
          listing (browserToFollow.getDisplayComponent()->directoryContentsList),
          settledChanged (std::move (showSettled))
    {
        // The listing calls its listeners last-registered first, so this
        // runs before the list box takes in the change; follow() brings the
        // list box up to date itself, and the list box then finds nothing
        // left to drop. On a new folder it drops every highlight afterwards,
        // which is what the new folder needs anyway.
        listing.addChangeListener (this);
    }

    ~BrowserHighlight() override
    {
        listing.removeChangeListener (this);
    }

    // False while the browser still reads its folder: rows are still
    // arriving and moving, and the list shows no settled highlight yet.
    bool isSettled() const
    {
        return ! listing.isStillLoading();
    }

    // To be called after the browser is made to read its folder again. Not
    // settled: said at once. Settled: said only after the window input that
    // came until now is handled, so that a click made on a greyed Convert is
    // taken as such even when it is handled late.
    void checkSettled()
    {
        if (! isSettled())
            settledChanged (false);

        triggerAsyncUpdate();
    }

    // A highlight the user made (click, keys) or the framework dropped.
    void selectionChanged()
    {
        if (following)
            return;

        shown.clear();
        chosen.clear();
        chosenFolder = listing.getDirectory();

        const auto selected = rows.getSelectedRows();
        juce::DirectoryContentsList::FileInfo info;

        for (int i = 0; i < selected.getNumRanges(); ++i)
        {
            const auto range = selected.getRange (i);

            for (auto row = range.getStart(); row < range.getEnd(); ++row)
            {
                if (listing.getFileInfo (row, info))
                {
                    const auto entry = chosenFolder.getChildFile (info.filename);

                    if (chosen.insert (entry.getFullPathName()).second)
                        shown.push_back ({ entry, info.isDirectory });
                }
            }
        }

        emptyFileBoxUnlessAFileIsShown();
    }

    // Forgets every highlighted file: nothing is highlighted any more.
    void clear()
    {
        chosen.clear();
        shown.clear();

        {
            const juce::ScopedValueSetter<bool> guard (following, true);
            rows.deselectAllRows();
        }

        emptyFileBoxUnlessAFileIsShown();
    }

    juce::Array<juce::File> files()
    {
        // A change of the listing that has not reached the window yet is
        // taken in first, so that what is converted is what is shown.
        listing.dispatchPendingMessages();

        juce::Array<juce::File> result;

        for (auto& entry : shown)
            if (! entry.isFolder)
                result.add (entry.file);

        return result;
    }

private:
    struct Entry
    {
        juce::File file;
        bool isFolder;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        follow();

        // While a folder is read, its changes can come faster than a pass
        // takes them in, and the framework then delivers change after change
        // before it looks at the window's input again.
        if (! isSettled())
            handleWindowInput();

        checkSettled();
    }

    // Runs after the list box too has taken in the change: the input that
    // their calls to the X server may have queued, and any that came
    // meanwhile, is handled before the highlight is said to be settled.
    void handleAsyncUpdate() override
    {
        handleWindowInput();
        settledChanged (isSettled());
    }

    // Highlights exactly the listed entries that the user highlighted.
    void follow()
    {
        const juce::ScopedValueSetter<bool> guard (following, true);

        // Read first: once the thread has stopped, the listing stays as it is.
        const bool complete = isSettled();
        const auto folder = listing.getDirectory();
        const bool newFolder = folder != chosenFolder;

        if (newFolder)
        {
            chosen.clear();
            chosenFolder = folder;
        }

        // Nothing to keep highlighted and nothing shown so: the list box
        // takes in the change by itself, and nothing more is asked of it.
        if (chosen.empty() && rows.getNumSelectedRows() == 0)
        {
            shown.clear();

            if (complete)
                emptyFileBoxUnlessAFileIsShown();

            return;
        }

        // Each row read waits while the thread adds a file and sorts the
        // listing again. So while a folder is read, a pass leaves the window
        // at least as much time again for everything else before the next
        // one runs; the change that completes the listing always runs one.
        // A pass is never left out when the list box would drop highlighted
        // rows (the folder is read anew): it would report that as the user's.
        const auto started = juce::Time::getMillisecondCounterHiRes();

        if (! complete && ! newFolder && started < nextPassDue
             && rows.getSelectedRows().getTotalRange().getEnd() <= listing.getNumFiles())
            return;

        // The list box takes in the new number of rows, dropping rows past
        // the end; the highlight is set again below in any case.
        rows.updateContent();

        std::vector<std::pair<int, Entry>> found;
        std::unordered_set<juce::String> met;
        juce::SparseSet<int> rowsToHighlight;
        juce::DirectoryContentsList::FileInfo info;

        for (int row = 0, count = listing.getNumFiles(); row < count && met.size() < chosen.size(); ++row)
        {
            if (! listing.getFileInfo (row, info))
                break;

            const auto entry = folder.getChildFile (info.filename);
            const auto path = entry.getFullPathName();

            if (chosen.count (path) != 0 && met.insert (path).second)
            {
                rowsToHighlight.addRange ({ row, row + 1 });
                found.push_back ({ row, { entry, info.isDirectory } });
            }
        }

        // The browser is told once the listing is complete: it names the
        // highlighted files in its "file:" box then, as it does for a click.
        // Told on every pass, it would read every highlighted row again
        // while the thread holds the listing, and rewrite the box each time.
        if (complete)
            rows.setSelectedRows (rowsToHighlight, juce::sendNotification);
        else if (rowsToHighlight != rows.getSelectedRows())
            rows.setSelectedRows (rowsToHighlight, juce::dontSendNotification);

        // The scanning thread may have listed more entries than the list box
        // took in above; a row it drops is not shown highlighted, so it is
        // not converted either. The next change of the listing brings it back.
        shown.clear();

        for (auto& [row, entry] : found)
            if (rows.isRowSelected (row))
                shown.push_back (entry);

        if (complete)
            emptyFileBoxUnlessAFileIsShown();

        const auto finished = juce::Time::getMillisecondCounterHiRes();
        nextPassDue = finished + (finished - started);
    }

    // The browser writes the highlighted files into its "file:" box but
    // leaves the box as it was when no file is highlighted.
    void emptyFileBoxUnlessAFileIsShown()
    {
        for (auto& entry : shown)
            if (! entry.isFolder)
                return;

        for (auto* child : browser.getChildren())
        {
            if (auto* fileBox = dynamic_cast<juce::TextEditor*> (child))
            {
                if (fileBox->getText().isNotEmpty())
                    fileBox->setText ({}, false);

                return;
            }
        }
    }

    juce::FileBrowserComponent& browser;
    juce::ListBox& rows;
    juce::DirectoryContentsList& listing;
    std::function<void (bool)> settledChanged;

    juce::File chosenFolder;
    std::unordered_set<juce::String> chosen;   // full paths of what the user highlighted
    std::vector<Entry> shown;                  // those of them listed now, in list order, each once
    bool following = false;
    double nextPassDue = 0;                    // while a folder is read: no pass before this time (ms)
};

MainContentComponent::MainContentComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel_);
    setSize (700, 460);

    fxNameComboBox_ = std::make_unique<juce::ComboBox> ("fxNameComboBox_");
    addAndMakeVisible (fxNameComboBox_.get());
    fxNameComboBox_->setBounds (400, 35, 291, 22);
    fxNameComboBox_->setEditableText (false);
    fxNameComboBox_->setJustificationType (juce::Justification::centredLeft);
    fxNameComboBox_->setTextWhenNothingSelected (juce::String());
    fxNameComboBox_->setTextWhenNoChoicesAvailable ("(no choices)");

    const auto& rows = ProductTable::rows();

    for (int i = 0; i < rows.size(); ++i)
    {
        const int itemId = i + 1;
        fxNameComboBox_->addItem (rows.getReference (i).chooserText, itemId);

        for (auto after : ProductTable::separatorsAfter)
            if (after == itemId)
                fxNameComboBox_->addSeparator();
    }

    // The first update runs from the message loop, through comboBoxChanged.
    fxNameComboBox_->setSelectedId (1, juce::sendNotificationAsync);
    fxNameComboBox_->addListener (this);

    struct ModeButton { std::unique_ptr<juce::ToggleButton>& button; const char* name; const char* text; int y; };
    const ModeButton modeButtons[] =
    {
        { repatchToVp_,  "repatchToVp_",  "RE Repatch -> Velkor Preset",           70 },
        { vpToRepatch_,  "vpToRepatch_",  "Velkor Preset -> RE Repatch",           97 },
        { vbToFolderVp_, "vbToFolderVp_", "Velkor Bank -> Velkor Preset (Folder)", 124 },
    };

    for (auto& mode : modeButtons)
    {
        mode.button = std::make_unique<juce::ToggleButton> (mode.name);
        addAndMakeVisible (mode.button.get());
        mode.button->setRadioGroupId (1234);
        mode.button->setButtonText (mode.text);
        mode.button->setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        mode.button->setBounds (400, mode.y, 291, 22);
        mode.button->addListener (this);
    }

    descriptionEditor_ = std::make_unique<juce::TextEditor> (juce::String());
    addAndMakeVisible (descriptionEditor_.get());
    descriptionEditor_->setBounds (400, 157, 291, 100);
    descriptionEditor_->setReadOnly (true);
    descriptionEditor_->setCaretVisible (false);
    descriptionEditor_->setMultiLine (true, true);
    descriptionEditor_->setText (rows.getReference (0).description (0), true);
    descriptionEditor_->addListener (this);

    convertButton_ = std::make_unique<juce::TextButton> ("convert button");
    addAndMakeVisible (convertButton_.get());
    convertButton_->setButtonText ("Convert");
    convertButton_->setBounds (400, 275, 291, 22);
    convertButton_->addListener (this);

    alertComponent_ = std::make_unique<AlertComponent>();
    addChildComponent (alertComponent_.get());
    alertComponent_->setBounds (107, 130, 486, 200);
    alertComponent_->toFront (false);

    repatchToVp_->setToggleState (true, juce::dontSendNotification);

    wildcard_ = "*.repatch";
    conversionMode_ = 0;
    startFolder_ = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    fileFilter_ = std::make_unique<juce::WildcardFileFilter> (wildcard_, juce::String(), juce::String());

    fileBrowser_ = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::openMode
                                                                   | juce::FileBrowserComponent::canSelectFiles
                                                                   | juce::FileBrowserComponent::canSelectMultipleItems,
                                                               startFolder_, fileFilter_.get(), nullptr);
    addAndMakeVisible (fileBrowser_.get());
    fileBrowser_->setBounds (0, 5, 400, 450);
    // Convert is greyed while the browser reads a folder.
    highlight_ = std::make_unique<BrowserHighlight> (*fileBrowser_, [this] (bool settled) { convertButton_->setEnabled (settled); });
    fileBrowser_->addListener (this);
    highlight_->checkSettled();
}

MainContentComponent::~MainContentComponent()
{
    // The browser goes first: that stops its scanning thread before the
    // filter it consults is released. What follows its listing goes before it.
    highlight_ = nullptr;
    fileBrowser_ = nullptr;
    fileFilter_ = nullptr;
    fxNameComboBox_ = nullptr;
    repatchToVp_ = nullptr;
    vpToRepatch_ = nullptr;
    vbToFolderVp_ = nullptr;
    convertButton_ = nullptr;
    alertComponent_ = nullptr;
    setLookAndFeel (nullptr);
    descriptionEditor_ = nullptr;

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel_)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (245, 245, 220));
}

void MainContentComponent::resized()
{
}

void MainContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == fxNameComboBox_.get())
        updateBrowser();
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == repatchToVp_.get())
    {
        conversionMode_ = 0;
        updateBrowser();
    }
    else if (button == vpToRepatch_.get())
    {
        conversionMode_ = 1;
        updateBrowser();
    }
    else if (button == vbToFolderVp_.get())
    {
        conversionMode_ = 2;
        updateBrowser();
    }
    else if (button == convertButton_.get())
    {
        convertSelectedFiles();
    }
}

void MainContentComponent::updateBrowser()
{
    const auto product = fxNameComboBox_->getText();
    const auto* row = ProductTable::find (product);

    vbToFolderVp_->setVisible (row != nullptr && row->hasBanks());

    if (row == nullptr)
        return;

    wildcard_ = row->wildcard (conversionMode_);

    // The browser is switched to the new filter first; setFileFilter rescans,
    // and its rescan stops the scanning thread (waiting for a slice in
    // progress), so the replaced filter is no longer referred to when it is
    // released below.
    auto newFilter = std::make_unique<juce::WildcardFileFilter> (wildcard_, "*", juce::String());
    fileBrowser_->setFileFilter (newFilter.get());
    fileBrowser_->refresh();
    fileFilter_ = std::move (newFilter);
    highlight_->checkSettled();

    // Another product or mode is another task: files highlighted for the
    // previous one are forgotten, even where the new filter lists them too.
    highlight_->clear();

    descriptionEditor_->setText (row->description (conversionMode_), true);
}

void MainContentComponent::selectionChanged()
{
    if (highlight_ != nullptr)
        highlight_->selectionChanged();
}

juce::Array<juce::File> MainContentComponent::highlightedFiles()
{
    return highlight_->files();
}

void MainContentComponent::createPopUpMenu (int kind, juce::String folder)
{
    if (kind == 0)
    {
        alertComponent_->titleText_->setText ("Preset(s) Convertion Succeed", juce::dontSendNotification);
        alertComponent_->folderPath_ = folder;
        alertComponent_->show (1);
    }
    else
    {
        alertComponent_->titleText_->setText ("Preset(s) Conversion Failed!", juce::dontSendNotification);
        alertComponent_->show (2);
    }

    fileBrowser_->toBack();
}

void MainContentComponent::convertSelectedFiles()
{
    // A press that reaches here while the browser reads its folder (it had
    // started since it last reported a change) converts nothing: the button
    // greys until the listing is complete.
    if (! highlight_->isSettled())
    {
        highlight_->checkSettled();
        return;
    }

    const auto product = fxNameComboBox_->getText();

    const auto files = highlightedFiles();
    ConverterObjects objects { jolvaConverter_, stalvorneConverter_ };
    const bool success = BatchConversion::convertFiles (product, conversionMode_, files, objects);

    createPopUpMenu (success ? 0 : 2, fileBrowser_->getRoot().getFullPathName());
    fileBrowser_->refresh();
    highlight_->checkSettled();
}
