#pragma once

#include "HeldFolder.h"
#include "OutputBasics.h"

// Placing one file into a folder held open, under the first of its candidate
// names that is free at that moment. The file is written whole first, then
// given its name, by the first way this folder's file system allows:
//  1. a file without a name (O_TMPFILE), linked into place through /proc:
//     the link refuses a taken name, and a kill leaves nothing;
//  2. a hidden temporary file, renamed into place by a rename that refuses
//     to replace;
//  3. the same, hard-linked into place (a link refuses to replace too), and
//     its temporary name removed;
//  4. the same, where neither is available (FAT and exFAT drivers, many FUSE
//     mounts): the name is claimed by an exclusive create, which refuses a
//     taken name, and the temporary file is renamed over that claim at once.
//     A kill between the two steps can leave the hidden temporary file and
//     the empty claim; another program that replaces the claim in between
//     can have its entry replaced.
// The folder remembers which way its file system needed, so that its later
// outputs take it at once. After a rename or a link by name, the new name is
// checked to be the very file written (a program that puts its own entry
// under the temporary name meanwhile gets it moved, never ours reported), and
// a temporary name is removed only while it is still ours.
//
// Where the file's bytes must reach the storage before it takes its name
// (outside a batch, and on FUSE file systems), it is flushed first.
namespace OutputFile
{
    // Writes the content into a file of its own in `folder` and gives it the
    // first candidate name free at that moment. `chosen` receives that name
    // (or the first candidate when nothing was written). False, with nothing
    // of it left, when it could not be created, written, flushed or named.
    bool place (Folder& folder, Candidates candidates, const Content& content, juce::String& chosen);
}
