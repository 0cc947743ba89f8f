#include "XmlTree.h"

namespace XmlTree
{

void appendAll (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>& children)
{
    if (children.empty())
        return;

    // Only prepending is cheap: take the existing children off the front,
    // then put everything back from the last element to the first.
    std::vector<juce::XmlElement*> existing;

    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        existing.push_back (first);
    }

    for (auto i = children.size(); i-- > 0;)
        parent.prependChildElement (children[i].release());

    for (auto i = existing.size(); i-- > 0;)
        parent.prependChildElement (existing[i]);

    children.clear();
}

} // namespace XmlTree
