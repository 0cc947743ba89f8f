#pragma once

#include "HeldFolder.h"
#include "OutputBasics.h"

// Placing one file into a folder held open, under the first of its candidate
// names that is free at that moment. The file is written whole first, then
// given its name without ever replacing an entry:
//  - on local disks, as a file without a name (O_TMPFILE), linked into place
//    through /proc: the link refuses a taken name, and a kill leaves nothing;
//  - elsewhere, as a hidden temporary file beside the output, named the way
//    the folder's file system is seen to allow (FolderProbe.h): by a rename
//    that refuses to replace; by a hard link, its temporary name removed;
//    by an exclusive create that claims the name, and a rename over the
//    claim at once; or, where a plain rename never replaces, by a rename
//    straight onto the name. A claim is always an empty regular file the
//    writer made: a look showing anything else under its name is another
//    program's entry put over it, which stays, and the output takes the
//    next number. A kill between a claim and its rename can leave the
//    hidden temporary file and the empty claim; another program that
//    replaces the claim after its last look, right before the rename, can
//    have its entry replaced.
// After a rename or a link by name, the new name is checked to be the very
// file written (a program that puts its own entry under the temporary name
// meanwhile gets it moved, never ours reported), a linked name is removed
// again only when it is shown to be the link made, and a temporary name is
// removed only while it is still ours: where identities come from names
// (rclone), while it holds the bytes written into it. Where a file open for writing cannot
// be read back, it is closed before it takes its name and known by what can
// be read from it.
//
// One output's refusal is that output's: the folder's way changes only on
// what a probe file shows, and a name changes only where the file system is
// seen to refuse a part of it (refused characters and reserved device names
// become '_'-marked; FolderProbe.h).
//
// Where the file's bytes must reach the storage before it takes its name
// (outside a batch, and on FUSE file systems), it is flushed first, and a
// failed flush fails that file alone; on FUSE its folder is flushed once it
// has its name (by the batch, in a batch). Nothing is removed while the
// writer holds it open (RemovedFiles.h).
//
// A link or a rename reported failed may have been made all the same: what
// it may have made is looked for before anything else is tried, and where
// the new name shows the file written, that is its name; where it cannot be
// looked at, the output fails and the name goes while it shows that file.
//
// A name taken when tried and free a moment later is a taken name: the
// numbering goes on. It ends at the highest number, and where many names in
// a row are refused as taken with no entry of their own to show: nothing
// under them, or the entry the name before showed (a file system that stores
// names otherwise than asked; TakenNames). That file then fails alone.
namespace OutputFile
{
    // Writes the content into a file of its own in `folder` and gives it the
    // first candidate name free at that moment. `chosen` receives that name
    // (or the first candidate when nothing was written). False, with nothing
    // of it left, when it could not be created, written, flushed or named.
    bool place (Folder& folder, Candidates candidates, const Content& content, juce::String& chosen);
}
