#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Puts a stand-in for the desktop's folder opener (xdg-open) first on PATH
// for its lifetime. The stand-in only writes down the arguments it was given.
// The current folder is a scratch folder meanwhile, so that a command smuggled
// into an argument would leave its traces there.
class OpenerStandIn
{
public:
    explicit OpenerStandIn (const juce::File& scratch)
        : bin (scratch.getChildFile ("bin")),
          record (scratch.getChildFile ("arguments")),
          workFolder (scratch.getChildFile ("work")),
          previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : ""),
          previousFolder (juce::File::getCurrentWorkingDirectory())
    {
        bin.createDirectory();
        workFolder.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; } > \"$VELKOR_OPENER_RECORD.part\"\n"
                                "mv \"$VELKOR_OPENER_RECORD.part\" \"$VELKOR_OPENER_RECORD\"\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
        ::setenv ("VELKOR_OPENER_RECORD", record.getFullPathName().toRawUTF8(), 1);
        workFolder.setAsCurrentWorkingDirectory();
    }

    ~OpenerStandIn()
    {
        previousFolder.setAsCurrentWorkingDirectory();
        ::setenv ("PATH", previousPath.c_str(), 1);
        ::unsetenv ("VELKOR_OPENER_RECORD");
    }

    // The arguments of the stand-in's next run, once it has written them
    // down; empty when it did not run within a few seconds.
    std::vector<std::string> nextArguments()
    {
        for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        record.deleteFile();

        std::vector<std::string> arguments;
        for (int i = 1; i < lines.size() && i <= lines[0].getIntValue(); ++i)
            arguments.push_back (lines[i].toStdString());
        return arguments;
    }

    // Everything in the scratch folder apart from the stand-in itself.
    juce::StringArray traces() const
    {
        juce::StringArray names;
        for (auto& entry : workFolder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (entry.getFileName());
        return names;
    }

private:
    juce::File bin, record, workFolder;
    std::string previousPath;
    juce::File previousFolder;
};
