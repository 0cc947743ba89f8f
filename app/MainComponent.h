#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AlertComponent.h"
#include "ProductTable.h"
#include "../converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "../converters/legacy_amps/TarvolinStalvornePresetConverter.h"

class BrowserHighlight;

// The console: file browser on the left; product chooser, mode buttons,
// description and Convert on the right. A thin window over the headless
// conversion core (ProductTable, BatchConversion).
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::FileBrowserListener,
                             public juce::TextEditor::Listener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    // Bank button, wildcard, filter and description for the current product and mode.
    void updateBrowser();

    // Shows the result alert: kind 0 success, kind 2 failure.
    void createPopUpMenu (int kind, juce::String folder);

    // The convert button's work: the batch over the files highlighted in the browser.
    void convertSelectedFiles();

    // The files the browser shows highlighted, in list order, folder rows
    // left out: what Convert converts.
    juce::Array<juce::File> highlightedFiles();

    juce::LookAndFeel_V3 lookAndFeel_;
    std::unique_ptr<juce::FileBrowserComponent> fileBrowser_;
    std::unique_ptr<juce::WildcardFileFilter> fileFilter_;
    int conversionMode_ = 0;
    std::unique_ptr<juce::ToggleButton> repatchToVp_;
    std::unique_ptr<juce::ToggleButton> vpToRepatch_;
    std::unique_ptr<juce::ToggleButton> vbToFolderVp_;
    std::unique_ptr<juce::ComboBox> fxNameComboBox_;
    std::unique_ptr<juce::TextButton> convertButton_;
    std::unique_ptr<juce::TextEditor> descriptionEditor_;
    juce::File startFolder_;
    juce::String wildcard_;
    std::unique_ptr<AlertComponent> alertComponent_;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow_;   // shows greyed Convert's tip, and no other
    TarvolinJolvaPresetConverter jolvaConverter_;
    TarvolinStalvornePresetConverter stalvorneConverter_;

private:
    // Convert is available once the browser has listed its folder whole;
    // greyed until then, it says why to a pointer resting on it.
    void showConvertAvailable (bool available);

    std::unique_ptr<BrowserHighlight> highlight_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
