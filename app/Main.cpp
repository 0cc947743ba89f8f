/*
 * Hands the framework the application class, which opens the console window.
 */
#include "Main.h"

START_JUCE_APPLICATION (VelkorPresetConverterApplication)
