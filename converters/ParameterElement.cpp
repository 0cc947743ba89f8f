#include "ParameterElement.h"

#include <cstring>

namespace ParameterElement
{

juce::String firstAttributeValue (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return element.getText();

    return element.getNumAttributes() > 0 ? element.getAttributeValue (0) : juce::String();
}

juce::String getElementValue (juce::XmlElement* start, juce::String name)
{
    const char* wanted = name.toRawUTF8();

    // Attribute 0 of a text node is its text. Equal UTF-8 bytes are equal
    // characters, and comparing bytes spares a copy and a decode per sibling.
    for (auto* e = start; e != nullptr; e = e->getNextElement())
        if (std::strcmp (e->getAttributeValue (0).toRawUTF8(), wanted) == 0)
            return e->getAllSubText().trim();

    return {};
}

void writeValue (juce::XmlElement* parent, juce::String tag, juce::String property,
                 juce::String type, juce::String text)
{
    // Names made once: each one made from text is looked up in the
    // framework's shared name pool, under a lock.
    static const juce::Identifier valueTag ("Value"), propertyName ("property"), typeName ("type");

    auto element = tag == "Value" ? std::make_unique<juce::XmlElement> (valueTag)
                                  : std::make_unique<juce::XmlElement> (tag);
    element->setAttribute (propertyName, property);
    element->setAttribute (typeName, type);
    element->addTextElement (text);

    if (! Collector::take (parent, element))
        parent->addChildElement (element.release());
}

namespace
{
    // The innermost open collector of this thread.
    thread_local Collector* openCollector = nullptr;
}

Collector::Collector (juce::XmlElement* p, Consumer c)
    : parent (p), consumer (std::move (c)), enclosing (openCollector)
{
    openCollector = this;
}

Collector::~Collector()
{
    openCollector = enclosing;
}

bool Collector::take (juce::XmlElement* parent, std::unique_ptr<juce::XmlElement>& child)
{
    for (auto* collector = openCollector; collector != nullptr; collector = collector->enclosing)
    {
        if (collector->parent == parent)
        {
            collector->consumer (std::move (child));
            return true;
        }
    }

    return false;
}

bool tagIs (const juce::XmlElement* element, const char* tagName)
{
    return element != nullptr && ! element->isTextElement()
             && element->getTagName().equalsIgnoreCase (tagName);
}

void forEachRepatchContainer (juce::XmlElement* first,
                              const std::function<void (juce::XmlElement*)>& writeSet)
{
    for (auto* properties = first; properties != nullptr; properties = properties->getNextElement())
        if (tagIs (properties, "Properties"))
            for (auto* object = properties->getFirstChildElement(); object != nullptr; object = object->getNextElement())
                if (tagIs (object, "Object"))
                    writeSet (object->getFirstChildElement());
}

void forEachNativeContainer (juce::XmlElement* first,
                             const std::function<void (juce::XmlElement*)>& writeSet)
{
    for (auto* properties = first; properties != nullptr; properties = properties->getNextElement())
        if (tagIs (properties, "Properties"))
            writeSet (properties->getFirstChildElement());
}

} // namespace ParameterElement
