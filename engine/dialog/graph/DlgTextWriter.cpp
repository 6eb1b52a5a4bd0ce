/*
 * Writes the small fixed pieces that dumps share, passing each to the writer in reading order.
 */
#include "dialog/graph/DlgTextWriter.h"

#include "foundation/String.h"
#include "resources/PropertySet.h"

void WriteAngleQuoted(DlgTextWriter* writer, const String& text)
{
    if (writer == nullptr)
        return;
    static PropertySet sStyle;
    writer->Write(String("<<"), sStyle);
    writer->Write(text, sStyle);
    writer->Write(String(">>"), sStyle);
}

void WriteDumpHeader(DlgTextWriter& writer, const String& label, const char* end)
{
    PropertySet style;
    // With the label "Text:" and a line break as end, the pieces join to "Text:<<id:>> " and the
    // break.
    writer.Write(label, style);
    writer.Write(String("<<"), style);
    writer.Write(String("id:"), style);
    writer.Write(String(">>"), style);
    writer.Write(String(" "), style);
    writer.Write(String(), style);
    writer.Write(String(end), style);
}
