// Batch benchmark: converts folders of ordinary presets through the batch entry
// the Convert button calls, and times in the same run, on folders made the same
// way, a plain copy (`cp -r` as a child process) and a plain program that reads
// every input and writes one file of the same size (a bank: a new folder with
// 24 files holding its records' bytes). Prints milliseconds per 1,000 input
// files, the ratios and the peak resident memory. Nothing here passes or fails
// on time; it exits non-zero only when a conversion fails or leaves other
// entries than expected.
//
// With --amplify it measures instead small documents whose output is large:
// many empty containers, each of which yields a whole parameter set. Each one
// is converted in a child process of its own, whose time and peak resident
// memory are printed with the input's and the output's sizes.
//
// With --hostile it measures large documents of hostile shapes (tiny elements
// with text between them, tiny elements, elements of hundreds of attributes,
// one tag of millions of attributes, references to control characters in a
// value, a comment, after the root and in a text) inside a native preset,
// against ordinary parameter elements of the same size: each converted, or
// refused, in a child process of its own, its peak resident memory against
// the bound and its time per byte against the ordinary one's.

#include "app/BatchConversion.h"
#include "app/ProductTable.h"
#include "tests/bench/HostileShapes.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

// The benchmark's own environment is passed on through this to cp and to every child conversion
// started with posix_spawn.
extern char** environ;

namespace
{
    namespace fs = std::filesystem;

    using Clock = std::chrono::steady_clock;

    // Every failure in the benchmark throws from here; main catches it and exits with 2, and the
    // Roots destructor still removes the run's folders while the stack unwinds.
    [[noreturn]] void fail (const std::string& what)
    {
        throw std::runtime_error (what);
    }

    // Reads errno at the moment it is called, so it has to be evaluated before anything else can
    // change errno.
    std::string errnoText()
    {
        return std::strerror (errno);
    }

    //==========================================================================
    // Plain file work, as a program with no framework would do it.

    void writeWhole (const std::string& path, const char* data, size_t size)
    {
        // O_EXCL makes creation fail when the path already exists, so every caller must write to a
        // name no earlier step has used. O_CLOEXEC keeps the descriptor out of the spawned cp and
        // child conversions.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            fail ("cannot create " + path + ": " + errnoText());

        // write may accept fewer bytes than asked, so the loop advances past what was written and
        // retries. A zero or negative return is treated as a failure, EINTR included.
        while (size > 0)
        {
            const auto n = ::write (fd, data, size);
            if (n <= 0)
            {
                ::close (fd);
                fail ("cannot write " + path + ": " + errnoText());
            }
            data += n;
            size -= static_cast<size_t> (n);
        }

        // close can report a deferred write error, so its result is checked like the writes
        // themselves.
        if (::close (fd) != 0)
            fail ("cannot close " + path + ": " + errnoText());
    }

    void writeWhole (const std::string& path, const std::string& bytes)
    {
        writeWhole (path, bytes.data(), bytes.size());
    }

    // Reads the whole file into `buffer` (grown as needed); returns its size.
    size_t readWhole (const std::string& path, std::vector<char>& buffer)
    {
        // The caller's buffer is reused from file to file, so after the first large file no
        // further allocation happens.
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail ("cannot open " + path + ": " + errnoText());

        size_t size = 0;

        for (;;)
        {
            // The buffer grows whenever fewer than 4096 bytes remain free. Starting empty it
            // becomes 65536 bytes; once more than 61440 bytes are filled it doubles to 131072, and
            // so on. It never shrinks.
            if (buffer.size() - size < 4096)
                buffer.resize (std::max<size_t> (2 * buffer.size(), 65536));

            const auto n = ::read (fd, buffer.data() + size, buffer.size() - size);
            if (n < 0)
            {
                ::close (fd);
                fail ("cannot read " + path + ": " + errnoText());
            }
            // End of file; the count returned, not buffer.size(), is the file's length.
            if (n == 0)
                break;
            size += static_cast<size_t> (n);
        }

        ::close (fd);
        return size;
    }

    // mkdir fails on an existing path, so a bank's folder must not already exist.
    void makeFolder (const std::string& path)
    {
        if (::mkdir (path.c_str(), 0755) != 0)
            fail ("cannot make " + path + ": " + errnoText());
    }

    // Writes back what the folder's file system holds in memory, so that one
    // measurement does not pay for the writing of the previous one.
    void flushFileSystem (const fs::path& folder)
    {
        // If the folder cannot be opened, nothing is flushed and the measurement goes ahead
        // silently.
        const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::syncfs (fd);
            ::close (fd);
        }
    }

    // Names the file system a place's folder lives on, so the printed header can show whether the
    // disk and tmpfs places really are what their names say.
    std::string fileSystemName (const fs::path& folder, bool& isTmpfs)
    {
        struct statfs info {};
        // Cleared first so every return path, the failing statfs included, leaves the flag
        // defined.
        isTmpfs = false;

        if (::statfs (folder.c_str(), &info) != 0)
            return "unknown";

        // The constants come from linux/magic.h; ext2, ext3 and ext4 share one magic number, hence
        // the combined name.
        switch (static_cast<unsigned long> (info.f_type))
        {
            case TMPFS_MAGIC:          isTmpfs = true; return "tmpfs";
            case EXT4_SUPER_MAGIC:     return "ext2/3/4";
            case XFS_SUPER_MAGIC:      return "xfs";
            case BTRFS_SUPER_MAGIC:    return "btrfs";
            case OVERLAYFS_SUPER_MAGIC: return "overlay";
            default: break;
        }

        // Any other type is printed as its raw number in hexadecimal, which fits easily in 32
        // characters.
        char text[32];
        std::snprintf (text, sizeof (text), "type 0x%lx", static_cast<unsigned long> (info.f_type));
        return text;
    }

    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives units of 1024 kB, for example
    // 102400 kB prints as 100.0. These differ from the 1,000,000-byte megabytes of megabytes()
    // used for the child processes.
    double peakRssMegabytes()
    {
        struct rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return static_cast<double> (usage.ru_maxrss) / 1024.0;
    }

    // `cp -r from to` as a child process; fails unless it exits with 0.
    void copyWithCp (const std::string& from, const std::string& to)
    {
        // The strings are locals so the pointers in argv stay valid until posix_spawnp has copied
        // them; data() gives writable pointers since C++17.
        std::string a0 = "cp", a1 = "-r", a2 = from, a3 = to;
        char* argv[] = { a0.data(), a1.data(), a2.data(), a3.data(), nullptr };

        pid_t pid = 0;
        // posix_spawnp searches PATH for cp and returns an error number instead of setting errno,
        // so only a general message is given.
        if (::posix_spawnp (&pid, "cp", nullptr, nullptr, argv, environ) != 0)
            fail ("cannot start cp");

        int status = 0;
        // waitpid is retried when a signal interrupts it; any other error aborts the measurement.
        while (::waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                fail ("cannot wait for cp: " + errnoText());

        // A cp killed by a signal fails here as well, since WIFEXITED is then false.
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            fail ("cp -r " + from + " " + to + " failed");
    }

    //==========================================================================
    // Ordinary inputs.

    // One preset of each of the 22 products in both formats, and the legacy
    // byte images: the same bytes are written under every input name.
    struct Templates
    {
        // Indexed like ProductTable::rows(), so a row index from rowIndex selects that product's
        // template.
        std::vector<std::string> repatch;   // by product table row
        std::vector<std::string> native;
        std::string jolvaPreset, stalvornePreset, jolvaBank, stalvorneBank;
    };

    // Gives every parameter that an empty input left without a value an
    // ordinary one, so the inputs look like presets a user saved.
    void fillEmptyValues (juce::XmlElement& element, int& counter)
    {
        // Walks the element's children: an untyped child is treated as a container and searched
        // recursively; a typed child that already has text is left alone. Every empty typed child
        // takes the next counter value, so booleans alternate true, false, true by parity. Numbers
        // cycle through the six values, for example index 7 gives 0.25. A type other than boolean
        // or number still consumes an index but gets no text.
        static const char* const numbers[] = { "0.5", "0.25", "1", "0", "0.75", "0.333333" };

        for (auto* child : element.getChildIterator())
        {
            const auto type = child->getStringAttribute ("type");

            if (type.isEmpty())
            {
                fillEmptyValues (*child, counter);
                continue;
            }

            if (child->getAllSubText().isNotEmpty())
                continue;

            const auto index = counter++;

            if (type == "boolean")
                child->addTextElement (index % 2 == 0 ? "true" : "false");
            else if (type == "number")
                child->addTextElement (numbers[index % 6]);
        }
    }

    // Counts typed elements at any depth; a typed element counts once and its own children are not
    // examined, while untyped ones are searched.
    int countParameters (const juce::XmlElement& element)
    {
        int count = 0;
        for (auto* child : element.getChildIterator())
            count += child->hasAttribute ("type") ? 1 : countParameters (*child);
        return count;
    }

    // A legacy record: header, program name, and parameter floats cycling
    // through 0, 0.25, 0.5, 0.75 and 1.
    template <class Record>
    std::string legacyRecord (const char* tag, std::uint8_t version, const std::string& name, int numFloats)
    {
        // Zero-initialized, so every byte the steps below leave untouched, padding and unused
        // floats included, is zero in the returned bytes.
        Record record {};
        // Five tag bytes followed by a zero byte.
        std::memcpy (record.tag, tag, 5);
        record.tag[5] = 0;
        // Version in the first byte and zero in the second, a little-endian word.
        record.versionWord[0] = version;
        record.versionWord[1] = 0;
        // Names longer than the field are cut to its size; a name exactly filling it gets no
        // terminating zero.
        std::memcpy (record.programName, name.data(), std::min (name.size(), sizeof (record.programName)));

        static const float values[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

        // Each float is stored as its IEEE bits, least significant byte first, whatever the host's
        // byte order. 0.25f has bits 0x3E800000 and becomes the bytes 00 00 80 3E. Index i takes
        // values[i % 5], so the sixth float is 0 again.
        for (int i = 0; i < numFloats; ++i)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &values[i % 5], sizeof (bits));
            for (int b = 0; b < 4; ++b)
                record.parameters[4 * i + b] = static_cast<std::uint8_t> ((bits >> (8 * b)) & 0xff);
        }

        return std::string (reinterpret_cast<const char*> (&record), sizeof (record));
    }

    std::string jolvaRecord (const std::string& name)
    {
        // Version 3 records with the path below written over the irFilePath field at its offset in
        // the record.
        auto bytes = legacyRecord<TarvolinJolvaPresetConverter::velkorProgram3> (
            TarvolinJolvaPresetConverter::presetTag, 3, name, TarvolinJolvaPresetConverter::numSlots);
        // Copied without its terminating zero; the bytes after it keep the zeros the record
        // started with.
        const std::string irPath = "C:\\IR\\Cabinet 4x12 V30.wav";
        std::memcpy (bytes.data() + offsetof (TarvolinJolvaPresetConverter::velkorProgram3, irFilePath),
                     irPath.data(), irPath.size());
        return bytes;
    }

    std::string stalvorneRecord (const std::string& name)
    {
        return legacyRecord<TarvolinStalvornePresetConverter::velkorProgram> (
            TarvolinStalvornePresetConverter::presetTag, 1, name, TarvolinStalvornePresetConverter::numSlots);
    }

    // 24 programs; the last two share a name, as factory banks' "Init" slots do.
    std::string programName (int i)
    {
        // For i from 0 to 21 the name is names[i % 6] and the program number i + 1, so i = 7 gives
        // "Crunch 8"; i = 22 and 23 both give "Init".
        static const char* const names[] = { "Clean", "Crunch", "Lead", "Rhythm", "Blues", "Metal" };
        return i >= 22 ? std::string ("Init") : std::string (names[i % 6]) + " " + std::to_string (i + 1);
    }

    std::string bank (const char* tag, std::uint8_t version, const std::function<std::string (const std::string&)>& record)
    {
        // An eight-byte header: the tag in bytes 0 to 4, the version in byte 6, zeros in bytes 5
        // and 7. The plain program skips exactly these eight bytes before the records.
        std::string bytes (8, '\0');
        std::memcpy (bytes.data(), tag, 5);
        bytes[6] = static_cast<char> (version);

        // 24 records follow the header back to back, each built by the given function from its
        // program name.
        for (int i = 0; i < 24; ++i)
            bytes += record (programName (i));
        return bytes;
    }

    // The ordinary presets of every product, as the program itself writes
    // them: an empty repatch converted to native, its parameters given
    // values, converted back to repatch and given values again.
    Templates makeTemplates (const fs::path& folder, ConverterObjects& objects)
    {
        Templates t;
        // create_directory does not fail when the folder already exists.
        fs::create_directory (folder);

        for (auto& row : ProductTable::rows())
        {
            // Products with no repatch ID in the table fall back to "com.velkor." and their
            // chooser text.
            const auto id = row.repatchProductId.isNotEmpty() ? row.repatchProductId : "com.velkor." + row.chooserText;
            const auto seedPath = (folder / (row.chooserText.toStdString() + " seed.repatch")).string();
            // The seed is a repatch with an empty custom_properties object, so the first
            // conversion yields a native preset whose parameters may have no values.
            writeWhole (seedPath,
                        ("<JukeboxPatch version=\"1.0\"><DeviceNameInEnglish>" + row.chooserText
                         + "</DeviceNameInEnglish><Properties deviceProductID=\"" + id
                         + "\" deviceVersion=\"1.0\"><Object name=\"custom_properties\"/></Properties></JukeboxPatch>")
                            .toStdString());

            // Mode 0 turns the seed into a native preset. The next line expects it beside the
            // seed, under the same base name with the row's extension.
            if (! BatchConversion::convertFiles (row.chooserText, 0, { juce::File (seedPath) }, objects))
                fail ("cannot make an ordinary " + row.chooserText.toStdString() + " preset (mode 0)");

            const auto seedNative = juce::File (seedPath).withFileExtension (row.extension);
            auto native = juce::parseXML (seedNative);
            if (native == nullptr)
                fail ("cannot read " + seedNative.getFullPathName().toStdString());

            // The same counter carries on into the repatch fill below, so its values continue the
            // cycle rather than restarting it.
            int counter = 0;
            fillEmptyValues (*native, counter);
            const auto nativeText = native->toString().toStdString();

            // A new name, because writeWhole refuses existing files and the seed's native output
            // already exists.
            const auto filledPath = (folder / (row.chooserText.toStdString() + " filled" + row.extension.toStdString())).string();
            writeWhole (filledPath, nativeText);

            // Mode 1 converts the filled native preset back; the repatch is expected beside it
            // with the .repatch extension.
            if (! BatchConversion::convertFiles (row.chooserText, 1, { juce::File (filledPath) }, objects))
                fail ("cannot make an ordinary " + row.chooserText.toStdString() + " preset (mode 1)");

            auto repatch = juce::parseXML (juce::File (filledPath).withFileExtension (".repatch"));
            if (repatch == nullptr)
                fail ("cannot read the repatch made for " + row.chooserText.toStdString());

            fillEmptyValues (*repatch, counter);

            // A product whose converted presets hold no typed elements would measure nothing
            // meaningful, so the run stops.
            if (countParameters (*native) == 0 || countParameters (*repatch) == 0)
                fail ("the ordinary " + row.chooserText.toStdString() + " presets have no parameters");

            // The native text is kept as filled before the round trip. The repatch is the
            // converted one, filled again where the conversion left values empty.
            t.native.push_back (nativeText);
            t.repatch.push_back (repatch->toString().toStdString());
        }

        // The legacy single presets and banks are built once, from fixed names; every bank holds
        // the same 24 programs.
        t.jolvaPreset = jolvaRecord ("Jolva Lead");
        t.stalvornePreset = stalvorneRecord ("Stalvorne Lead");
        t.jolvaBank = bank (TarvolinJolvaPresetConverter::bankTag, 3, jolvaRecord);
        t.stalvorneBank = bank (TarvolinStalvornePresetConverter::bankTag, 1, stalvorneRecord);

        // The scratch folder goes once the templates are in memory; only the strings are used from
        // here on.
        fs::remove_all (folder);
        return t;
    }

    // Linear search of the product table by chooser text. It throws rather than returning when no
    // row matches, so callers may use the result as an index without a check.
    int rowIndex (const char* chooserText)
    {
        const auto& rows = ProductTable::rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).chooserText == chooserText)
                return i;
        fail (std::string ("no product ") + chooserText);
    }

    //==========================================================================
    // A folder of inputs and the batches that convert them.

    struct Group
    {
        juce::String chooserText;
        int mode = 0;
        // Set for banks so the plain program can cut a bank into 24 records, and so Inputs counts
        // 26 entries per bank instead of 2.
        size_t recordSize = 0;            // banks: bytes per program record; 0 for presets
        juce::Array<juce::File> files;    // what the batch entry is given
        std::vector<std::string> paths;   // the same, for the plain program
    };

    // Only the list a measurement uses is kept, so that the peak memory
    // printed is the batch's own and the list the batch is given.
    enum class Keep { files, paths, nothing };

    struct Inputs
    {
        // The Keep choice is fixed for the whole folder, so every group fills the same one of its
        // two lists.
        explicit Inputs (Keep k) : keep (k) {}

        Keep keep;
        std::vector<Group> groups;        // converted in this order
        size_t files = 0;
        // Compared with the recursive entry count of the folder after the batch, to see that every
        // input gave the outputs expected of it.
        size_t expectedEntries = 0;       // inputs, outputs and bank folders after converting

        // Returns an index, not a reference: the vector may reallocate as groups are added, and
        // callers hold the index across later addGroup calls.
        size_t addGroup (const juce::String& chooserText, int mode, size_t recordSize = 0)
        {
            groups.push_back ({ chooserText, mode, recordSize, {}, {} });
            return groups.size() - 1;
        }

        // Writes the input at once, so a path used twice fails in writeWhole. The file is then
        // recorded only in the list this measurement keeps.
        void add (size_t group, const fs::path& path, const std::string& bytes)
        {
            writeWhole (path.string(), bytes);
            auto& g = groups[group];
            if (keep == Keep::files)
                g.files.add (juce::File (juce::String::fromUTF8 (path.c_str())));
            else if (keep == Keep::paths)
                g.paths.push_back (path.string());
            ++files;
            // A preset gives its input and one output, 2 entries. A bank gives its input, a folder
            // and 24 programs, 26 entries.
            expectedEntries += g.recordSize > 0 ? 1 + 1 + 24 : 2;
        }
    };

    // Zero-padded six-digit numbers, so index 42 with prefix "Preset" and extension ".repatch"
    // becomes "Preset 000042.repatch". The 32-byte buffer holds the short prefixes used here; the
    // extension is appended afterwards.
    std::string numbered (const char* prefix, size_t i, const juce::String& extension)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%s %06zu", prefix, i);
        return text + extension.toStdString();
    }

    struct Workload
    {
        const char* key;
        const char* title;
        bool banks;   // inputs are banks: N/10 of them
        // Fills the given folder with n inputs, adding their groups to Inputs; it writes the files
        // but converts nothing.
        std::function<void (Inputs&, const fs::path&, size_t, const Templates&)> make;
    };

    std::vector<Workload> workloads()
    {
        const auto& rows = ProductTable::rows();

        return {
            { "pedal", "PelunarZS7708 repatch -> native (0)", false,
              [&rows] (Inputs& in, const fs::path& dir, size_t n, const Templates& t)
              {
                  // The template vectors are indexed by this same row index.
                  const auto r = rowIndex ("PelunarZS7708");
                  const auto g = in.addGroup (rows.getReference (r).chooserText, 0);
                  for (size_t i = 0; i < n; ++i)
                      in.add (g, dir / numbered ("Preset", i, ".repatch"), t.repatch[static_cast<size_t> (r)]);
              } },
            { "amp", "TarvolinPellaroth native -> repatch (1)", false,
              [&rows] (Inputs& in, const fs::path& dir, size_t n, const Templates& t)
              {
                  const auto r = rowIndex ("TarvolinPellaroth");
                  const auto& row = rows.getReference (r);
                  const auto g = in.addGroup (row.chooserText, 1);
                  for (size_t i = 0; i < n; ++i)
                      in.add (g, dir / numbered ("Preset", i, row.extension), t.native[static_cast<size_t> (r)]);
              } },
            { "banks", "TarvolinJolva banks, 24 presets (2)", true,
              [] (Inputs& in, const fs::path& dir, size_t n, const Templates& t)
              {
                  // One group of mode 2 for all banks; its record size is the Jolva program
                  // record, so the plain program cuts each bank at that stride.
                  const auto g = in.addGroup ("TarvolinJolva", 2, sizeof (TarvolinJolvaPresetConverter::velkorProgram3));
                  for (size_t i = 0; i < n; ++i)
                      in.add (g, dir / numbered ("Bank", i, ".vjb"), t.jolvaBank);
              } },
            { "mix", "mix of every product and mode", false,
              [&rows] (Inputs& in, const fs::path& dir, size_t n, const Templates& t)
              {
                  // Round robin over 48 kinds: each product's repatch and native
                  // preset (sharing a base name, so every output takes a
                  // numbered name), a legacy preset and a bank of both legacy
                  // amplifiers.
                  const auto numRows = static_cast<size_t> (rows.size());
                  // Group indices are laid out so that 2r is row r in mode 0 and 2r + 1 is row r
                  // in mode 1.
                  std::vector<size_t> groups;
                  for (auto& row : rows)
                  {
                      groups.push_back (in.addGroup (row.chooserText, 0));
                      groups.push_back (in.addGroup (row.chooserText, 1));
                  }
                  const auto jolvaRow = static_cast<size_t> (rowIndex ("TarvolinJolva"));
                  const auto stalvorneRow = static_cast<size_t> (rowIndex ("TarvolinStalvorne"));
                  const auto jolvaBanks = in.addGroup ("TarvolinJolva", 2, sizeof (TarvolinJolvaPresetConverter::velkorProgram3));
                  const auto stalvorneBanks = in.addGroup ("TarvolinStalvorne", 2, sizeof (TarvolinStalvornePresetConverter::velkorProgram));
                  // With the 22 products of the table this is 48 kinds: 44 repatch and native
                  // presets, then a Jolva preset, a Stalvorne preset, a Jolva bank and a Stalvorne
                  // bank.
                  const auto kinds = 2 * numRows + 4;

                  for (size_t i = 0; i < n; ++i)
                  {
                      // Kinds repeat every cycle, so input i and input i + kinds are of the same
                      // kind.
                      const auto k = i % kinds;

                      // The last four kinds go to the legacy rows: a single legacy preset joins
                      // that product's mode 1 group, and banks go to their own mode 2 groups.
                      if (k < 2 * numRows)
                      {
                          const auto r = k / 2;
                          const auto& row = rows.getReference (static_cast<int> (r));
                          // The repatch at even k and the native preset after it share a number.
                          // For example i = 0 and i = 1 both become "Mix 000000", with different
                          // extensions, so their outputs collide in base name with each other's
                          // inputs.
                          const auto base = i - k % 2;
                          if (k % 2 == 0)
                              in.add (groups[k], dir / numbered ("Mix", base, ".repatch"), t.repatch[r]);
                          else
                              in.add (groups[k], dir / numbered ("Mix", base, row.extension), t.native[r]);
                      }
                      else if (k == 2 * numRows)
                          in.add (groups[2 * jolvaRow + 1], dir / numbered ("Mix", i, ".vjp"), t.jolvaPreset);
                      else if (k == 2 * numRows + 1)
                          in.add (groups[2 * stalvorneRow + 1], dir / numbered ("Mix", i, ".vsp"), t.stalvornePreset);
                      else if (k == 2 * numRows + 2)
                          in.add (jolvaBanks, dir / numbered ("Mix", i, ".vjb"), t.jolvaBank);
                      else
                          in.add (stalvorneBanks, dir / numbered ("Mix", i, ".vsb"), t.stalvorneBank);
                  }
              } },
        };
    }

    //==========================================================================
    // The three measurements.

    size_t countEntries (const fs::path& folder)
    {
        // Counts every file and folder below the given one, at any depth, but not the folder
        // itself.
        size_t count = 0;
        for (auto it = fs::recursive_directory_iterator (folder); it != fs::recursive_directory_iterator(); ++it)
            ++count;
        return count;
    }

    double elapsedMs (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    struct Place
    {
        const char* name;
        // The root lives under the folder given for that place and is removed at the end of the
        // run by Roots.
        fs::path root;   // made by this run, removed at its end
    };

    // Runs the three measurements of one workload on one place. Each one makes its own fresh input
    // folder, times only its own work, and removes the folder before returning, so one measurement
    // never reads another's files.
    class Bench
    {
    public:
        // Holds references only; the templates and converter objects must outlive the Bench.
        Bench (const Templates& t, ConverterObjects& o) : templates (t), objects (o) {}

        // Fresh folder of inputs; the previous one is gone.
        fs::path freshFolder (const Place& place, const Workload& w, size_t n, Inputs& inputs)
        {
            // The run counter gives every folder of the whole run a new name, run-1, run-2 and so
            // on, since writeWhole and mkdir refuse existing paths.
            const auto dir = place.root / ("run-" + std::to_string (++runs));
            fs::create_directory (dir);
            w.make (inputs, dir, n, templates);
            // Flushed before the clock starts, so writing the inputs is not charged to the
            // measurement.
            flushFileSystem (dir);
            return dir;
        }

        double convert (const Place& place, const Workload& w, size_t n)
        {
            // Only juce::File lists are kept, so the memory peak printed covers the list the batch
            // is given but not a second list of strings.
            Inputs inputs (Keep::files);
            const auto dir = freshFolder (place, w, n, inputs);

            const auto start = Clock::now();
            // Each non-empty group is converted as one batch in the order added. convertFiles is
            // called before ok is tested, so a failing group does not stop the later ones from
            // being timed.
            bool ok = true;
            for (auto& g : inputs.groups)
                if (! g.files.isEmpty())
                    ok = BatchConversion::convertFiles (g.chooserText, g.mode, g.files, objects) && ok;
            const auto ms = elapsedMs (start);

            // Counted after the clock stops, so the check is not part of the time.
            const auto entries = countEntries (dir);
            // A failure or an unexpected count is reported and remembered for the exit status, but
            // the time is still returned and printed.
            if (! ok || entries != inputs.expectedEntries)
            {
                std::printf ("  ! %s on %s: batch %s, %zu entries where %zu were expected\n", w.key, place.name,
                             ok ? "succeeded" : "FAILED", entries, inputs.expectedEntries);
                problems = true;
            }

            fs::remove_all (dir);
            return ms;
        }

        double copy (const Place& place, const Workload& w, size_t n)
        {
            Inputs inputs (Keep::nothing);
            const auto dir = freshFolder (place, w, n, inputs);
            // The copy goes beside the folder, not inside it, so cp is not asked to copy a folder
            // into itself.
            const auto target = dir.string() + "-copy";

            const auto start = Clock::now();
            copyWithCp (dir.string(), target);
            const auto ms = elapsedMs (start);

            fs::remove_all (dir);
            fs::remove_all (target);
            return ms;
        }

        double plain (const Place& place, const Workload& w, size_t n)
        {
            Inputs inputs (Keep::paths);
            const auto dir = freshFolder (place, w, n, inputs);
            // One buffer for every file, grown by readWhole as needed and kept between files.
            std::vector<char> buffer;

            const auto start = Clock::now();
            for (auto& g : inputs.groups)
                for (auto& path : g.paths)
                {
                    const auto size = readWhole (path, buffer);

                    // A preset is written whole to its path with ".out" appended, a new name
                    // beside the input.
                    if (g.recordSize == 0)
                    {
                        writeWhole (path + ".out", buffer.data(), size);
                        continue;
                    }

                    // A bank needs its eight-byte header and 24 whole records; a shorter file
                    // stops the benchmark.
                    if (size < 8 + 24 * g.recordSize)
                        fail (path + " is shorter than a bank");

                    // The folder is the path without its extension, for example "Bank 000003.vjb"
                    // gives "Bank 000003".
                    const auto folder = path.substr (0, path.rfind ('.'));
                    // Each record is written to its own file, 0.rec to 23.rec, from the bytes
                    // after the header at the group's record stride.
                    makeFolder (folder);
                    for (size_t r = 0; r < 24; ++r)
                        writeWhole (folder + "/" + std::to_string (r) + ".rec", buffer.data() + 8 + r * g.recordSize, g.recordSize);
                }
            const auto ms = elapsedMs (start);

            fs::remove_all (dir);
            return ms;
        }

        // Set by convert when a batch fails or leaves other entries than expected; run turns it
        // into exit status 1.
        bool problems = false;

    private:
        const Templates& templates;
        ConverterObjects& objects;
        // Never reset, so folder names stay unique across every workload, size and place of the
        // run.
        int runs = 0;
    };

    //==========================================================================

    struct Options
    {
        // Inputs per workload; bank workloads use a tenth of it, at least 1.
        size_t n = 10000;
        std::string disk = "/var/tmp";
        std::string tmpfs = "/dev/shm";
        bool onDisk = true, onTmpfs = true;
        std::vector<std::string> workloads { "pedal", "amp", "banks", "mix" };
        bool linear = false;
        bool amplify = false;
        std::vector<size_t> containers { 100000, 400000 };
        bool hostile = false;
        // 63 MiB, 66,060,288 bytes.
        size_t hostileBytes = size_t { 63 } << 20;
        // --runs sets this and largeRuns together.
        int hostileRuns = 2;
        bool large = false;
        // In MiB, shifted left by 20 to give bytes.
        std::vector<size_t> largeMebibytes { 1, 63 };
        // Other benchmark programs, run with the same --convert-one arguments in child processes;
        // they must accept that form.
        std::vector<std::string> against;
        int largeRuns = 5;
    };

    void usage (std::FILE* to)
    {
        std::fprintf (to,
            "usage: velkor_bench [N] [options]\n"
            "  N                 inputs per workload (default 10000); the bank workload uses N/10 banks\n"
            "  --disk DIR        where the disk runs make their folders (default /var/tmp)\n"
            "  --tmpfs DIR       where the tmpfs runs make their folders (default /dev/shm)\n"
            "  --only disk|tmpfs run on one of the two only\n"
            "  --workloads LIST  comma-separated, of pedal,amp,banks,mix (default all)\n"
            "  --linear          run N/10 first, then N, to show that time and memory scale\n"
            "  --amplify         instead: documents of many empty containers (a repatch and a\n"
            "                    native preset of Pelunar ZS7708), each converted in a child\n"
            "                    process: input and output size, time, peak RSS and its bound\n"
            "  --containers LIST comma-separated container counts for --amplify (default 100000,400000)\n"
            "  --hostile         instead: native presets of hostile shapes, each converted in a\n"
            "                    child process: time against ordinary elements of the same size,\n"
            "                    peak RSS and its bound\n"
            "  --size MIB        input size for --hostile (default 63)\n"
            "  --runs R          runs of each shape for --hostile (default 2), of each build for\n"
            "                    --large (default 5)\n"
            "  --large           instead: large native Gorthane Bass Amp presets of ordinary\n"
            "                    parameter elements, each converted in a child process: median\n"
            "                    CPU time, wall time and peak RSS, against other builds\n"
            "  --large-sizes L   comma-separated sizes in MiB for --large (default 1,63)\n"
            "  --against LIST    comma-separated velkor_bench programs of other builds, run on the\n"
            "                    same inputs in turn with this one for --large and --hostile\n");
    }

    // Splits on every comma and keeps empty items: "a,,b" gives "a", "" and "b", and an empty text
    // gives one empty item.
    std::vector<std::string> splitList (const std::string& text)
    {
        std::vector<std::string> items;
        size_t from = 0;
        for (;;)
        {
            const auto comma = text.find (',', from);
            // When no comma is left, comma - from is huge, so substr takes the rest of the text.
            items.push_back (text.substr (from, comma - from));
            if (comma == std::string::npos)
                return items;
            from = comma + 1;
        }
    }

    // A comma-separated list of positive whole numbers; `otherwise` fails.
    std::vector<size_t> positiveNumbers (const std::string& text, const std::string& otherwise)
    {
        std::vector<size_t> numbers;

        for (auto& item : splitList (text))
        {
            // An item is rejected if it is empty, has a character other than a digit, is zero, or
            // has more than nine digits. The nine-digit limit keeps stoul within range.
            if (item.empty() || item.size() > 9 || item.find_first_not_of ("0123456789") != std::string::npos || std::stoul (item) == 0)
                fail (otherwise);
            numbers.push_back (std::stoul (item));
        }

        return numbers;
    }

    Options parseOptions (int argc, char** argv)
    {
        Options o;

        for (int i = 1; i < argc; ++i)
        {
            const std::string arg = argv[i];
            // Takes the next argument as this option's value and moves i past it, so the outer
            // loop does not read it again.
            auto value = [&] () -> std::string
            {
                if (i + 1 >= argc)
                    fail (arg + " needs a value");
                return argv[++i];
            };

            if (arg == "--help" || arg == "-h")
            {
                usage (stdout);
                // Help prints to standard output and exits 0 at once, before any later argument is
                // checked.
                std::exit (0);
            }
            else if (arg == "--disk")       o.disk = value();
            else if (arg == "--tmpfs")      o.tmpfs = value();
            else if (arg == "--linear")     o.linear = true;
            else if (arg == "--amplify")    o.amplify = true;
            else if (arg == "--hostile")    o.hostile = true;
            else if (arg == "--large")      o.large = true;
            else if (arg == "--against")    o.against = splitList (value());
            else if (arg == "--large-sizes")
                o.largeMebibytes = positiveNumbers (value(), "--large-sizes takes sizes in MiB such as 1,63");
            else if (arg == "--size" || arg == "--runs")
            {
                // A list of more than one number, such as "2,3", fails as well.
                const auto number = positiveNumbers (value(), arg + " takes a positive whole number");
                if (number.size() != 1)
                    fail (arg + " takes a positive whole number");
                // A size of M MiB becomes M << 20 bytes, for example 63 becomes 66,060,288.
                if (arg == "--size")
                    o.hostileBytes = number[0] << 20;
                else
                    o.hostileRuns = o.largeRuns = static_cast<int> (number[0]);
            }
            else if (arg == "--containers")
                o.containers = positiveNumbers (value(), "--containers takes counts such as 100000,500000");
            else if (arg == "--workloads")  o.workloads = splitList (value());
            else if (arg == "--only")
            {
                const auto where = value();
                if (where != "disk" && where != "tmpfs")
                    fail ("--only takes disk or tmpfs");
                // Exactly one of the two places stays on after --only.
                o.onDisk = where == "disk";
                o.onTmpfs = where == "tmpfs";
            }
            else if (! arg.empty() && arg.find_first_not_of ("0123456789") == std::string::npos)
                o.n = std::stoul (arg);
            else
                fail ("unknown argument " + arg);
        }

        // N below 10 would leave the bank workloads, which use N/10, with no bank.
        if (o.n < 10)
            fail ("N must be at least 10");

        // Keys are checked against the workloads themselves, so adding a workload makes its key
        // valid here without other changes.
        const auto all = workloads();
        for (auto& key : o.workloads)
            if (std::none_of (all.begin(), all.end(), [&] (const Workload& w) { return key == w.key; }))
                fail ("unknown workload " + key);

        return o;
    }

    fs::path makeRoot (const std::string& parent)
    {
        // mkdtemp replaces the six X characters in place, which is why the string is passed by its
        // writable data.
        auto pattern = (fs::path (parent) / "velkor-bench-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            fail ("cannot make a folder in " + parent + ": " + errnoText());
        return pattern;
    }

    // Removes the run's folders however the run ends.
    struct Roots
    {
        std::vector<Place> places;
        // Runs however run ends, a thrown exception included. The error_code form of remove_all is
        // used because a destructor running during unwinding must not throw.
        ~Roots()
        {
            for (auto& p : places)
            {
                std::error_code ignored;
                fs::remove_all (p.root, ignored);
            }
        }
    };

    //==========================================================================
    // Amplifying documents: a few bytes per container, a whole parameter set
    // out for each.

    struct Amplifier
    {
        const char* title;
        const char* fileName;
        // The output the conversion is expected to leave beside the input; its size is printed,
        // and its absence counts as a problem.
        const char* outputName;
        int mode;
        // The document is the head, then the container repeated the requested number of times,
        // then the tail.
        const char* head;
        const char* container;
        const char* tail;
    };

    const Amplifier amplifiers[] =
    {
        { "ZS7708 repatch, empty OBJECT (0)", "many.repatch", "many.vzsp", 0,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JukeboxPatch version=\"1.0\">"
          "<DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>"
          "<Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0\">",
          "<OBJECT/>", "</Properties></JukeboxPatch>\n" },
        { "ZS7708 native, empty properties (1)", "many.vzsp", "many.repatch", 1,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velkorPatch version=\"1.0\">"
          "<DeviceName>Pelunar ZS7708</DeviceName>",
          "<properties/>", "</velkorPatch>\n" },
    };

    // Both amplifying documents are converted as this product, the default product of
    // convertInChild.
    constexpr const char* amplifierProduct = "PelunarZS7708";

    // In millions of bytes, the unit of the bound.
    double megabytes (double bytes)
    {
        // Decimal millions, so 52,428,800 bytes is 52.4 MB.
        return bytes / 1e6;
    }

    // What one conversion in a child process took.
    struct ChildRun
    {
        bool ok = false;
        double ms = 0;
        // Taken from the rusage of the child, so it covers the conversion process alone.
        double cpuMs = 0;   // user and system time
        double peakMegabytes = 0;
    };

    // Runs this program again as `--convert-one product mode file`, so that
    // the peak resident memory is that of the one conversion alone. The child
    // tells its own peak (its VmHWM) on its standard output: the peak the
    // kernel reports for a child started by posix_spawn counts the parent's
    // until the exec.
    ChildRun convertInChild (const std::string& file, int mode, const char* product = amplifierProduct,
                             const char* program = "/proc/self/exe")
    {
        // The product, mode and file become the child's argv, which main recognizes only with
        // exactly these five arguments.
        std::string a0 = "velkor_bench", a1 = "--convert-one", a2 = product,
                    a3 = std::to_string (mode), a4 = file;
        char* argv[] = { a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr };

        int pipeEnds[2];
        // Both ends are close-on-exec; the dup2 below gives the child a standard output without
        // that flag, so only that copy of the write end reaches it.
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            fail ("cannot make a pipe: " + errnoText());

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);

        ChildRun run;
        // The wall time includes starting the child process and its exit.
        const auto start = Clock::now();
        pid_t pid = 0;
        const auto spawned = ::posix_spawn (&pid, program, &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[1]);

        if (spawned != 0)
        {
            ::close (pipeEnds[0]);
            fail ("cannot start a child process");
        }

        // The pipe is read to its end before waiting for the child, so a child that writes more
        // than the pipe holds cannot block waiting while the parent waits for it to exit.
        std::string said;
        char buffer[256];

        for (;;)
        {
            // Interrupted reads are retried; end of file or any other error ends the reading.
            const auto n = ::read (pipeEnds[0], buffer, sizeof (buffer));
            if (n > 0)
                said.append (buffer, static_cast<size_t> (n));
            else if (n == 0 || errno != EINTR)
                break;
        }

        ::close (pipeEnds[0]);
        int status = 0;

        struct rusage usage {};

        // wait4 reports the child's own user and system time in usage.
        while (::wait4 (pid, &status, 0, &usage) < 0)
            if (errno != EINTR)
                fail ("cannot wait for the child process: " + errnoText());

        run.ms = elapsedMs (start);
        // Seconds and microseconds of user and system time are added and converted to
        // milliseconds. For example 1 s + 250000 µs user and 0 s + 500000 µs system give 1750 ms.
        run.cpuMs = 1000.0 * (static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                              + 1e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
        // A child killed by a signal, or exiting with a non-zero status, counts as a failed or
        // refused conversion.
        run.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;

        // Without the child's line the measurement has no peak to report, so the whole benchmark
        // stops, even when the conversion itself failed.
        const auto peak = said.find ("peak-kB ");
        if (peak == std::string::npos)
            fail ("the child process did not tell its peak memory");

        // The number after "peak-kB " is in kilobytes; 51200 kB becomes 52,428,800 bytes, printed
        // as 52.4 MB.
        run.peakMegabytes = megabytes (1024.0 * std::atof (said.c_str() + peak + 8));
        return run;
    }

    // The child side of convertInChild: one batch of one file, then the peak line the parent looks
    // for, then exit 0 on success or 1 on failure.
    int convertOne (const char* product, const char* mode, const char* file)
    {
        // The legacy converter objects are built only in this process, so the peak reported is
        // that of this one conversion.
        TarvolinJolvaPresetConverter jolva;
        TarvolinStalvornePresetConverter stalvorne;
        ConverterObjects objects { jolva, stalvorne };

        // The mode arrives as text; atoi turns a malformed mode into 0.
        const bool ok = BatchConversion::convertFiles (product, std::atoi (mode),
                                                       { juce::File (juce::String::fromUTF8 (file)) }, objects);
        // The format printed here is what convertInChild parses; changing one needs the other
        // changed to match.
        std::printf ("peak-kB %ld\n", peakResidentKilobytes());
        return ok ? 0 : 1;
    }

    // Returns 1 if any conversion failed or left no output. A peak over the bound is only marked
    // in its row and does not change the exit status.
    int runAmplify (const Options& options, const std::vector<Place>& places)
    {
        std::printf ("\nEach document converted alone in a child process (BatchConversion::convertFiles);\n"
                     "peak RSS is the child's; bound = 10 x input + 64 MB; 1 MB = 1,000,000 bytes.\n\n");
        std::printf ("%-36s %-5s %10s %9s %10s %9s %11s %9s %9s\n", "document", "where", "containers",
                     "input", "output", "time", "ms/100k", "peak RSS", "bound");

        bool problems = false;
        int runs = 0;

        // Every container count, with every document kind, on every place, each in a new folder.
        for (auto count : options.containers)
            for (auto& a : amplifiers)
                for (auto& place : places)
                {
                    const auto dir = place.root / ("amplify-" + std::to_string (++runs));
                    fs::create_directory (dir);
                    const auto input = dir / a.fileName;

                    {
                        // Built in one reserved string so that the benchmark process grows by only
                        // about the document's size while writing it.
                        std::string bytes = a.head;
                        const std::string container = a.container;
                        bytes.reserve (bytes.size() + count * container.size() + std::strlen (a.tail));
                        for (size_t i = 0; i < count; ++i)
                            bytes += container;
                        bytes += a.tail;
                        writeWhole (input.string(), bytes);
                    }

                    flushFileSystem (dir);
                    // The default product and this program are used, so both documents are
                    // converted by this build as Pelunar ZS7708.
                    const auto run = convertInChild (input.string(), a.mode);

                    std::error_code error;
                    const auto inputSize = megabytes (static_cast<double> (fs::file_size (input)));
                    // No output size is looked up after a failure. A missing output file sets the
                    // error code and counts as "no output".
                    auto outputSize = run.ok ? fs::file_size (dir / a.outputName, error) : 0;
                    // 10 MB of peak memory per MB of input, plus 64 MB; a 4 MB document is allowed
                    // 104 MB.
                    const auto bound = 10.0 * inputSize + 64.0;

                    if (error)
                        outputSize = 0;

                    if (! run.ok || error)
                    {
                        std::printf ("  ! %s, %zu containers on %s: %s\n", a.title, count, place.name,
                                     run.ok ? "no output" : "the conversion FAILED");
                        problems = true;
                    }

                    // The ms/100k column scales the time to 100,000 containers: 400,000 containers
                    // in 2000 ms give 500.
                    std::printf ("%-36s %-5s %10zu %6.2f MB %7.1f MB %7.2f s %11.1f %6.1f MB %6.1f MB%s\n",
                                 a.title, place.name, count, inputSize, megabytes (static_cast<double> (outputSize)),
                                 run.ms / 1000.0, run.ms * 100000.0 / static_cast<double> (count), run.peakMegabytes, bound,
                                 run.peakMegabytes > bound ? "  <- over the bound" : "");
                    std::fflush (stdout);
                    fs::remove_all (dir);
                }

        return problems ? 1 : 0;
    }

    //==========================================================================
    // Hostile shapes: one small element repeated inside a native preset's
    // parameter container up to the size asked for.

    struct HostileShape
    {
        const char* title;
        std::function<std::string (size_t size)> document;
        // Reference shapes in hostileShapes set 4 instead, so their bound is four times the input
        // size plus 64 MB.
        double timesSize = 10;   // the bound: this times the input's size, plus 64 MB
    };

    // The order matters: runHostile takes the first shape's CPU time per byte as the reference for
    // the others on the same place and round.
    std::vector<HostileShape> hostileShapes()
    {
        // 995 attributes, as many as the names the reader takes allow: the
        // preset's own names and a0, a1, ...
        std::string attributes = "<Value";
        // These six names go first, each with an empty value; the loop then adds a0 to a988,
        // making 995 attributes in one element.
        const char* const known[] = { "version", "deviceProductID", "deviceVersion", "presetVersion", "property", "type" };
        for (auto* name : known)
            attributes += std::string (" ") + name + "=\"\"";
        for (int i = 0; i < 995 - 6; ++i)
            attributes += " a" + std::to_string (i) + "=\"\"";
        attributes += "/>";

        // Makes a document maker for the given element: nativeHolding is given the element and the
        // size requested.
        const auto holding = [] (std::string element)
        {
            return [element] (size_t size) { return nativeHolding (element, size); };
        };

        // References to control characters, which the reader reads as those
        // characters, between `open` and `close` or after the root.
        const auto references = [] (std::string open, std::string close, Where place = Where::inProperties)
        {
            // Captures open, close and place by value, so the returned maker outlives the call
            // that built it.
            return [=] (size_t size) { return nativeFilled (open, "&#1;", close, size, place); };
        };

        // The first is the reference the others' times are compared with.
        return {
            { "<Value property=\"x\"/> (reference)", holding ("<Value property=\"x\"/>") },
            { "x<a/>", holding ("x<a/>") },
            { "<a/>", holding ("<a/>") },
            { "995 empty attributes per element", holding (attributes) },
            { "one tag of attributes AAAA=''", [] (size_t size) { return nativeFilled (tagOfManyAttributes (size - 400), {}, {}, size); } },
            { "&#1; in an attribute value", references ("<Value property=\"x\" type=\"text\" v=\"", "\"/>"), 4 },
            { "&#1; in a comment", references ("<!--", "-->"), 4 },
            { "&#1; after the root", references ({}, {}, Where::afterRoot), 4 },
            { "&#1; in an IR path", references ("<Text property=\"irPath\" type=\"text\">", "</Text>"), 4 },
        };
    }

    // A program's name for a table: this build's, or its path without the
    // part every build's shares (its build folder), cut to its end.
    std::string buildName (const std::vector<std::string>& programs, size_t p, size_t width)
    {
        // Index 0 is this program itself, run through /proc/self/exe.
        if (p == 0)
            return "this build";

        std::string name = programs[p];

        // Only the first matching tail is removed, for example
        // "/src/velkor-old/build-release/tests/bench/velkor_bench" becomes "/src/velkor-old".
        for (const char* tail : { "/build-release/tests/bench/velkor_bench", "/tests/bench/velkor_bench" })
            if (name.size() > std::strlen (tail) && name.compare (name.size() - std::strlen (tail), std::string::npos, tail) == 0)
            {
                name.resize (name.size() - std::strlen (tail));
                break;
            }

        // Names longer than the column keep their end: with width 24, a 30-character name becomes
        // "..." followed by its last 21 characters.
        return name.size() > width ? "..." + name.substr (name.size() - (width - 3)) : name;
    }

    int runHostile (const Options& options, const std::vector<Place>& places)
    {
        // This build comes first, then every --against program in the order given.
        std::vector<std::string> programs { "/proc/self/exe" };
        programs.insert (programs.end(), options.against.begin(), options.against.end());

        std::printf ("\nNative Gorthane Bass Amp presets of one shape, each converted (mode 1) or refused\n"
                     "in a child process, every build in turn on the same input; cpu = user + system;\n"
                     "per byte x = cpu per byte against the same build's reference on the same place\n"
                     "in the same round; peak RSS is the child's; bound = 10 (or, for references to\n"
                     "control characters, 4) x input + 64 MB; 1 MB = 1,000,000 bytes.\n\n");
        std::printf ("%-34s %-24s %-5s %9s %-9s %9s %10s %9s %9s\n", "shape", "build", "where", "input", "result",
                     "cpu", "per byte x", "peak RSS", "bound");

        int runs = 0;
        bool problems = false;

        // Rounds go around all places, so each shape is written once per place per round and every
        // build converts the same file in turn.
        for (int round = 0; round < options.hostileRuns; ++round)
            for (auto& place : places)
            {
                // One reference per build, cleared for each place and round, so a build's ratios
                // are compared with its own reference run under the same conditions.
                std::vector<double> referenceCpuPerByte (programs.size(), 0);

                for (auto& shape : hostileShapes())
                {
                    const auto dir = place.root / ("hostile-" + std::to_string (++runs));
                    fs::create_directory (dir);
                    const auto input = dir / "hostile.vgtp";
                    writeWhole (input.string(), shape.document (options.hostileBytes));
                    flushFileSystem (dir);
                    const auto inputSize = megabytes (static_cast<double> (fs::file_size (input)));
                    // Hostile shapes are allowed their shape's multiple of the input in MB, plus
                    // 64 MB.
                    const auto bound = shape.timesSize * inputSize + 64.0;

                    for (size_t p = 0; p < programs.size(); ++p)
                    {
                        // Every shape is converted as a Gorthane Bass Amp native preset in mode 1;
                        // being refused is a reported result, not a problem.
                        const auto run = convertInChild (input.string(), 1, "GorthaneBassAmp", programs[p].c_str());

                        // Each build makes its output under the same name.
                        for (auto& entry : fs::directory_iterator (dir))
                            if (entry.path() != input)
                                fs::remove_all (entry.path());

                        // Milliseconds of CPU per MB of input, the quantity the ratios compare.
                        const auto cpuPerByte = run.cpuMs / inputSize;

                        // The first shape of the list, the reference, fills each build's slot, so
                        // its own ratio prints as 1.00.
                        if (referenceCpuPerByte[p] == 0)
                            referenceCpuPerByte[p] = cpuPerByte;

                        // Only this build's memory counts against the exit status; other builds'
                        // rows over the bound are marked but not counted.
                        problems = problems || (p == 0 && run.peakMegabytes > bound);
                        std::printf ("%-34s %-24s %-5s %6.2f MB %-9s %7.3f s %10.2f %6.1f MB %6.1f MB%s\n",
                                     shape.title, buildName (programs, p, 24).c_str(), place.name, inputSize,
                                     run.ok ? "converted" : "refused", run.cpuMs / 1000.0, cpuPerByte / referenceCpuPerByte[p],
                                     run.peakMegabytes, bound, run.peakMegabytes > bound ? "  <- over the bound" : "");
                        std::fflush (stdout);
                    }

                    fs::remove_all (dir);
                }
            }

        return problems ? 1 : 0;
    }

    //==========================================================================
    // Large presets: ordinary parameter elements, a preset's own lines, up to
    // the size asked for; this build and others in turn on the same input.

    double median (std::vector<double> values)
    {
        // Takes its values by copy so the caller's order is kept. Five values 3, 1, 4, 1, 5 give
        // 3; four values 1, 2, 3, 4 give 2.5.
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        // An empty list would index outside the vector, so callers always pass at least one run;
        // largeRuns is at least 1 after parsing.
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }

    int runLarge (const Options& options, const std::vector<Place>& places)
    {
        std::vector<std::string> programs { "/proc/self/exe" };
        programs.insert (programs.end(), options.against.begin(), options.against.end());

        std::printf ("\nNative Gorthane Bass Amp presets of ordinary parameter lines (and, past 200,000 of them,\n"
                     "long IR paths between, to stay within the reader's bounds), each converted (mode 1)\n"
                     "in a child process, %d runs per build taking turns; medians; cpu = user + system;\n"
                     "x = against this build; peak RSS is the child's; 1 MB = 1,000,000 bytes.\n\n",
                     options.largeRuns);
        std::printf ("%-5s %9s %-40s %9s %7s %9s %10s\n", "where", "input", "build", "cpu", "cpu x", "wall", "peak RSS");

        // Each line is 55 to 59 bytes, and the five together come to 289 bytes.
        const char* const lines[] =
        {
            "\r\n    <Value property=\"inputVol\" type=\"number\">0.61</Value>",
            "\r\n    <Value property=\"bypass\" type=\"boolean\">false</Value>",
            "\r\n    <Value property=\"gateThr\" type=\"number\">0.25</Value>",
            "\r\n    <Value property=\"ampGain\" type=\"number\">0.75</Value>",
            "\r\n    <Value property=\"hiq\" type=\"boolean\">true</Value>",
        };
        std::string lineGroup;
        for (auto* line : lines)
            lineGroup += line;

        // A preset of ordinary lines only holds 20,000 elements a megabyte;
        // past 200,000 an IR path follows every five lines, as long as keeps
        // the preset at 200,000 elements, within the reader's bounds.
        constexpr size_t mostElements = 200000;
        const auto elementFor = [&lineGroup, &lines] (size_t bytes)
        {
            // A 1 MiB input has 1,048,576 / 289 = 3628 groups, 18,140 elements, well within the
            // limit. Plain groups are used up to 40,000 groups, about 11 MiB.
            const auto groups = bytes / lineGroup.size();

            if (groups * std::size (lines) <= mostElements)
                return lineGroup;

            const std::string open = "\r\n    <Text property=\"irPath\" type=\"text\">", close = "</Text>";
            // Past the limit every group holds five values and an IR path, six elements, and the
            // size is spread over 200,000 / 6 = 33,333 groups. For 63 MiB that is 66,060,288 /
            // 33,333 = 1981 bytes per group.
            const auto groupBytes = bytes / (mostElements / (std::size (lines) + 1));
            // The path fills the group to its size: for 63 MiB, 1981 − 289 − 42 − 7 = 1643 'p'
            // characters, the 42 and 7 being the Text element's opening and closing tags.
            return lineGroup + open + std::string (groupBytes - lineGroup.size() - open.size() - close.size(), 'p') + close;
        };

        bool problems = false;
        int runs = 0;

        for (auto mebibytes : options.largeMebibytes)
            for (auto& place : places)
            {
                const auto dir = place.root / ("large-" + std::to_string (++runs));
                fs::create_directory (dir);
                const auto input = dir / "large.vgtp";
                // The input is written once per size and place and then converted by every build
                // in every round.
                writeWhole (input.string(), nativeHolding (elementFor (mebibytes << 20), mebibytes << 20));
                flushFileSystem (dir);

                std::vector<std::vector<ChildRun>> results (programs.size());

                // Builds take turns within each round, so slow drift in the machine's state falls
                // on all of them alike rather than on whichever build ran last.
                for (int round = 0; round < options.largeRuns; ++round)
                    for (size_t p = 0; p < programs.size(); ++p)
                    {
                        results[p].push_back (convertInChild (input.string(), 1, "GorthaneBassAmp", programs[p].c_str()));

                        // Each build makes its output under the same name.
                        for (auto& entry : fs::directory_iterator (dir))
                            if (entry.path() != input)
                                fs::remove_all (entry.path());
                    }

                // This build's median CPU time, the divisor of every build's cpu x column, so this
                // build's row prints 1.00.
                double ownCpu = 0;

                for (size_t p = 0; p < programs.size(); ++p)
                {
                    std::vector<double> cpu, wall, peak;
                    bool ok = true;

                    for (auto& r : results[p])
                    {
                        cpu.push_back (r.cpuMs);
                        wall.push_back (r.ms);
                        peak.push_back (r.peakMegabytes);
                        ok = ok && r.ok;
                    }

                    if (p == 0)
                        ownCpu = median (cpu);

                    // Any failed run of any build makes the exit status 1; unlike the hostile
                    // shapes, memory is not checked against a bound here.
                    problems = problems || ! ok;
                    std::printf ("%-5s %6.2f MB %-40s %7.3f s %7.2f %7.3f s %7.1f MB%s\n", place.name,
                                 megabytes (static_cast<double> (fs::file_size (input))),
                                 buildName (programs, p, 40).c_str(),
                                 median (cpu) / 1000.0, median (cpu) / ownCpu, median (wall) / 1000.0, median (peak),
                                 ok ? "" : "  <- a conversion FAILED");
                }

                std::fflush (stdout);
                fs::remove_all (dir);
            }

        return problems ? 1 : 0;
    }

    int run (const Options& options)
    {
        // Declared first so its destructor, which removes the roots, runs after everything below,
        // on return or on an exception.
        Roots roots;
        // The disk place is added before tmpfs, so when both are on, back() below is the tmpfs
        // place.
        if (options.onDisk)  roots.places.push_back ({ "disk", makeRoot (options.disk) });
        if (options.onTmpfs) roots.places.push_back ({ "tmpfs", makeRoot (options.tmpfs) });

        if (options.amplify)
            std::printf ("Velkor batch benchmark: amplifying documents\n");
        else if (options.hostile)
            std::printf ("Velkor batch benchmark: hostile shapes\n");
        else if (options.large)
            std::printf ("Velkor batch benchmark: large presets\n");
        else
            std::printf ("Velkor batch benchmark: N = %zu (banks: N/10)\n", options.n);

        for (auto& p : roots.places)
        {
            bool isTmpfs = false;
            const auto type = fileSystemName (p.root, isTmpfs);
            // A place is marked when statfs disagrees with its name, for example a tmpfs folder
            // that is really on disk.
            std::printf ("  %-5s %s (%s)%s\n", p.name, p.root.c_str(), type.c_str(),
                         isTmpfs != (std::string (p.name) == "tmpfs") ? "  <- not what its name says" : "");
        }

        // The three special modes are checked in this order, so --amplify wins over --hostile, and
        // --hostile over --large, when several are given.
        if (options.amplify)
            return runAmplify (options, roots.places);

        if (options.hostile)
            return runHostile (options, roots.places);

        if (options.large)
            return runLarge (options, roots.places);

        // Built only for the ordinary measurements; the other modes convert in child processes,
        // which build their own.
        TarvolinJolvaPresetConverter jolva;
        TarvolinStalvornePresetConverter stalvorne;
        ConverterObjects objects { jolva, stalvorne };

        // The templates are made once, on the last place, and serve every workload, size and
        // place.
        const auto templates = makeTemplates (roots.places.back().root / "ordinary", objects);
        Bench bench (templates, objects);

        std::printf ("\nms per 1,000 input files; convert = BatchConversion::convertFiles over the whole list,\n"
                     "cp -r = a copy of the same folder, plain = read each input, write one file of its size\n"
                     "(a bank: a new folder with 24 files of its records' bytes); x = convert / the other.\n"
                     "Peak RSS is the process's so far, the list of files given to the batch included.\n\n");
        std::printf ("%-40s %-5s %6s %10s %9s %9s %8s %8s %9s\n",
                     "workload", "where", "files", "convert", "cp -r", "plain", "x cp -r", "x plain", "peak RSS");

        // With --linear, a tenth of N runs first, so the two rows of a workload can be compared
        // for time and memory per file.
        std::vector<size_t> sizes;
        if (options.linear)
            sizes.push_back (options.n / 10);
        sizes.push_back (options.n);

        for (auto size : sizes)
            for (auto& w : workloads())
            {
                if (std::find (options.workloads.begin(), options.workloads.end(), w.key) == options.workloads.end())
                    continue;

                // Bank workloads get a tenth of the size, at least 1, since each bank holds 24
                // programs.
                const auto n = w.banks ? std::max<size_t> (1, size / 10) : size;
                // Scales each total to 1,000 inputs: 10,000 files in 2500 ms give 250 ms per
                // 1,000.
                const auto perThousand = 1000.0 / static_cast<double> (n);

                for (auto& place : roots.places)
                {
                    // Convert, copy and plain each build a fresh folder of the same inputs, so
                    // none of them reads files another has already brought into memory.
                    const auto convertMs = bench.convert (place, w, n) * perThousand;
                    const auto copyMs = bench.copy (place, w, n) * perThousand;
                    const auto plainMs = bench.plain (place, w, n) * perThousand;

                    std::printf ("%-40s %-5s %6zu %10.1f %9.1f %9.1f %8.1f %8.1f %6.1f MB\n",
                                 w.title, place.name, n, convertMs, copyMs, plainMs,
                                 convertMs / copyMs, convertMs / plainMs, peakRssMegabytes());
                    std::fflush (stdout);
                }
            }

        // Exit status 1 when any batch failed or left other entries than expected; times never
        // affect it.
        return bench.problems ? 1 : 0;
    }
}

// Exit status 0 on success, 1 when a measurement found a problem, 2 when the arguments or the run
// itself failed.
int main (int argc, char** argv)
{
    // One conversion for --amplify, in a process of its own.
    if (argc == 5 && std::strcmp (argv[1], "--convert-one") == 0)
        return convertOne (argv[2], argv[3], argv[4]);

    Options options;

    try
    {
        // Argument errors print the usage to standard error as well, unlike errors during the run.
        options = parseOptions (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "velkor_bench: %s\n", e.what());
        usage (stderr);
        return 2;
    }

    try
    {
        return run (options);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "velkor_bench: %s\n", e.what());
        return 2;
    }
}
