#include "MainComponent.h"

#include "BatchConversion.h"
#include "BrowserHighlight.h"

#include <utility>

namespace
{
    const char* const greyedConvertTip =
        "This folder is still being read. Convert comes back once the folder is listed whole.";

    // Shows Convert's tip alone: the browser's go-up button carries a tip of
    // the framework's, and the window shows no text it did not show before.
    class ConvertTipWindow : public juce::TooltipWindow
    {
    public:
        ConvertTipWindow (juce::Component& console, juce::Component& convertButton,
                          const juce::DirectoryContentsList& listingToCount)
            : TooltipWindow (&console, restBeforeTipMs),
              convert (convertButton), listing (listingToCount), afterPress (*this)
        {
            afterPress.startTimer (123);
        }

        juce::String getTipFor (juce::Component& component) override
        {
            if (&component != &convert)
                return {};

            auto tip = TooltipWindow::getTipFor (component);

            // A tip appears only once it has stayed the same for a moment,
            // and rows can arrive faster than that: the count is added once
            // the tip shows, and read again each time the window looks.
            if (tip.isNotEmpty() && isVisible())
            {
                const auto listed = listing.getNumFiles();
                tip << "\n" << listed << (listed == 1 ? " entry" : " entries") << " listed so far.";
            }

            return tip;
        }

    private:
        static constexpr int restBeforeTipMs = 700;

        // The framework shows no tip where the pointer rests on the spot it
        // last pressed, and pressing the greyed Convert is how most users
        // come to rest on it: there the tip is shown from here instead.
        void lookAfterPress()
        {
            const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
            const auto position = mouse.getScreenPosition();
            auto* under = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();
            const bool restsWherePressed = under == &convert && position == mouse.getLastMouseDownPosition();
            const auto tip = restsWherePressed ? getTipFor (convert) : juce::String();
            const auto now = juce::Time::getMillisecondCounter();

            if (showingAfterPress)
            {
                if (! isVisible() || tip.isEmpty())
                {
                    showingAfterPress = false;
                    hideTip();
                }
                else if (tip != shownText)
                {
                    shownText = tip;
                    displayTip (position.roundToInt(), tip);
                }
            }
            else if (tip.isEmpty() || isVisible())
            {
                resting = false;
            }
            else if (! resting)
            {
                resting = true;
                restingSince = now;
            }
            else if (now - restingSince >= (juce::uint32) restBeforeTipMs)
            {
                resting = false;
                showingAfterPress = true;
                shownText = tip;
                displayTip (position.roundToInt(), tip);
            }
        }

        struct AfterPress : juce::Timer
        {
            explicit AfterPress (ConvertTipWindow& w) : window (w) {}
            void timerCallback() override { window.lookAfterPress(); }
            ConvertTipWindow& window;
        };

        juce::Component& convert;
        const juce::DirectoryContentsList& listing;
        AfterPress afterPress;
        bool showingAfterPress = false;
        juce::String shownText;
        bool resting = false;
        juce::uint32 restingSince = 0;
    };
}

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
    // Convert is greyed while the browser reads a folder, and says why to a
    // pointer resting on it (a tip shows only where a tooltip window looks).
    tooltipWindow_ = std::make_unique<ConvertTipWindow> (*this, *convertButton_,
                                                         fileBrowser_->getDisplayComponent()->directoryContentsList);
    highlight_ = std::make_unique<BrowserHighlight> (*fileBrowser_, [this] (bool settled) { showConvertAvailable (settled); });
    fileBrowser_->addListener (this);
    highlight_->checkSettled();
}

MainContentComponent::~MainContentComponent()
{
    // The browser goes first: that stops its scanning thread before the
    // filter it consults is released. What follows its listing goes before it.
    tooltipWindow_ = nullptr;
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

void MainContentComponent::showConvertAvailable (bool available)
{
    // A slow drive keeps Convert greyed while it lists a folder, and a
    // stalled one for as long as it stalls: the tip tells that from a hang.
    convertButton_->setEnabled (available);
    convertButton_->setTooltip (available ? juce::String() : juce::String (greyedConvertTip));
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
