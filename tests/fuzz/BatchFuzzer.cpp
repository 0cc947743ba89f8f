// libFuzzer target over the batch entry the Convert button uses,
// BatchConversion::convertFiles, one file per run.
//
// Input layout (the seed corpus in tests/fuzz/corpus follows it):
//   byte 0    reader family, taken modulo 4:
//               '0' repatch document, mode 0, any of the 22 products, file "in.repatch"
//               '1' native preset, mode 1, any of the 22 products, file "in" + native extension
//               '2' legacy preset, mode 1, Tarvolin Jolva or Stalvorne, file "in.vjp" / "in.vsp"
//               '3' legacy bank, mode 2, Tarvolin Jolva or Stalvorne, file "in.vjb" / "in.vsb"
//   byte 1    product: (byte - 'a') modulo 22 is the row of the product table in
//             chooser order ('a' TarvolinJolva, 'b' TarvolinStalvorne, ...,
//             'j' PelunarZS7708, ..., 'v' Moldar2Maximizer); families '2' and
//             '3' take it modulo 2 ('a' Jolva, 'b' Stalvorne)
//   byte 2..  the file's bytes
// Shorter inputs are ignored. With VELKOR_FUZZ_FAMILY=0..3 in the environment
// a campaign stays in one family: inputs of the others are rejected. With
// VELKOR_FUZZ_VERBOSE=1 each run says whether the file converted or failed.
//
// Each run works in one scratch folder per process (under TMPDIR):
//   outside/sentinel.txt  a file beside the input's folder, never to change
//   work/                 the input's folder, emptied before every run
//     in<ext>             the input
//     <output name>       an existing file under the name the output would
//                         take (mode 0 "in" + native extension, mode 1
//                         "in.repatch", mode 2 "in"), never to change
// and aborts, naming the broken promise, when after the call the input or the
// existing file changed; the input's folder holds anything but what was there
// plus, on success, the one numbered output (mode 0/1 a file "in(1)<ext>",
// mode 2 a folder "in(1)" of 24 presets); a failed file left anything behind;
// anything outside the input's folder changed; an output holds the sentinel's
// text; the conversion opened a file outside the input's folder; or juce_core
// asserted that a read went past the end of a text.

#include "app/BatchConversion.h"
#include "app/ProductTable.h"
#include "converters/legacy_amps/LegacyRecords.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <juce_core/juce_core.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
    //==========================================================================
    // Files opened while a conversion runs. Reading a preset must never open
    // anything but the input and the outputs beside it: an external entity or
    // DTD would otherwise copy another file of the user's into an output, or
    // wait on a device.

    bool watchingOpens = false;
    std::string allowedFolder;   // the input's folder, no trailing slash

    // Where libFuzzer writes an input that crashed or timed out; it may do so
    // while a conversion runs, from its signal and death handlers.
    std::string artifactPrefix;
    std::string exactArtifactPath;

    [[noreturn]] void finding (const std::string& what)
    {
        watchingOpens = false;
        std::fprintf (stderr, "\n==velkor fuzz== FINDING: %s\n", what.c_str());
        std::fflush (stderr);
        std::abort();
    }

    std::string absolutePath (int dirFd, const char* path)
    {
        if (path == nullptr)
            return {};

        if (path[0] == '/')
            return path;

        std::string base;

        if (dirFd == AT_FDCWD)
        {
            char cwd[4096];
            if (::getcwd (cwd, sizeof (cwd)) != nullptr)
                base = cwd;
        }
        else
        {
            char link[4096];
            const auto length = ::readlink (("/proc/self/fd/" + std::to_string (dirFd)).c_str(), link, sizeof (link) - 1);
            if (length > 0)
                base.assign (link, static_cast<size_t> (length));
        }

        return base + "/" + path;
    }

    void checkOpen (int dirFd, const char* path)
    {
        if (! watchingOpens)
            return;

        const auto full = fs::path (absolutePath (dirFd, path)).lexically_normal().string();

        if (full == allowedFolder || full.rfind (allowedFolder + "/", 0) == 0)
            return;

        // Only read by the framework's assertion path when it looks for a debugger.
        if (full == "/proc/self/status")
            return;

        if (full == exactArtifactPath)
            return;

        if (full.rfind (artifactPrefix, 0) == 0)
            for (auto* kind : { "crash-", "timeout-", "oom-", "leak-", "slow-unit-", "mismatch-" })
                if (full.compare (artifactPrefix.size(), std::strlen (kind), kind) == 0)
                    return;

        // Stop before the open: a FIFO or a device could block or never end.
        finding ("the conversion opened a file outside the input's folder: " + full);
    }

    template <class Function>
    Function realFunction (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    mode_t modeArgument (int flags, va_list args)
    {
        return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t> (va_arg (args, int)) : 0;
    }
}

// The process's own open functions, watched while a conversion runs, then
// handed on to the C library's.
extern "C"
{
    int open (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeArgument (flags, args);
        va_end (args);
        checkOpen (AT_FDCWD, path);
        static const auto real = realFunction<int (*) (const char*, int, ...)> ("open");
        return real (path, flags, mode);
    }

    int open64 (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeArgument (flags, args);
        va_end (args);
        checkOpen (AT_FDCWD, path);
        static const auto real = realFunction<int (*) (const char*, int, ...)> ("open64");
        return real (path, flags, mode);
    }

    int openat (int dirFd, const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeArgument (flags, args);
        va_end (args);
        checkOpen (dirFd, path);
        static const auto real = realFunction<int (*) (int, const char*, int, ...)> ("openat");
        return real (dirFd, path, flags, mode);
    }

    int openat64 (int dirFd, const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const auto mode = modeArgument (flags, args);
        va_end (args);
        checkOpen (dirFd, path);
        static const auto real = realFunction<int (*) (int, const char*, int, ...)> ("openat64");
        return real (dirFd, path, flags, mode);
    }

    FILE* fopen (const char* path, const char* modes)
    {
        checkOpen (AT_FDCWD, path);
        static const auto real = realFunction<FILE* (*) (const char*, const char*)> ("fopen");
        return real (path, modes);
    }

    FILE* fopen64 (const char* path, const char* modes)
    {
        checkOpen (AT_FDCWD, path);
        static const auto real = realFunction<FILE* (*) (const char*, const char*)> ("fopen64");
        return real (path, modes);
    }
}

namespace
{
    //==========================================================================
    // juce_core is built with JUCE_LOG_ASSERTIONS=1, so every jassert reaches
    // the current logger; the ones in the character pointers guard reads past
    // the end of a text. Other assertions are not findings.
    struct AssertionGuard : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure in juce_CharPointer"))
                finding ("a read went past the end of a text (" + message.toStdString() + ")");
        }
    };

    //==========================================================================
    // A folder tree as files and their bytes, keyed by path relative to its top.
    struct Entry
    {
        enum Kind { file, folder, link, other } kind;
        std::string bytes;

        bool operator== (const Entry& e) const { return kind == e.kind && bytes == e.bytes; }
    };

    using Tree = std::map<std::string, Entry>;

    std::string readWhole (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    Tree snapshot (const fs::path& top)
    {
        Tree tree;
        std::error_code error;

        for (fs::recursive_directory_iterator it (top, error), end; ! error && it != end; it.increment (error))
        {
            const auto status = it->symlink_status (error);
            Entry entry { Entry::other, {} };

            if (fs::is_symlink (status))
                entry.kind = Entry::link;
            else if (fs::is_directory (status))
                entry.kind = Entry::folder;
            else if (fs::is_regular_file (status))
                entry = { Entry::file, readWhole (it->path()) };

            tree[it->path().lexically_relative (top).string()] = entry;
        }

        if (error)
            finding ("cannot list the scratch folder " + top.string() + ": " + error.message());

        return tree;
    }

    void writeFile (const fs::path& path, const void* data, size_t size)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (data), static_cast<std::streamsize> (size));

        if (! out.flush())
            finding ("cannot write " + path.string());
    }

    //==========================================================================
    struct Scratch
    {
        fs::path root, outside, work;

        Scratch()
        {
            const char* tmp = std::getenv ("TMPDIR");
            auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/velkor_fuzz_XXXXXX";

            if (::mkdtemp (pattern.data()) == nullptr)
                finding ("cannot make a scratch folder from " + pattern);

            root = fs::canonical (pattern);
            outside = root / "outside";
            work = root / "work";
            fs::create_directory (outside);
            fs::create_directory (work);
            writeFile (outside / "sentinel.txt", sentinelText, std::strlen (sentinelText));
        }

        ~Scratch()
        {
            std::error_code error;
            fs::remove_all (root, error);
        }

        void emptyWork() const
        {
            std::error_code error;

            for (auto& entry : fs::directory_iterator (work))
                fs::remove_all (entry.path(), error);

            if (! fs::is_empty (work))
                finding ("cannot empty " + work.string());
        }

        // A word an external entity could copy from outside the input's folder.
        static constexpr const char* sentinelText = "velkorFuzzSentinelOutsideTheInputFolder\n";
    };

    //==========================================================================
    struct Family
    {
        const char* name;
        int mode;
        bool legacyOnly;   // only the two products with legacy formats
    };

    constexpr Family families[] =
    {
        { "repatch document", 0, false },
        { "native preset",    1, false },
        { "legacy preset",    1, true },
        { "legacy bank",      2, true },
    };

    const char* const existingBytes = "existing file under the output's name; it must stay as it is\n";

    int forcedFamily = -1;
    bool verbose = false;   // VELKOR_FUZZ_VERBOSE=1: say how each input ended
    Scratch* scratch = nullptr;
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;

    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    const char* kindName (Entry::Kind kind)
    {
        switch (kind)
        {
            case Entry::file:   return "file";
            case Entry::folder: return "folder";
            case Entry::link:   return "symbolic link";
            default:            return "special file";
        }
    }

    void runOne (const Family& family, const ProductRow& row, const std::uint8_t* bytes, size_t size)
    {
        const auto mode = family.mode;
        const std::string extension = row.extension.toStdString();
        const std::string inputName = "in" + (mode == 0 ? std::string (".repatch")
                                               : mode == 1 ? extension
                                                           : row.bankExtension.toStdString());
        // The name the output takes when free, and the numbered one it takes
        // because an entry of that name is already there.
        const std::string takenName = mode == 0 ? "in" + extension : mode == 1 ? "in.repatch" : "in";
        const std::string outputName = mode == 0 ? "in(1)" + extension : mode == 1 ? "in(1).repatch" : "in(1)";

        const std::string context = std::string (family.name) + ", " + row.chooserText.toStdString()
                                      + ", mode " + std::to_string (mode) + ": ";

        const bool inputHoldsSentinel = std::string_view (reinterpret_cast<const char*> (bytes), size)
                                            .find ("velkorFuzzSentinel") != std::string_view::npos;

        scratch->emptyWork();
        writeFile (scratch->work / inputName, bytes, size);
        writeFile (scratch->work / takenName, existingBytes, std::strlen (existingBytes));

        const auto before = snapshot (scratch->root);

        ConverterObjects objects { jolva, stalvorne };
        const juce::Array<juce::File> files { juce::File ((scratch->work / inputName).string()) };

        watchingOpens = true;
        const bool converted = BatchConversion::convertFiles (row.chooserText, mode, files, objects);
        watchingOpens = false;

        const auto after = snapshot (scratch->root);
        const std::string workPrefix = "work/";

        // What was there stays as it was: the input, the existing file, the
        // sentinel and the folders.
        for (auto& [path, entry] : before)
        {
            const auto found = after.find (path);

            if (found == after.end())
                finding (context + path + " was removed");

            if (! (found->second == entry))
                finding (context + path + " was changed");
        }

        // Whatever is new is the one output of a converted file.
        int presetsInBankFolder = 0;

        for (auto& [path, entry] : after)
        {
            if (before.count (path) != 0)
                continue;

            const auto what = std::string (kindName (entry.kind)) + " " + path;

            if (path.rfind (workPrefix, 0) != 0)
                finding (context + "new " + what + " outside the input's folder");

            if (! converted)
                finding (context + "the file failed but left a new " + what);

            const auto name = path.substr (workPrefix.size());
            bool expected = false;

            if (mode < 2)
                expected = name == outputName && entry.kind == Entry::file;
            else if (name == outputName)
                expected = entry.kind == Entry::folder;
            else if (name.rfind (outputName + "/", 0) == 0)
            {
                const auto inner = name.substr (outputName.size() + 1);
                // A record with an empty program name makes a preset named
                // only by its extension.
                expected = entry.kind == Entry::file && inner.find ('/') == std::string::npos
                             && endsWith (inner, extension);
                ++presetsInBankFolder;
            }

            if (! expected)
                finding (context + "unexpected new " + what + " (expected only " + outputName + ")");

            // Unless the input itself holds the word: the fuzzer learns it
            // from this very comparison.
            if (entry.bytes.find ("velkorFuzzSentinel") != std::string::npos && ! inputHoldsSentinel)
                finding (context + path + " holds the text of a file outside the input's folder");
        }

        if (verbose)
            std::fprintf (stderr, "velkor fuzz: %s%s\n", context.c_str(), converted ? "converted" : "failed");

        if (converted)
        {
            if (after.count (workPrefix + outputName) == 0)
                finding (context + "the file converted but " + outputName + " was not written");

            if (mode == 2 && presetsInBankFolder != LegacyRecords::programsPerBank)
                finding (context + "the bank converted but its folder holds "
                           + std::to_string (presetsInBankFolder) + " presets");
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // libFuzzer's artifact options, made absolute as the open watch sees paths.
    const std::string prefixFlag = "-artifact_prefix=", exactFlag = "-exact_artifact_path=";

    for (int i = 1; i < *argc; ++i)
    {
        const std::string arg = (*argv)[i];

        if (arg.rfind (prefixFlag, 0) == 0)
            artifactPrefix = arg.substr (prefixFlag.size());
        else if (arg.rfind (exactFlag, 0) == 0)
            exactArtifactPath = fs::path (absolutePath (AT_FDCWD, arg.substr (exactFlag.size()).c_str())).lexically_normal().string();
    }

    // A prefix is prepended as it stands: "dir/" names files in dir, "x" files beginning with x.
    artifactPrefix = absolutePath (AT_FDCWD, artifactPrefix.c_str());
    const bool endsInSlash = ! artifactPrefix.empty() && artifactPrefix.back() == '/';
    artifactPrefix = fs::path (artifactPrefix).lexically_normal().string();
    if (endsInSlash && artifactPrefix.back() != '/')
        artifactPrefix += '/';

    // Never destroyed: it stays the current logger until the process ends.
    juce::Logger::setCurrentLogger (new AssertionGuard());

    static Scratch folder;
    scratch = &folder;
    allowedFolder = scratch->work.string();

    if (const char* family = std::getenv ("VELKOR_FUZZ_FAMILY"); family != nullptr && *family != 0)
    {
        forcedFamily = std::atoi (family);

        if (forcedFamily < 0 || forcedFamily > 3)
            finding ("VELKOR_FUZZ_FAMILY must be 0, 1, 2 or 3");
    }

    if (const char* v = std::getenv ("VELKOR_FUZZ_VERBOSE"))
        verbose = *v != 0 && *v != '0';

    // Families '2' and '3' name their product by the first two rows.
    const auto& rows = ProductTable::rows();
    if (rows.size() != 22 || rows[0].chooserText != "TarvolinJolva" || rows[1].chooserText != "TarvolinStalvorne")
        finding ("the product table is not the one the input layout assumes");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const int familyIndex = data[0] % 4;

    if (forcedFamily >= 0 && familyIndex != forcedFamily)
        return -1;

    const auto& family = families[familyIndex];
    const auto productByte = static_cast<std::uint8_t> (data[1] - 'a');
    const auto& rows = ProductTable::rows();
    const auto& row = rows.getReference (productByte % (family.legacyOnly ? 2 : rows.size()));

    runOne (family, row, data + 2, size - 2);
    return 0;
}
