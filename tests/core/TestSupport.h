#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A fresh folder per test, removed afterwards, with small helpers to write
// inputs and read outputs byte for byte.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp makes the folder atomically, so tests running in parallel
        // processes never share one.
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getFullPathName() + "/velkor_test_XXXXXX").toStdString();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        folder = juce::File (pattern);
    }

    void TearDown() override
    {
        makeWritable (folder);
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    // Written straight to the file (no temporary file), so that names close
    // to the file system's limit can be made too. Text is taken as UTF-8.
    juce::File write (const juce::String& name, const std::string& text) const
    {
        return writeBytes (name, text.data(), text.size());
    }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        auto file = juce::File (folder.getFullPathName() + "/" + name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk()) << name;
        out.write (data, size);
        out.flush();
        return file;
    }

    static std::string read (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Names of the entries in the folder, sorted.
    juce::StringArray entries (const juce::File& in) const
    {
        juce::StringArray names;
        for (auto& f : in.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::StringArray entries() const { return entries (folder); }

    // What another program sharing the folder may do meanwhile: rename a
    // folder away and put a symbolic link (to `target`) under its name.
    static void swapForLink (const juce::File& dir, const juce::File& renamedTo, const char* target)
    {
        const auto path = dir.getFullPathName().toStdString();
        ASSERT_EQ (std::rename (path.c_str(), renamedTo.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (target, path.c_str()), 0);
    }

    // A folder's listing, its entries' bytes and its modification time, to
    // tell that nothing in it changed.
    std::string snapshot (const juce::File& dir) const
    {
        struct stat status {};
        std::string text = ::stat (dir.getFullPathName().toRawUTF8(), &status) == 0
            ? std::to_string (status.st_mtim.tv_sec) + "." + std::to_string (status.st_mtim.tv_nsec) + "\n"
            : "missing\n";

        for (auto& name : entries (dir))
            text += name.toStdString() + ": " + read (dir.getChildFile (name)) + "\n";

        return text;
    }

    // Makes a folder refuse new entries: read-only rights, and where those do
    // not bind (running as root) the file system's immutable flag. False when
    // neither works here.
    static bool makeUnwritable (const juce::File& dir)
    {
        dir.setReadOnly (true);

        if (refusesNewEntries (dir))
            return true;

        setImmutable (dir, true);
        return refusesNewEntries (dir);
    }

    static void makeWritable (const juce::File& dir)
    {
        setImmutable (dir, false);
        dir.setReadOnly (false);
    }

    juce::File folder;

private:
    static bool refusesNewEntries (const juce::File& dir)
    {
        const auto probe = dir.getChildFile ("write-probe");
        if (! probe.create().wasOk())
            return true;
        probe.deleteFile();
        return false;
    }

    static void setImmutable (const juce::File& dir, bool immutable)
    {
        const int fd = ::open (dir.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close (fd);
    }
};

// Joins lines with CR LF and ends with CR LF, as every written document does.
inline std::string crlf (std::initializer_list<const char*> lines)
{
    std::string text;
    for (auto* line : lines)
        text += std::string (line) + "\r\n";
    return text;
}

// Parses an XML text and returns the root; the test owns it.
inline std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
{
    return juce::parseXML (text);
}
