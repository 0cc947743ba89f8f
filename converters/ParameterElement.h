#pragma once

#include <juce_core/juce_core.h>

// The parameter element both preset formats use, and the helper pair every
// converter class offers as its own getElementValue / writeValue.
namespace ParameterElement
{
    // Trimmed text of the first element among `start` and its following
    // siblings (text nodes included) whose first attribute equals `name`
    // exactly, whatever that attribute or the element's tag is called.
    juce::String getElementValue (juce::XmlElement* start, juce::String name);

    // Appends <tag property=".." type="..">text</tag> as the last child of parent.
    void writeValue (juce::XmlElement* parent, juce::String tag, juce::String property,
                     juce::String type, juce::String text);

    // Tag comparison ignoring case, without the framework's debug assertion
    // that fires on a case-only difference. Text nodes never match.
    bool tagIs (const juce::XmlElement* element, const char* tagName);

    // Value of the first attribute, empty when there is none; for a text node, its text.
    juce::String firstAttributeValue (const juce::XmlElement& element);

    // The element-level walks. Repatch: every Object child of every Properties
    // element among `first` and its siblings. Native: every Properties element
    // among `first` and its siblings. The callback gets the container's first
    // child (null for an empty container): the lookup start of one parameter set.
    void forEachRepatchContainer (juce::XmlElement* first,
                                  const std::function<void (juce::XmlElement*)>& writeSet);
    void forEachNativeContainer (juce::XmlElement* first,
                                 const std::function<void (juce::XmlElement*)>& writeSet);
}
