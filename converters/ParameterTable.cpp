#include "ParameterTable.h"

namespace ParameterTable
{

juce::String copyRule (const RowInput& input, const ParameterRow& row)
{
    return input (row.source);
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
        write (out, rows[i].tag, rows[i].property, rows[i].type, rows[i].rule (input, rows[i]));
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
        write (out, "Value", to, row.type, get (start, from));
    }
}

} // namespace ParameterTable
