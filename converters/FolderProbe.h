#pragma once

#include "HeldFolder.h"

#include <juce_core/juce_core.h>

// What a folder's file system is seen to do, found by trying it on files of
// the writer's own (hidden, made exclusively, removed again only while they
// are still its own), never from the errno of one operation on an output:
// drivers answer a way they lack with errors of every kind (EINVAL, EPERM,
// EIO), some seem to do what they do not (sshfs makes a hard link, but shows
// it as another file), and one output's error may be its own (a name too
// long) or passing (EIO). What is found is kept in the folder's Naming.
namespace OutputFile
{
    // How a file under a temporary name takes its name here (Folder::Way),
    // and whether a file must be closed first: the first of these that works
    // on a probe file is taken.
    //  1. A rename that refuses to replace, the file keeping its identity.
    //  2. A hard link whose new name shows the same file with two links.
    //  3. A plain rename that replaces an entry: a name is claimed, then the
    //     file renamed over the claim.
    //  4. A plain rename that refuses to replace an entry, leaving both: the
    //     file is renamed straight onto a free name.
    // 0, or an errno when nothing could be concluded: the probe's file
    // could not be made, or a plain rename neither worked nor was refused
    // alike twice. The next output there probes again.
    int probeWay (int dir, Folder::Naming& naming);

    // Whether a file without a name can be given one in the folder open as
    // `dir`, tried on one of the writer's own: no only when refused twice,
    // with a plain file made in between; unknown when not even such a file
    // could be made, a refusal may have been a passing one, or a file of
    // the probe's may still be there.
    Folder::Seen probeUnnamedLinks (int dir, Folder::Naming& naming);

    // For an output whose name could not be given: `base` (a name without
    // its extension) with what the file system is seen to refuse of it made
    // acceptable, each refused character as '_' and a device name Windows
    // reserves (CON, NUL, COM1, ...) followed by '_'. Each part is tried once
    // per folder on probe files named with it, and counts as refused only
    // when refused twice, with a plain probe name made before, in between
    // and after. True when `base` changed; a name the file system takes
    // stays as it is.
    bool acceptableBase (int dir, Folder::Naming& naming, juce::String& base);
}
