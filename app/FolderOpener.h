#pragma once

#include <juce_core/juce_core.h>

// Shows a folder in the system's file manager.
namespace FolderOpener
{
    // Starts the desktop's opener (xdg-open, found on PATH) with `folder` as
    // its one argument, exactly as given: no shell reads the path, so nothing
    // in a folder's name is ever run. The opener runs detached and nothing is
    // left waiting to be reaped. False when `folder` is not an absolute path,
    // when no opener is found or when it could not be started.
    bool open (const juce::String& folder);
}
