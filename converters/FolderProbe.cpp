#include "FolderProbe.h"
#include "FileNames.h"
#include "SystemCalls.h"
#include "NamingSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace OutputFile
{

namespace
{
    // A file of the probe's own, holding a token no other program writes,
    // so that it is known again by its bytes where the file system shows it
    // under another identity once moved. Wherever it is moved or linked, a
    // name goes again only while it shows this file.
    struct ProbeFile
    {
        explicit ProbeFile (int folder) : dir (folder)
        {
            std::snprintf (token, sizeof (token), "velkor probe %08x%08x\n", random32(), random32());
        }

        // Made, written, read back while still open for writing (where that
        // fails, `unreadableWhileOpen`), and closed.
        bool create (bool& unreadableWhileOpen)
        {
            const auto size = std::strlen (token);

            for (int attempt = 0; attempt < 16; ++attempt)
            {
                auto at = hiddenName();
                const int refused = refusedName (at);
                const int fd = refused != 0 ? -1
                                            : Sys::openat (dir, at.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);

                if (fd < 0 && refused == 0 && errno == EEXIST)
                    continue;

                if (fd < 0)
                {
                    error = refused != 0 ? refused : errno;

                    if (refused == 0)
                        undoFailedCreate (dir, at, error);

                    return false;
                }

                errno = 0;
                const bool made = Sys::fstat (fd, &identity) == 0;
                const bool written = made && writeAll (fd, token, size);

                if (written)
                {
                    char back[sizeof (token)] {};
                    unreadableWhileOpen = writtenUnreadableWhileOpen() || ! readExactly (fd, back, size, 0)
                                            || std::memcmp (back, token, size) != 0;
                    errno = 0;
                }

                const bool known = written && Sys::fstat (fd, &identity) == 0;
                this->written = written;

                if (! known)
                    error = errno != 0 && errno != EEXIST ? errno : EIO;

                Sys::close (fd);

                if (! made)
                    removeJustMade (dir, at);
                else
                    name = std::move (at);

                return known;
            }

            return false;
        }

        // A rename reported failed may have been made all the same (a reply
        // lost on its way back): where the probe is now at `to`, it is
        // followed there, so that it is removed from there. True when followed.
        bool follow (const std::string& to)
        {
            if (isOwn (name, false) || ! isOwn (to, false))
                return false;

            name = to;
            return true;
        }

        // True when the file open as `fd` is the probe's: by its identity,
        // or, with `byIdentityOnly` false, by holding the probe's own bytes
        // where the file system shows it under another identity.
        bool holdsOwn (int fd, bool byIdentityOnly) const
        {
            return ownership (fd, byIdentityOnly) == Folder::Seen::yes;
        }

        // Whether the file open as `fd` is the probe's; unknown when a call
        // to tell failed. Its identity alone never tells (a driver may
        // derive inode numbers from paths, as rclone does): it must hold
        // what was written into it, the token, or, where that write failed,
        // nothing. Where the file system shows it under another identity,
        // by holding the token alone.
        Folder::Seen ownership (int fd, bool byIdentityOnly) const
        {
            struct stat now {};

            if (Sys::fstat (fd, &now) != 0)
                return Folder::Seen::unknown;

            const bool sameIdentity = sameEntry (now, identity.st_dev, identity.st_ino);

            if (! S_ISREG (now.st_mode) || (! sameIdentity && byIdentityOnly))
                return Folder::Seen::no;

            if (! written)
                return sameIdentity && now.st_size == 0 ? Folder::Seen::yes : Folder::Seen::no;

            const auto size = std::strlen (token);

            if (now.st_size != static_cast<off_t> (size))
                return Folder::Seen::no;

            char held[sizeof (token)] {};

            if (! readExactly (fd, held, size, 0))
                return Folder::Seen::unknown;

            return std::memcmp (held, token, size) == 0 ? Folder::Seen::yes : Folder::Seen::no;
        }

        // Only a regular file is opened: opening anything else may do something.
        int openOwn (const std::string& at) const
        {
            struct stat there {};

            if (Sys::fstatat (dir, at.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (there.st_mode))
                return -1;

            return Sys::openat (dir, at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        }

        bool isOwn (const std::string& at, bool byIdentityOnly) const
        {
            if (byIdentityOnly)
                return isStill (dir, at, identity);

            const int fd = openOwn (at);

            if (fd < 0)
                return false;

            const bool own = holdsOwn (fd, false);
            Sys::close (fd);
            return own;
        }

        // Removed as removeIfSame removes a file, once known as the probe's
        // by what can be read from it. True when nothing of the probe's is
        // left under `at`; a failed call is tried again.
        bool removeOwn (const std::string& at) const
        {
            return removeHeldIfOurs (dir, at, [this] (int fd) { return ownership (fd, false); }, false);
        }

        const int dir;
        std::string name;          // where it is now; empty once gone
        struct stat identity {};
        char token[32];
        bool written = false;      // the token is in it
        int error = EIO;           // why it could not be made
    };

    // Finds how a file under a temporary name takes its name here, by trying
    // each way on a probe file, and takes every file it made away again.
    class WayProbe
    {
    public:
        explicit WayProbe (int folder) : dir (folder), file (folder) {}

        ~WayProbe()
        {
            cleanUp();
        }

        // Takes the probe's files away again; false when one of them may
        // still be there.
        bool cleanUp()
        {
            if (! file.name.empty() && file.removeOwn (file.name))
                file.name.clear();

            if (! victim.empty() && removeIfEmpty (dir, victim.c_str(), victimIdentity.st_dev, victimIdentity.st_ino))
                victim.clear();

            for (auto i = elsewhere.size(); i-- > 0;)
                if (file.removeOwn (elsewhere[i]))
                    elsewhere.erase (elsewhere.begin() + static_cast<std::ptrdiff_t> (i));

            return file.name.empty() && victim.empty() && elsewhere.empty();
        }

        int run (Folder::Naming& naming)
        {
            if (! file.create (naming.unreadableWhileOpen))
                return file.error;

            const int failure = findWay (naming);

            // Where a rename never replaces, another writer's rename onto a
            // name lands only on a file held open (a FUSE library hides it
            // instead of letting the driver refuse): outputs are closed
            // before they take their names, and nothing named stays open.
            naming.closeBeforeNaming = naming.unreadableWhileOpen || naming.way == Folder::Way::renameOntoFree;

            return failure;
        }

    private:
        int findWay (Folder::Naming& naming)
        {
            // The rename that refuses to replace, keeping the file's identity.
            if (step ([this] (const std::string& to) { return renameNoReplace (dir, file.name, to); }, true)
                  && file.isOwn (file.name, true))
                naming.way = Folder::Way::noReplaceRename;

            // A hard link whose new name shows the same file, now with two links.
            else if (step ([this] (const std::string& to) { return linkByName (dir, file.name, to); }, false))
                naming.way = Folder::Way::link;

            // Otherwise a plain rename, over a claim where it replaces.
            else if (const auto way = plainRenameWay (naming); way != Folder::Way::unknown)
                naming.way = way;

            else
                return EIO;

            return 0;
        }

        // Runs `operation` from the probe's name to a fresh hidden name (again
        // under another when that one is taken). A rename moves the probe
        // there; a link counts when the new name shows the probe itself with
        // two links, and goes again either way. Reported failed, either may
        // have been made all the same (a reply lost; sshfs reports a link
        // whose new name the server then fails to look at as EPERM, the link
        // made): a rename's probe is followed where it moved, and what a
        // link or a rename may have put under the new name goes while it is
        // the probe's (by its bytes: sshfs shows a link under an inode number
        // of its own), before anything else is tried, else at the clean-up.
        template <class Operation>
        bool step (Operation operation, bool moves)
        {
            for (int attempt = 0; attempt < 16; ++attempt)
            {
                auto to = hiddenName();
                int result = operation (to);

                if (result != 0 && ! moves && madeAllTheSame (dir, to, file.identity, result) == Folder::Seen::yes)
                    result = 0;

                if (result != 0)
                {
                    if (moves ? ! file.follow (to) : ! file.removeOwn (to))
                        elsewhere.push_back (to);

                    if (result == EEXIST)
                        continue;

                    return false;
                }

                if (moves)
                {
                    file.name = std::move (to);
                    return true;
                }

                struct stat linked {};
                const bool same = Sys::fstatat (dir, to.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0
                                    && sameEntry (linked, file.identity.st_dev, file.identity.st_ino) && linked.st_nlink >= 2
                                    && ! linksShowOtherIdentity();
                if (! file.removeOwn (to))
                    elsewhere.push_back (to);   // to go at the clean-up, or fail the probe

                return same;
            }

            return false;
        }

        // How a plain rename names a file here, tried from the probe onto an
        // empty file of the probe's own: over a claim where it replaces that
        // file; straight onto a free name where it is refused and leaves both
        // as they were (an SFTP server without posix-rename; a claim could
        // never be renamed over there), and is so again after a rename onto
        // a free name worked. Unknown otherwise: one passing error concludes
        // nothing.
        Folder::Way plainRenameWay (Folder::Naming& naming)
        {
            for (int attempt = 0; victim.empty() && attempt < 16; ++attempt)
            {
                auto at = hiddenName();
                const int made = makeEmpty (dir, at, victimIdentity, naming);

                if (made == 0)
                    victim = std::move (at);
                else if (made != EEXIST)
                {
                    // What a create reported failed may have made goes; nothing is concluded.
                    undoFailedCreate (dir, at, made);
                    return Folder::Way::unknown;
                }
            }

            if (victim.empty())
                return Folder::Way::unknown;

            for (int attempt = 0; attempt < 2; ++attempt)
            {
                if (renamePlain (dir, file.name, victim) == 0)
                {
                    file.name = std::exchange (victim, {});

                    // Where the probe now shows the claim's identity, an
                    // identity tells nothing of which file is under a name
                    // (rclone derives inode numbers from paths); so too
                    // where that cannot be seen.
                    struct stat moved {};
                    naming.identitiesFollowNames =
                        Sys::fstatat (dir, file.name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0
                          || sameEntry (moved, victimIdentity.st_dev, victimIdentity.st_ino)
                          ? Folder::Seen::yes : Folder::Seen::no;
                    return Folder::Way::claim;
                }

                if (! (file.isOwn (file.name, false) && isStill (dir, victim, victimIdentity)))
                {
                    if (file.follow (victim))
                        victim.clear();
                    else
                        elsewhere.push_back (victim);

                    return Folder::Way::unknown;
                }

                if (attempt == 0 && ! step ([this] (const std::string& to) { return renamePlain (dir, file.name, to); }, true))
                    return Folder::Way::unknown;

                // The probe renamed onto a free name, as outputs will be:
                // where it kept its identity, an output's name is checked by
                // identity alone (another writer's file may hold the same
                // bytes). A look that fails concludes nothing.
                if (attempt == 0)
                {
                    struct stat moved {};

                    if (Sys::fstatat (dir, file.name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0)
                        return Folder::Way::unknown;

                    if (! renamesShowOtherIdentity() && sameEntry (moved, file.identity.st_dev, file.identity.st_ino))
                        naming.renamesKeepIdentity = Folder::Seen::yes;
                }
            }

            return Folder::Way::renameOntoFree;
        }

        const int dir;
        ProbeFile file;
        std::string victim;
        struct stat victimIdentity {};
        // Names the probe may stand under besides its own: links made whose
        // removal failed, new names of moves reported failed.
        std::vector<std::string> elsewhere;
    };

    //==========================================================================
    // Whether an empty file of the writer's own can be made under a name
    // `nameFor` gives (another when one is taken), removed again at once:
    // unknown when one was made and may still be there.
    Folder::Seen canMake (int dir, Folder::Naming& naming, const std::function<std::string()>& nameFor)
    {
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto at = nameFor();
            struct stat made {};
            const int result = makeEmpty (dir, at, made, naming);

            if (result == EEXIST)
                continue;

            if (result != 0)
                return undoFailedCreate (dir, at, result) ? Folder::Seen::no : Folder::Seen::unknown;

            return removeIfEmpty (dir, at.c_str(), made.st_dev, made.st_ino) ? Folder::Seen::yes
                                                                              : Folder::Seen::unknown;
        }

        return Folder::Seen::no;
    }

    // Characters some file system refuses in a name: those FAT and Windows
    // names refuse, control characters, and any beyond ASCII (a driver that
    // stores one character set only).
    bool mayBeRefused (juce::juce_wchar c)
    {
        return c < 0x20 || c >= 0x7f || (c < 0x80 && std::strchr ("\"*:<>?|\\", static_cast<int> (c)) != nullptr);
    }

    // The part before the first dot when it is a device name Windows
    // reserves, whatever its case and extension; else empty.
    juce::String reservedDeviceName (const juce::String& base)
    {
        const auto word = base.upToFirstOccurrenceOf (".", false, false);
        const auto upper = word.toUpperCase();

        if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
            return word;

        if (upper.length() == 4 && (upper.startsWith ("COM") || upper.startsWith ("LPT"))
              && upper[3] >= '1' && upper[3] <= '9')
            return word;

        return {};
    }
}

//==============================================================================
int probeWay (int dir, Folder::Naming& naming)
{
    WayProbe probe (dir);
    const int failure = probe.run (naming);

    // A file of the probe's left behind fails the output that probed.
    return probe.cleanUp() || failure != 0 ? failure : EIO;
}

Folder::Seen probeUnnamedLinks (int dir, Folder::Naming& naming)
{
    const int fd = Sys::openat (dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    struct stat made {};

    if (fd < 0)
        return Folder::Seen::unknown;

    // Refused only when refused twice, with a plain file made in between:
    // otherwise the failure may have been a passing one.
    auto seen = Sys::fstat (fd, &made) == 0 ? Folder::Seen::no : Folder::Seen::unknown;
    int refusals = 0;
    std::string linked;

    for (int attempt = 0; seen == Folder::Seen::no && refusals < 2 && attempt < 16; ++attempt)
    {
        const auto at = hiddenName();
        const int result = linkUnnamed (fd, dir, at);

        // Reported failed, it may have been made all the same: where the
        // name shows the probe, it was; where that cannot be told, nothing is
        // concluded, and the name goes while it shows the probe.
        const auto madeThere = result == 0 ? Folder::Seen::yes : madeAllTheSame (dir, at, made, result);

        if (madeThere != Folder::Seen::no)
        {
            seen = madeThere == Folder::Seen::yes && isStill (dir, at, made) ? Folder::Seen::yes : Folder::Seen::unknown;
            linked = at;
        }
        else if (result == EEXIST)
        {
            continue;
        }
        else if (++refusals == 1 && canMake (dir, naming, [] { return hiddenName(); }) != Folder::Seen::yes)
        {
            seen = Folder::Seen::unknown;
        }
    }

    Sys::close (fd);

    // Removed once nothing holds it open (a FUSE library would hide it);
    // where it may still be there, nothing is concluded and the output that
    // probed fails.
    if (! linked.empty() && ! removeIfSame (dir, linked.c_str(), false, made.st_dev, made.st_ino))
        seen = Folder::Seen::unknown;

    return refusals == 2 || seen != Folder::Seen::no ? seen : Folder::Seen::unknown;
}

bool acceptableBase (int dir, Folder::Naming& naming, juce::String& base)
{
    // A name that is not UTF-8 (an input's, in another character set) keeps
    // its bytes: its output fails rather than take another name.
    if (! FileNames::isUtf8 (FileNames::bytesOf (base)))
        return false;

    const auto device = reservedDeviceName (base);
    juce::Array<juce::juce_wchar> suspects;

    for (auto p = base.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); mayBeRefused (c))
            suspects.addIfNotAlreadyThere (c);

    if (suspects.isEmpty() && device.isEmpty())
        return false;

    auto& characters = naming.charactersRefused;
    const auto knownAs = [&characters] (juce::juce_wchar c)
    {
        return std::find_if (characters.begin(), characters.end(), [c] (auto& k) { return k.first == c; });
    };

    const bool untried = std::any_of (suspects.begin(), suspects.end(), [&] (auto c) { return knownAs (c) == characters.end(); })
                           || (device.isNotEmpty() && naming.reservedNamesRefused == Folder::Seen::unknown);

    // Refused only when refused twice, with a plain name made right before,
    // in between and right after: otherwise the failure may not be the
    // name's, and nothing is concluded. A probe file that may still be there
    // concludes nothing either.
    const auto plain = [dir, &naming] { return canMake (dir, naming, [] { return hiddenName(); }) == Folder::Seen::yes; };
    bool settled = ! untried || plain();

    const auto refused = [&] (const std::function<std::string()>& nameFor)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto made = canMake (dir, naming, nameFor);

            if (made != Folder::Seen::no)
                return made == Folder::Seen::yes ? Folder::Seen::no : Folder::Seen::unknown;

            if (! plain())
                return Folder::Seen::unknown;
        }

        return Folder::Seen::yes;
    };

    for (int i = 0; settled && i < suspects.size(); ++i)
    {
        const auto c = suspects[i];

        if (knownAs (c) != characters.end())
            continue;

        const auto suffix = juce::String::charToString (c).toStdString();
        const auto seen = refused ([&suffix] { return hiddenName() + suffix; });
        settled = seen != Folder::Seen::unknown;

        if (settled)
            characters.emplace_back (c, seen == Folder::Seen::yes);
    }

    if (settled && device.isNotEmpty() && naming.reservedNamesRefused == Folder::Seen::unknown)
    {
        const auto word = device.toStdString();
        naming.reservedNamesRefused = refused ([&word] { return word + "." + hiddenName().substr (1); });
        settled = naming.reservedNamesRefused != Folder::Seen::unknown;
    }

    if (! settled)
        return false;

    juce::String accepted;

    for (auto p = base.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto known = knownAs (c);
        accepted += known != characters.end() && known->second ? static_cast<juce::juce_wchar> ('_') : c;
    }

    if (device.isNotEmpty() && naming.reservedNamesRefused == Folder::Seen::yes)
        accepted = accepted.substring (0, device.length()) + "_" + accepted.substring (device.length());

    if (accepted == base)
        return false;

    base = accepted;
    return true;
}

} // namespace OutputFile
