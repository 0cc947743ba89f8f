#include "ParameterElement.h"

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
    for (auto* e = start; e != nullptr; e = e->getNextElement())
        if (firstAttributeValue (*e) == name)
            return e->getAllSubText().trim();

    return {};
}

void writeValue (juce::XmlElement* parent, juce::String tag, juce::String property,
                 juce::String type, juce::String text)
{
    auto* element = new juce::XmlElement (tag);
    element->setAttribute ("property", property);
    element->setAttribute ("type", type);
    element->addTextElement (text);
    parent->addChildElement (element);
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
