#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FolderOpener.h"

// The small grey panel that reports a batch: success with "OK" and
// "Go To Folder", or failure with "OK" alone. Modal while shown.
class AlertComponent : public juce::Component,
                       public juce::Button::Listener
{
public:
    AlertComponent();
    ~AlertComponent() override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    // Kind 1 shows "Go To Folder" beside "OK"; any other kind "OK" alone.
    void show (int kind);
    void dismiss();
    void goToFolderClicked();

    juce::String folderPath_;
    std::unique_ptr<juce::Label> titleText_;
    std::unique_ptr<juce::TextButton> okButton_;
    std::unique_ptr<juce::TextButton> goToFolderButton_;

    // Opens a folder in the system's file manager; replaceable in tests.
    std::function<bool (const juce::String&)> openFolder =
        [] (const juce::String& path) { return FolderOpener::open (path); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertComponent)
};
