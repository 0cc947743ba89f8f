#pragma once

// Removing a file of the writer's own so that nothing of it stays hidden. A
// FUSE library (sshfs, bindfs, exfat-fuse) does not remove a file it still
// counts open: it renames it to a ".fuse_hidden" name, and deletes that when
// it handles the file's last close. That delete is the library's own: when
// it fails (the server's unlink or stat failing), nothing reports it, and
// the hidden file stays. So the writer never removes a file while it holds
// it open: a file is closed before it goes, and held only by an O_PATH
// descriptor, which no FUSE library hears of. The library hears of a close
// only after close has returned, though, so a file just closed can still be
// hidden: after the unlink, what was held is asked whether it is still
// there, and where it is, the hidden name showing that very file goes too.
// Entries the writer did not make are never touched, whatever their names.
namespace OutputFile
{
    // What one try at removing an entry came to: nothing of it is left under
    // its name; a call failed, and it may be tried again; or the file went
    // from its name but stays hidden, which no second try changes.
    enum class Removal { gone, again, stays };

    // Unlinks `name` in the folder open as `dir`, the file `held` (an O_PATH
    // descriptor, which no FUSE library counts open) shows: with
    // `whileShown`, only while the name still shows it. Then, on FUSE, makes
    // sure the file is not left under a hidden name, looking again for up to
    // about a second while a library may still be handling a close.
    Removal unlinkHeld (int dir, const char* name, int held, bool whileShown = false) noexcept;

    // An O_PATH descriptor of `name` in `dir`, never through a link; -1 with errno.
    int holdEntry (int dir, const char* name) noexcept;

    // 1 when what is open as `descriptor` is on a FUSE file system, 0 when
    // not, -1 when that cannot be told.
    int fuseFileSystemAt (int descriptor) noexcept;
}
