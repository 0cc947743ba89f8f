/*
 * Builds a grey panel that reports a batch, holding a bold centred title and "OK" and "Go To
 * Folder" buttons owned by unique pointers. show() enters the modal state and lays the buttons out
 * for the given kind, then makes the panel visible. Each click reaches buttonClicked(), which
 * either closes the panel or opens folderPath_ through the replaceable openFolder and then closes
 * it.
 */
#include "AlertComponent.h"

AlertComponent::AlertComponent()
{
    setSize (408, 176);

    titleText_ = std::make_unique<juce::Label> ("titleText_", juce::String());
    titleText_->setFont (juce::Font (15.0f, juce::Font::bold));
    titleText_->setJustificationType (juce::Justification::centred);
    titleText_->setEditable (false, false, false);

    okButton_ = std::make_unique<juce::TextButton> ("OK");
    okButton_->setButtonText (TRANS ("OK"));

    goToFolderButton_ = std::make_unique<juce::TextButton> ("Go To Folder");
    goToFolderButton_->setButtonText (TRANS ("Go To Folder"));

    addAndMakeVisible (titleText_.get());
    addAndMakeVisible (okButton_.get());
    addAndMakeVisible (goToFolderButton_.get());
    // Both buttons report to this one listener, so buttonClicked() tells them apart by comparing
    // pointers.
    okButton_->addListener (this);
    goToFolderButton_->addListener (this);
}

AlertComponent::~AlertComponent()
{
    titleText_ = nullptr;
    okButton_ = nullptr;
    goToFolderButton_ = nullptr;
}

void AlertComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (128, 128, 128));
}

void AlertComponent::buttonClicked (juce::Button* button)
{
    if (button == okButton_.get())
        dismiss();
    else if (button == goToFolderButton_.get())
        goToFolderClicked();
}

void AlertComponent::show (int kind)
{
    enterModalState (true);

    titleText_->setBoundsRelative (0.1f, 0.3f, 0.8f, 0.4f);

    // Kind 1 puts the two 108-pixel buttons side by side: OK spans x 129 to 237 and Go To Folder
    // spans 248 to 356, leaving an 11-pixel gap.
    if (kind == 1)
    {
        okButton_->setBounds (129, 154, 108, 30);
        goToFolderButton_->setBounds (248, 154, 108, 30);
        goToFolderButton_->setVisible (true);
    }
    else
    {
        okButton_->setBounds (189, 154, 108, 30);
        goToFolderButton_->setVisible (false);
    }

    setVisible (true);
}

void AlertComponent::dismiss()
{
    // The modal state ends with result 0 before the panel hides, whichever button closed it.
    exitModalState (0);
    setVisible (false);
}

void AlertComponent::goToFolderClicked()
{
    // The panel closes whatever openFolder returns.
    openFolder (folderPath_);
    dismiss();
}
