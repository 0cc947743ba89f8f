/*
 * Checks ParameterElement's two helpers: getElementValue runs over a table of sibling lists and
 * once with a null start, and writeValue runs on a parent that already holds a child. Taken
 * together, the lookup cases define the rule. The search walks from the start element through its
 * later siblings and matches the name exactly against the first attribute's value, whatever that
 * attribute is called. It takes the first match and returns its trimmed text, including text
 * inside nested elements, without looking into children.
 */
#include "TestSupport.h"
#include "converters/ParameterElement.h"

namespace
{
    struct LookupCase
    {
        const char* what;
        // This text is placed between <Properties> tags, so an empty string gives a root with no
        // children and the lookup starts from null.
        const char* children;   // the container's content
        const char* name;
        const char* expected;
    };

    // "text node matching the name" expects a bare text sibling equal to the name to match and
    // return that same text. "no-break space kept" expects trimming to leave U+00A0 in place.
    const LookupCase lookupCases[] =
    {
        { "empty container", "", "gain", "" },
        { "first element itself", "<Value property=\"gain\">0.5</Value><Value property=\"x\">1</Value>", "gain", "0.5" },
        { "later sibling", "<Value property=\"x\">1</Value><Value property=\"gain\">0.5</Value>", "gain", "0.5" },
        { "any tag", "<Text property=\"gain\">7</Text>", "gain", "7" },
        { "other tag name", "<Whatever property=\"gain\">8</Whatever>", "gain", "8" },
        { "first attribute of any name", "<Value name=\"gain\">9</Value>", "gain", "9" },
        { "second attribute not used", "<Value type=\"number\" property=\"gain\">1</Value>", "gain", "" },
        { "type text as name", "<Value type=\"number\" property=\"gain\">1</Value>", "number", "1" },
        { "case counts", "<Value property=\"Gain\">1</Value>", "gain", "" },
        { "leading blank counts", "<Value property=\" gain\">1</Value>", "gain", "" },
        { "first occurrence wins", "<Value property=\"gain\">1</Value><Value property=\"gain\">2</Value>", "gain", "1" },
        { "no attributes: empty name", "<Value>3</Value>", "", "3" },
        { "no attributes: other names", "<Value>3</Value>", "gain", "" },
        { "text node matching the name", "<a property=\"x\">1</a>gain<b property=\"y\">2</b>", "gain", "gain" },
        { "value trimmed", "<Value property=\"gain\"> \t\n 0.5 x \r\n</Value>", "gain", "0.5 x" },
        { "no-break space kept", "<Value property=\"gain\">\xc2\xa0" "5</Value>", "gain", "\xc2\xa0" "5" },
        { "split by nested element", "<Value property=\"gain\">a<i>b</i>c</Value>", "gain", "abc" },
        { "only an inner element", "<Value property=\"gain\"><i>inner</i></Value>", "gain", "inner" },
        { "no text", "<Value property=\"gain\"/>", "gain", "" },
        { "white space only", "<Value property=\"gain\">   </Value>", "gain", "" },
        { "not searched below", "<Group property=\"g\"><Value property=\"gain\">1</Value></Group>", "gain", "" },
    };
}

TEST (GetElementValue, EdgeCases)
{
    for (auto& c : lookupCases)
    {
        auto container = xml (juce::String ("<Properties>") + juce::String::fromUTF8 (c.children) + "</Properties>");
        ASSERT_NE (container, nullptr) << c.what;
        // The first child is passed, not the container, which is what makes "first element itself"
        // meaningful: the start element is checked as well as the siblings after it.
        EXPECT_EQ (ParameterElement::getElementValue (container->getFirstChildElement(), juce::String::fromUTF8 (c.name)),
                   juce::String::fromUTF8 (c.expected)) << c.what;
    }
}

TEST (GetElementValue, NullStartGivesEmptyText)
{
    EXPECT_EQ (ParameterElement::getElementValue (nullptr, "gain"), juce::String());
}

TEST (WriteValue, AppendsInCallOrderWithTextChild)
{
    juce::XmlElement parent ("Properties");
    parent.createNewChildElement ("Existing");
    // Both calls append after "Existing", so the checks below use indexes 1 and 2, and each new
    // element carries property before type.
    ParameterElement::writeValue (&parent, "Value", "onBypass", "boolean", "true");
    ParameterElement::writeValue (&parent, "Text", "irPath", "text", "");

    ASSERT_EQ (parent.getNumChildElements(), 3);
    auto* first = parent.getChildElement (1);
    EXPECT_EQ (first->getTagName(), "Value");
    EXPECT_EQ (first->getAttributeName (0), "property");
    EXPECT_EQ (first->getAttributeName (1), "type");
    EXPECT_EQ (first->getAllSubText(), "true");

    auto* second = parent.getChildElement (2);
    EXPECT_EQ (second->getTagName(), "Text");
    ASSERT_EQ (second->getNumChildElements(), 1);
    EXPECT_TRUE (second->getFirstChildElement()->isTextElement());
    // Even with an empty value the element gets a text child, so it serializes as an open and
    // close tag pair rather than self-closing.
    EXPECT_EQ (second->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<Text property=\"irPath\" type=\"text\"></Text>");
}
