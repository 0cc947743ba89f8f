#pragma once

#include "HeldFolder.h"
#include "OutputBasics.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The single steps by which the writer makes and names files in a folder
// open as `dir`, each relative to it. Every step that gives a name refuses a
// taken one (EEXIST) and returns 0 or an errno; tests stand in here for file
// systems that refuse a step or a name (TestHooks). The probe (FolderProbe.h)
// tries them on files of the writer's own; the placing (OutputPlacing.h) on
// outputs.
namespace OutputFile
{
    // A hidden name of random hex digits: ".3f09c2d1".
    std::string hiddenName();

    // Two random words, for tokens no other program writes.
    std::uint32_t random32();

    struct Digest;

    // All of `size` bytes written, again after an interruption; false on an
    // error. Each piece written is added to `digest`, when given, as it is
    // written: a failure part of the way leaves it showing what the file holds.
    bool writeAll (int fd, const void* data, size_t size, Digest* digest = nullptr);

    // `size` bytes from `offset` of the file open as `fd`; false when it ends first.
    bool readExactly (int fd, char* into, size_t size, off_t offset) noexcept;

    // True when the file open as `a` holds exactly the `size` bytes of the
    // file open as `b`.
    bool sameContent (int a, int b, off_t size) noexcept;

    // What a file holds, in brief: a digest of its bytes, for checking a
    // file by what can be read back from it when the file written cannot be
    // read any more.
    struct Digest
    {
        std::uint64_t value = 14695981039346656037ull;
        std::uint64_t size = 0;

        void add (const char* data, size_t count) noexcept;
        bool operator== (const Digest& other) const noexcept { return value == other.value && size == other.size; }
    };

    // The digest of the first `size` bytes of the file open as `fd`; false
    // when it could not be read whole.
    bool digestOf (int fd, off_t size, Digest& digest) noexcept;

    // True when `name` in `dir` is still the entry of that identity.
    bool isStill (int dir, const std::string& name, const struct stat& identity);

    // True when `status` shows an empty regular file: all a claim on a name
    // ever is.
    bool isEmptyFile (const struct stat& status) noexcept;

    // Whether `name` in `dir` is still the claim of that identity: yes only
    // while it shows that identity and an empty regular file (where a driver
    // derives inode numbers from paths, any file under the name shows the
    // claim's; a file put over the claim by another program is not empty);
    // no where it shows anything else or nothing; unknown where it could not
    // be looked at, tried again.
    Folder::Seen isStillClaim (int dir, const std::string& name, const struct stat& claimed);

    // The errno a naming to `name` fails with where a test stands in for a
    // file system that refuses that name; else 0.
    int refusedName (const std::string& name);

    //==========================================================================
    // Gives the file without a name open as `fd` the name `to`, through /proc.
    int linkUnnamed (int fd, int dir, const std::string& to);

    // Renames `from` to `to` by the rename that refuses to replace.
    int renameNoReplace (int dir, const std::string& from, const std::string& to);

    // Hard-links `to` to `from`.
    int linkByName (int dir, const std::string& from, const std::string& to);

    // After a link or a rename onto `to` of the file `identity` shows,
    // reported failed with `error`: a call reported failed may have been made
    // all the same (its reply lost on the way back, an NFS retransmission
    // answered EEXIST; sshfs reports a link whose new name the server then
    // fails to look at as EPERM). yes where `to` shows that very file; no
    // where it shows nothing or another entry (or a look at it is refused as
    // the name was); unknown where it could not be looked at, tried again.
    Folder::Seen madeAllTheSame (int dir, const std::string& to, const struct stat& identity, int error);

    // Renames `from` to `to` with a plain rename, which may replace an entry
    // under `to` (where the file system does: a test stands in for one that
    // does not, with EPERM).
    int renamePlain (int dir, const std::string& from, const std::string& to);

    // Returns once every rename another program has under way in the folder
    // open as `dir` is done. A look at a name is answered from what the
    // kernel keeps of the folder, without waiting for a rename the driver
    // is still making there (on FUSE, a whole request to the driver): a
    // file another program is renaming onto a claim meanwhile would be seen
    // only after the rename over the claim has replaced it. A rename of
    // `name` onto itself changes nothing and reaches no driver, but takes
    // the folder's lock as every rename and create there does, and so
    // comes after those under way.
    void waitForRenamesUnderWay (int dir, const std::string& name);

    // An empty file made under `to` by an exclusive create; `made` receives
    // its identity. Where the look at it shows anything but an empty regular
    // file (another program's entry, renamed over it at once), that entry
    // stays, and the name counts as taken (EEXIST). Made by mknod, so that
    // the file is never open: a FUSE library counts a file open until the
    // driver hears of its close, which comes later, and hides instead of
    // replacing or removing a file it counts open; and some drivers store a
    // file opened and closed only later (rclone without its cache), over a
    // file renamed onto it meanwhile. Opened and closed only where mknod is refused as
    // unsupported and was never seen to work in that folder (`naming`).
    int makeEmpty (int dir, const std::string& to, struct stat& made, Folder::Naming& naming);

    // Removes `name`, a file (or with `isFolder` an empty folder) just made
    // exclusively whose identity could not be had: ours, while it is still
    // an empty regular file (anything else is another program's, put there
    // since, and stays). A failed removal is tried again; false when it may
    // still be there.
    bool removeJustMade (int dir, const std::string& name, bool isFolder = false);

    // After an exclusive create of `name`, a name of the writer's own (random
    // hex digits), reported failed with `error`: a create reported failed
    // may have been made all the same (sshfs makes the file, then reports a
    // failed look at it as EPERM), and whatever is under such a name is the
    // writer's, so it goes. True when nothing is left there.
    bool undoFailedCreate (int dir, const std::string& name, int error);

    // Removes the regular file `name` in `dir` when `ours`, asked of a
    // descriptor it is open for reading through, says yes; no leaves it as
    // another's. It goes as removeIfSame has it go (`whileShown` too), held
    // by an O_PATH descriptor, that reading one closed first. A failed call,
    // or an unknown answer, is tried again. True when nothing of ours is
    // left under the name.
    bool removeHeldIfOurs (int dir, const std::string& name, const std::function<Folder::Seen (int fd)>& ours,
                           bool whileShown);

    // The entries seen under the numbered names found taken, one after
    // another. A name taken when tried and free a moment later (another
    // program's file there for a moment: a sync client's download, an
    // editor's save) is simply a taken name. But a file system may store a
    // name otherwise than asked (exfat-fuse cuts one at an overlong NUL,
    // "A\xc0\x80B" becoming "A") and then show one entry under every
    // numbered name; a driver may report a failure as a taken name (sshfs, a
    // mkdir the server failed with EIO), with nothing under any of them.
    class TakenNames
    {
    public:
        // After `name` in `dir` was refused as taken: false when the
        // numbering cannot go on, as refusals that show no entry of their own
        // came too many times in a row (refusalsShowingNothing): nothing
        // under the name (or no look at it), or the entry the name before
        // showed (a folder, or a file of one link, which no two names show).
        bool goOn (int dir, const std::string& name);

        // How many such refusals in a row end the numbering. Another
        // program's file there for a moment, or moved between two numbered
        // names, gives one or two in a row; 64 would need programs to make
        // and remove, or move, a file under each of 64 numbered names just as
        // the writer tries each one. And 64 refusals (two calls each) take
        // seconds at most over a slow network, where 9999 would take minutes.
        static constexpr int refusalsShowingNothing = 64;

    private:
        dev_t dev = 0;
        ino_t ino = 0;
        bool seen = false;
        int inARow = 0;
    };

    //==========================================================================
    // Where tests behave as a file system that does things unlike a local disk.
    bool linksShowOtherIdentity();
    bool renamesShowOtherIdentity();
    bool writtenUnreadableWhileOpen();
}
