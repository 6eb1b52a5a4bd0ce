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
