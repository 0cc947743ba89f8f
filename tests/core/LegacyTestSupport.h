#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// Byte images of legacy records, presets and banks, built field by field.
struct Bytes
{
    std::vector<std::uint8_t> data;

    explicit Bytes (size_t size, std::uint8_t fill = 0) : data (size, fill) {}

    // Five tag letters, the zero byte after them, then the two bytes of the version word.
    Bytes& header (size_t at, const char* tag, std::uint8_t byte6, std::uint8_t byte7)
    {
        for (size_t i = 0; i < 5; ++i)
            data.at (at + i) = static_cast<std::uint8_t> (tag[i]);

        data.at (at + 5) = 0;
        data.at (at + 6) = byte6;
        data.at (at + 7) = byte7;
        return *this;
    }

    // The bytes of `text` without a terminating zero.
    Bytes& text (size_t at, const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i)
            data.at (at + i) = static_cast<std::uint8_t> (text[i]);
        return *this;
    }

    Bytes& byte (size_t at, std::uint8_t value)
    {
        data.at (at) = value;
        return *this;
    }

    // A little-endian IEEE 754 single-precision float.
    Bytes& floatAt (size_t at, float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));

        for (size_t i = 0; i < 4; ++i)
            data.at (at + i) = static_cast<std::uint8_t> ((bits >> (8 * i)) & 0xff);
        return *this;
    }

    Bytes& floats (size_t at, const std::vector<float>& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            floatAt (at + 4 * i, values[i]);
        return *this;
    }

    // `other` copied in at `at`.
    Bytes& place (size_t at, const Bytes& other)
    {
        for (size_t i = 0; i < other.data.size(); ++i)
            data.at (at + i) = other.data[i];
        return *this;
    }

    size_t size() const { return data.size(); }

    // Never null, also for an empty image.
    const void* pointer() const
    {
        static const std::uint8_t none = 0;
        return data.empty() ? &none : data.data();
    }
};

// The entry `name` of `folder`, whatever the name holds (never read as a path).
inline juce::File entryOf (const juce::File& folder, const std::string& name)
{
    return juce::File (folder.getFullPathName() + "/" + juce::String::fromUTF8 (name.c_str()));
}

// One parameter element as written: tag, property, type, text.
struct Element
{
    std::string tag, property, type, text;

    bool operator== (const Element& other) const
    {
        return tag == other.tag && property == other.property && type == other.type && text == other.text;
    }
};

inline void PrintTo (const Element& e, std::ostream* os)
{
    *os << "<" << e.tag << " " << e.property << " " << e.type << ">" << e.text;
}

inline Element value (const char* property, const char* type, const char* text)
{
    return { "Value", property, type, text };
}

inline Element path (const char* text = "")
{
    return { "Text", "irPath", "text", text };
}

// The children of `parent` as elements.
inline std::vector<Element> elementsOf (const juce::XmlElement& parent)
{
    std::vector<Element> result;

    for (auto* child : parent.getChildIterator())
        result.push_back ({ child->getTagName().toStdString(),
                            child->getStringAttribute ("property").toStdString(),
                            child->getStringAttribute ("type").toStdString(),
                            child->getAllSubText().toStdString() });
    return result;
}

// Parameter lines as the XML writer puts them, each indented by `indent`.
inline std::string parameterLines (const std::vector<Element>& rows, const std::string& indent)
{
    std::string text;

    for (auto& r : rows)
        text += indent + "<" + r.tag + " property=\"" + r.property + "\" type=\"" + r.type + "\">"
                + r.text + "</" + r.tag + ">\r\n";
    return text;
}

// Whole native preset files of the two products, with the given parameter lines.
inline std::string stalvorneNativeFile (const std::vector<Element>& rows)
{
    return crlf ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                   "",
                   "<velkorPatch version=\"1.0\">",
                   "  <DeviceName>Tarvolin Stalvorne</DeviceName>",
                   "  <Properties deviceProductID=\"com.velkor.TarvolinStalvorne\" deviceVersion=\"1.1.0\"",
                   "              presetVersion=\"2.0\">" })
           + parameterLines (rows, "    ")
           + crlf ({ "  </Properties>", "</velkorPatch>" });
}

inline std::string jolvaNativeFile (const std::vector<Element>& rows)
{
    return crlf ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                   "",
                   "<velkorPatch version=\"1.0\">",
                   "  <DeviceName>Tarvolin Jolva</DeviceName>",
                   "  <Properties deviceProductID=\"com.velkor.TarvolinJolva\" deviceVersion=\"1.3.0\"",
                   "              presetVersion=\"4.0\">" })
           + parameterLines (rows, "    ")
           + crlf ({ "  </Properties>", "</velkorPatch>" });
}

// Whole repatch files of the two products.
inline std::string repatchFile (const char* englishName, const char* productId, const std::vector<Element>& rows)
{
    const std::string open = crlf ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                     "",
                                     "<JukeboxPatch version=\"1.0\">" })
        + "  <DeviceNameInEnglish>" + englishName + "</DeviceNameInEnglish>\r\n"
        + "  <Properties deviceProductID=\"" + productId + "\" deviceVersion=\"1.0\">\r\n";

    const std::string object = rows.empty()
        ? std::string ("    <Object name=\"custom_properties\"/>\r\n")
        : "    <Object name=\"custom_properties\">\r\n" + parameterLines (rows, "      ") + "    </Object>\r\n";

    return open + object + crlf ({ "  </Properties>", "</JukeboxPatch>" });
}

inline std::string stalvorneRepatchFile (const std::vector<Element>& rows)
{
    return repatchFile ("Tarvolin Stalvorne Guitar Amp", "com.velkor.TarvolinStalvorne", rows);
}

inline std::string jolvaRepatchFile (const std::vector<Element>& rows)
{
    return repatchFile ("Tarvolin Jolva Guitar Amp", "com.velkor.TarvolinJolva", rows);
}

// Parameter elements as input children: <Value property="name">text</Value>.
inline juce::String inputValues (const std::vector<std::pair<const char*, const char*>>& values)
{
    juce::String text;

    for (auto& v : values)
        text << "<Value property=\"" << v.first << "\" type=\"number\">" << v.second << "</Value>";
    return text;
}
