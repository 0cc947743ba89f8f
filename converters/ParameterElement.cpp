#include "ParameterElement.h"

#include <cstring>

namespace ParameterElement
{

namespace
{
    // A text node holds its text as an attribute of the framework's own name.
    const juce::XmlElement& emptyTextNode()
    {
        static const std::unique_ptr<juce::XmlElement> empty (juce::XmlElement::createTextElement ({}));
        return *empty;
    }

    const juce::Identifier& textAttributeName()
    {
        static const juce::Identifier name (emptyTextNode().getAttributeName (0));
        return name;
    }
}

const juce::String& textOf (const juce::XmlElement& textNode)
{
    // Attribute names are pooled: the name is known by where its text is.
    if (textNode.getNumAttributes() > 0
         && textNode.getAttributeName (0).toRawUTF8() == textAttributeName().getCharPointer().getAddress())
        return textNode.getAttributeValue (0);

    return textNode.getText();
}

std::unique_ptr<juce::XmlElement> makeTextNode (const juce::String& text)
{
    auto node = std::make_unique<juce::XmlElement> (emptyTextNode());
    node->setAttribute (textAttributeName(), text);
    return node;
}

juce::String allSubTextOf (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return textOf (element);

    if (auto* only = element.getFirstChildElement(); only != nullptr && only->getNextElement() == nullptr)
        return allSubTextOf (*only);

    return element.getAllSubText();
}

juce::String firstAttributeValue (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return textOf (element);

    return element.getNumAttributes() > 0 ? element.getAttributeValue (0) : juce::String();
}

juce::String getElementValue (juce::XmlElement* start, juce::String name)
{
    const char* wanted = name.toRawUTF8();

    // Attribute 0 of a text node is its text. Equal UTF-8 bytes are equal
    // characters, and comparing bytes spares a copy and a decode per sibling.
    for (auto* e = start; e != nullptr; e = e->getNextElement())
        if (std::strcmp (e->getAttributeValue (0).toRawUTF8(), wanted) == 0)
            return allSubTextOf (*e).trim();

    return {};
}

void writeValue (juce::XmlElement* parent, juce::String tag, juce::String property,
                 juce::String type, juce::String text)
{
    // Names made once: each one made from text is looked up in the
    // framework's shared name pool, under a lock.
    static const juce::Identifier valueTag ("Value"), propertyName ("property"), typeName ("type");

    const auto make = [&] (const juce::Identifier& name)
    {
        auto element = std::make_unique<juce::XmlElement> (name);
        element->setAttribute (propertyName, property);
        element->setAttribute (typeName, type);
        element->addChildElement (makeTextNode (text).release());
        return element;
    };

    const bool isValue = std::strcmp (tag.toRawUTF8(), "Value") == 0;

    if (auto* collector = Collector::openFor (parent))
    {
        // Handed on and let go at once: one element of this thread's takes
        // each parameter in turn, rather than one made and freed for each.
        if (isValue)
        {
            thread_local const std::unique_ptr<juce::XmlElement> reused = make (valueTag);
            reused->setAttribute (propertyName, property);
            reused->setAttribute (typeName, type);
            reused->getFirstChildElement()->setAttribute (textAttributeName(), text);
            collector->take (*reused);
        }
        else
        {
            collector->take (*make (tag));
        }

        return;
    }

    parent->addChildElement (make (isValue ? valueTag : juce::Identifier (tag)).release());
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

Collector* Collector::openFor (const juce::XmlElement* parent) noexcept
{
    for (auto* collector = openCollector; collector != nullptr; collector = collector->enclosing)
        if (collector->parent == parent)
            return collector;

    return nullptr;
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
