#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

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

    // While one is open for a parent, writeValue on that parent hands each
    // new element to the collector's consumer instead of appending it. The
    // document writer renders it there and lets it go, so that an output of
    // any size never stands in memory whole. Nothing may read the parent's
    // children while one is open.
    class Collector
    {
    public:
        using Consumer = std::function<void (const juce::XmlElement&)>;

        Collector (juce::XmlElement* parent, Consumer consumer);
        ~Collector();

        Collector (const Collector&) = delete;
        Collector& operator= (const Collector&) = delete;

        // The innermost collector of this thread open for `parent`, or none.
        static Collector* openFor (const juce::XmlElement* parent) noexcept;

        // Hands `child` on; it is the caller's again once this returns.
        void take (const juce::XmlElement& child) const   { consumer (child); }

    private:
        juce::XmlElement* parent;
        Consumer consumer;
        Collector* enclosing;
    };

    // Tag comparison ignoring case, without the framework's debug assertion
    // that fires on a case-only difference. Text nodes never match.
    bool tagIs (const juce::XmlElement* element, const char* tagName);

    // The text of a text node, as its getText gives it, without looking its
    // attribute up by name.
    const juce::String& textOf (const juce::XmlElement& textNode);

    // A text node holding `text`, as the framework's createTextElement makes
    // one, without looking its attribute's name up in the shared name pool.
    std::unique_ptr<juce::XmlElement> makeTextNode (const juce::String& text);

    // All text inside `element`, as its getAllSubText gives it.
    juce::String allSubTextOf (const juce::XmlElement& element);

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
