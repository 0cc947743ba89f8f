#include <gtest/gtest.h>

#include "app/Main.h"

// The window tests run as the application would: the framework treats the
// process as a standalone app (X error handling, thread set-up) and gives it
// a message manager and a desktop.
static juce::JUCEApplicationBase* createApplication()
{
    return new VelkorPresetConverterApplication();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &createApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
