#include "ParameterTable.h"

#include <cstring>
#include <unordered_map>

namespace ParameterTable
{

namespace
{
    // A table's text as the framework's string, made once per thread: made
    // from the text each time, a string is allocated and freed for every
    // parameter of every file. Known by where the text is, and made again
    // should other text stand there.
    const juce::String& stringOf (const char* text)
    {
        if (text == nullptr)
        {
            static const juce::String none;
            return none;
        }

        thread_local std::unordered_map<const char*, juce::String> made;
        const auto [at, isNew] = made.try_emplace (text);

        if (isNew || std::strcmp (at->second.toRawUTF8(), text) != 0)
            at->second = juce::String (text);

        return at->second;
    }
}

juce::String copyRule (const RowInput& input, const ParameterRow& row)
{
    return input.getElementValue (input.start, stringOf (row.source));
}

juce::String constantRule (const RowInput&, const ParameterRow& row)
{
    return row.arg1;
}

void writeSet (juce::XmlElement* out, juce::XmlElement* start,
               const ParameterRow* rows, size_t numRows, GetFn get, WriteFn write)
{
    const RowInput input { start, get };

    for (size_t i = 0; i < numRows; ++i)
        write (out, stringOf (rows[i].tag), stringOf (rows[i].property), stringOf (rows[i].type), rows[i].rule (input, rows[i]));
}

void writeSections (juce::XmlElement* out, juce::XmlElement* start, Sections sections, GetFn get, WriteFn write)
{
    for (auto& section : sections)
        writeSet (out, start, section.rows, section.size, get, write);
}

} // namespace ParameterTable

namespace ParameterTable
{

void writeCopySet (juce::XmlElement* out, juce::XmlElement* start, const CopyRow* rows, size_t numRows,
                   bool toNative, GetFn get, WriteFn write)
{
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        const auto* from = toNative ? row.repatchName : row.nativeName;
        const auto* to   = toNative ? row.nativeName : row.repatchName;
        write (out, stringOf ("Value"), stringOf (to), stringOf (row.type), get (start, stringOf (from)));
    }
}

} // namespace ParameterTable
