#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// What a FUSE library hid of the writer's own files. A FUSE library (sshfs,
// bindfs, exfat-fuse) does not remove a file it still counts open: it renames
// it to a ".fuse_hidden" name, and deletes that when it handles the file's
// last close. That delete is the library's own: when it fails (the server's
// unlink or stat failing), nothing reports it, and the hidden file stays,
// holding a probe's token or a whole output under a second name. So the
// identity of every file the writer removes is noted while a record is open,
// and before success is reported, the folders written into on FUSE are
// looked through once for ".fuse_hidden" entries showing one of them (of its
// size, and its inode number or the node number the hidden name tells):
// each goes, and one that cannot be made to go, or a folder that cannot be
// looked through, fails what is reported.
namespace OutputFile
{
    class RemovedFiles
    {
    public:
        // Opens the record on this thread, unless one is open already (a
        // batch's): then this one only marks where it began.
        RemovedFiles();
        ~RemovedFiles();

        // True when a file was removed since this was made.
        bool anySince() const noexcept;

        // True when a file on `dev` was removed since the record opened.
        bool anyOn (dev_t dev) const noexcept;

        // Takes away each ".fuse_hidden" entry of the folder open as `dir`
        // that shows a file removed while the record was open, looking again
        // for a moment while the library may still be handling a close. True
        // when none is left; false when one stays or the folder could not be
        // looked through.
        bool sweep (int dir) const;

    private:
        bool owner;
        size_t begin;

        RemovedFiles (const RemovedFiles&) = delete;
        RemovedFiles& operator= (const RemovedFiles&) = delete;
    };

    // Notes the file `removed` shows as one the writer removes (before the
    // removal: a library may hide it even where the call is reported failed).
    void noteRemoved (const struct stat& removed) noexcept;
}
