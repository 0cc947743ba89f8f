#pragma once

#include "ParameterElement.h"

// Table-driven parameter sets: every converter describes its parameters as
// rows; one row is a copy, a constant, or a value computed by a named rule.
struct ParameterRow;

// What a rule sees of one container: the lookup start of the set and the
// converter class's own getElementValue.
struct RowInput
{
    juce::XmlElement* start = nullptr;
    juce::String (*getElementValue) (juce::XmlElement*, juce::String) = nullptr;

    juce::String operator() (const char* name) const { return getElementValue (start, name); }
};

using RowRule = juce::String (*) (const RowInput& input, const ParameterRow& row);

struct ParameterRow
{
    const char* property;          // name written
    const char* type;              // "number", "boolean" or "text"
    RowRule rule;                  // makes the text
    const char* source;            // name looked up (copy and most rules)
    const char* arg1 = nullptr;    // further names or texts a rule needs
    const char* arg2 = nullptr;
    const char* tag = "Value";
};

namespace ParameterTable
{
    juce::String copyRule (const RowInput& input, const ParameterRow& row);
    juce::String constantRule (const RowInput& input, const ParameterRow& row);

    // Copy of the input parameter `source` (the same name when omitted).
    constexpr ParameterRow copy (const char* property, const char* type, const char* source = nullptr)
    {
        return { property, type, &copyRule, source != nullptr ? source : property };
    }

    // A fixed text, whatever the input holds.
    constexpr ParameterRow constant (const char* property, const char* type, const char* text)
    {
        return { property, type, &constantRule, nullptr, text };
    }

    // The Text-tagged path parameter, written with empty text.
    constexpr ParameterRow emptyPath (const char* property)
    {
        return { property, "text", &constantRule, nullptr, "", nullptr, "Text" };
    }

    // A value computed by `rule` from the input named `source` (and arg1, arg2).
    constexpr ParameterRow computed (const char* property, const char* type, RowRule rule,
                                     const char* source, const char* arg1 = nullptr,
                                     const char* arg2 = nullptr)
    {
        return { property, type, rule, source, arg1, arg2 };
    }

    using GetFn = juce::String (*) (juce::XmlElement*, juce::String);
    using WriteFn = void (*) (juce::XmlElement*, juce::String, juce::String, juce::String, juce::String);

    // Appends one whole set to `out`, row by row, each value looked up from `start`.
    void writeSet (juce::XmlElement* out, juce::XmlElement* start,
                   const ParameterRow* rows, size_t numRows, GetFn get, WriteFn write);

    // A run of rows; a set may be made of several sections one after the other.
    struct Section
    {
        template <size_t N>
        constexpr Section (const ParameterRow (&r)[N]) : rows (r), size (N) {}

        const ParameterRow* rows;
        size_t size;
    };

    using Sections = std::initializer_list<Section>;

    void writeSections (juce::XmlElement* out, juce::XmlElement* start, Sections sections, GetFn get, WriteFn write);

    // One set per repatch Object / per native Properties container, through the
    // converter class's own helper pair.
    template <class Converter>
    void writeRepatchSets (juce::XmlElement* out, juce::XmlElement* first, Sections sections)
    {
        ParameterElement::forEachRepatchContainer (first, [&] (juce::XmlElement* start)
        {
            writeSections (out, start, sections, &Converter::getElementValue, &Converter::writeValue);
        });
    }

    template <class Converter>
    void writeNativeSets (juce::XmlElement* out, juce::XmlElement* first, Sections sections)
    {
        ParameterElement::forEachNativeContainer (first, [&] (juce::XmlElement* start)
        {
            writeSections (out, start, sections, &Converter::getElementValue, &Converter::writeValue);
        });
    }

    template <class Converter, size_t N>
    void writeRepatchSets (juce::XmlElement* out, juce::XmlElement* first, const ParameterRow (&rows)[N])
    {
        writeRepatchSets<Converter> (out, first, { Section (rows) });
    }

    template <class Converter, size_t N>
    void writeNativeSets (juce::XmlElement* out, juce::XmlElement* first, const ParameterRow (&rows)[N])
    {
        writeNativeSets<Converter> (out, first, { Section (rows) });
    }
}

// The helper pair every converter class carries; they forward to the one
// implementation in ParameterElement.
#define VELKOR_PARAMETER_HELPERS \
    static juce::String getElementValue (juce::XmlElement* start, juce::String name) \
    { return ParameterElement::getElementValue (start, name); } \
    static void writeValue (juce::XmlElement* parent, juce::String tag, juce::String property, \
                            juce::String type, juce::String text) \
    { ParameterElement::writeValue (parent, tag, property, type, text); }

// A parameter carried unchanged between the formats, under its name on each side.
struct CopyRow
{
    const char* repatchName;
    const char* nativeName;
    const char* type;
};

namespace ParameterTable
{
    void writeCopySet (juce::XmlElement* out, juce::XmlElement* start, const CopyRow* rows, size_t numRows,
                       bool toNative, GetFn get, WriteFn write);

    // Repatch Objects to native parameters: looked up by repatch name, written by native name.
    template <class Converter, size_t N>
    void copyRepatchToNative (juce::XmlElement* out, juce::XmlElement* first, const CopyRow (&rows)[N])
    {
        ParameterElement::forEachRepatchContainer (first, [&] (juce::XmlElement* start)
        {
            writeCopySet (out, start, rows, N, true, &Converter::getElementValue, &Converter::writeValue);
        });
    }

    // Native Properties to repatch parameters: looked up by native name, written by repatch name.
    template <class Converter, size_t N>
    void copyNativeToRepatch (juce::XmlElement* out, juce::XmlElement* first, const CopyRow (&rows)[N])
    {
        ParameterElement::forEachNativeContainer (first, [&] (juce::XmlElement* start)
        {
            writeCopySet (out, start, rows, N, false, &Converter::getElementValue, &Converter::writeValue);
        });
    }
}
