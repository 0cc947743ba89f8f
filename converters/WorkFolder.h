#pragma once

#include "HeldFolder.h"

#include <memory>
#include <string>

namespace OutputFile
{
    // A folder one conversion makes inside another (a bank's), opened right
    // away without following a link, and in use while this lives. Unless
    // kept, it is undone when this ends, also when an exception ends it: the
    // outputs written into it go, and the folder too when it is then empty.
    // A folder renamed meanwhile is left where it went; an entry under its
    // name that is no longer it stays.
    class WorkFolder
    {
    public:
        enum class Result { made, failed };

        // Makes the first free numbered name of `baseName` (no extension) in `parent`.
        static Result makeNumbered (Folder& parent, const juce::String& baseName, WorkFolder& work);

        WorkFolder() = default;
        ~WorkFolder();

        Folder& folder() noexcept { return held; }

        // Keeps the folder and everything written into it.
        void keep() noexcept { kept = true; }

    private:
        // 0 once open; EEXIST where the folder under the name holds entries
        // (another program's, put over the one made); else an errno.
        int open (Folder& parent, const std::string& name);

        Folder* parent = nullptr;
        std::string name;
        Folder held;
        std::unique_ptr<FolderInUse> use;
        bool kept = false;

        JUCE_DECLARE_NON_COPYABLE (WorkFolder)
    };
}
