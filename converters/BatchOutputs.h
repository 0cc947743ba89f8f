#pragma once

#include "HeldFolder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// Every output a batch made, with the identity it had, and the folders they
// went into: what a batch that fails removes again, each output only while
// its entry is still the one made, its folders found again through
// descriptors held, or through the folders they were made in, never by path.
// Outputs are kept compactly (folders once, names in one buffer), so a large
// batch costs a few dozen bytes per output.
namespace OutputFile
{
    class BatchOutputs
    {
    public:
        BatchOutputs() = default;
        ~BatchOutputs() { clear(); }

        // An output `name` in `folder` (a folder made, with `isFolder`), with
        // the identity it has. False when it could not be noted: the batch
        // could not find it again.
        bool note (const Folder& folder, const std::string& name, bool isFolder, const struct stat& status);

        // An output removed again by the conversion that made it.
        void forget (const Folder& folder, const std::string& name) noexcept;

        // Calls `visit (fd)` for each folder on FUSE written into, newest
        // first (a bank's folder before the folder it was made in), found
        // again (-1 where it could not be). True when every visit returned true.
        bool eachFolderOnFuse (const std::function<bool (int fd)>& visit) const;

        // Where a rename never replaces, a FUSE library still lets another
        // writer's rename land on an output's name while it counts the output
        // open, from a close it has not yet heard of, and hides the output.
        // Each such output is looked at once more at the end, by its
        // identity; false when one is not there any more, or cannot be seen.
        bool stillThere() const noexcept;

        // Removes every output while it is still the one made: files first,
        // then folders, newest first (a bank's presets before its folder).
        void removeAll() noexcept;

        // Closes the folders held, and forgets every output.
        void clear() noexcept;

    private:
        static constexpr std::uint32_t none = UINT32_MAX;

        // A folder outputs went into: its identity, and how to find it again at
        // the end. A folder opened by path is held open; one opened through
        // another is found through that one, by its name there. (When no
        // descriptor could be had, its outputs stay.) On FUSE, the folder is
        // flushed at the end too: syncfs does not reach the driver, and the
        // names its outputs took come after their own flushes.
        struct FolderRecord
        {
            dev_t dev;
            ino_t ino;
            int fd;
            std::uint32_t parent;
            std::string name;
            bool flush;
        };

        struct Entry
        {
            std::uint32_t folder;      // index into folders
            std::uint32_t nameStart;   // into names, where each name ends in a zero byte
            std::uint32_t nameSize;
            bool isFolder;
            bool removed;
            bool lookAgain;            // see stillThere
            dev_t dev;
            ino_t ino;
            off_t size;                // files only
            struct timespec modified;
        };

        std::vector<FolderRecord> folders;
        std::map<std::pair<dev_t, ino_t>, std::uint32_t> folderIndex;
        std::string names;
        std::vector<Entry> entries;
        size_t removedCount = 0;

        std::uint32_t indexOf (const Folder& folder);
        void compact() noexcept;
        int find (std::uint32_t index, bool& owned) const noexcept;

        template <class Wanted, class Visit>
        void eachEntry (Wanted wanted, Visit visit) const noexcept;

        JUCE_DECLARE_NON_COPYABLE (BatchOutputs)
    };
}
