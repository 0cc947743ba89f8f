#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The window tests need the framework's message manager and desktop.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
