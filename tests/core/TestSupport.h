#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// A fresh folder per test, removed afterwards, with small helpers to write
// inputs and read outputs byte for byte.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("velkor_test", "", false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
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

    juce::File folder;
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
