#pragma once
// Receives the text dumps of dialog objects one piece at a time, each with a style set. Where the
// pieces go (a file, a buffer, the console) is the writer's business.

class PropertySet;
class String;

class DlgTextWriter {
public:
    virtual ~DlgTextWriter() = default;
    virtual void Write(const String& text, PropertySet& style) = 0;
};

// "<<", the text and ">>" as three pieces with an empty style; nothing for a null writer.
void WriteAngleQuoted(DlgTextWriter* writer, const String& text);

// The first line of an object's dump: the label, the id tag and the name, then end. Ids and
// names have no text, so their places stay empty.
void WriteDumpHeader(DlgTextWriter& writer, const String& label, const char* end);
