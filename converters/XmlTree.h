#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// Building element trees in time linear in their size. The framework's child
// list is singly linked, so appending children one by one walks the whole
// list each time and a large tree would cost the square of its size.
namespace XmlTree
{
    // Appends `children` after the existing children of `parent`, in order,
    // in time linear in both; `children` is left empty.
    void appendAll (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& children);
}
