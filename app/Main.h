/*
 * Defines the application object, which creates one fixed-size window holding the console on
 * initialise and destroys it on shutdown. Closing the window and a system quit request both end
 * the application. More than one instance may run, and a second instance's start is not acted on
 * here.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MainComponent.h"

// The application object and its one window, holding the console.
class VelkorPresetConverterApplication : public juce::JUCEApplication
{
public:
    VelkorPresetConverterApplication() = default;

    const juce::String getApplicationName() override       { return "VelkorPresetConverter"; }
    const juce::String getApplicationVersion() override    { return "0.4.0"; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String&) override
    {
        // The title carries the version, e.g. "Velkor Preset Converter 0.4.0".
        mainWindow.reset (new MainWindow ("Velkor Preset Converter " + getApplicationVersion()));
    }

    void shutdown() override
    {
        // Resetting destroys the window and, with it, the console it owns.
        mainWindow = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override
    {
        quit();
    }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name, juce::Colour (211, 211, 211), DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar (false);
            // Passing true sizes the window to the console, so the centring below uses the
            // console's size.
            setContentOwned (new MainContentComponent(), true);
            setResizable (false, false);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

