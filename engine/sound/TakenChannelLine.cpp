/*
 * Counts refused plays but keeps only the first one's text, until Say prints it and clears both;
 * three notes give the first followed by "(and 2 more)".
 */
#include "sound/TakenChannelLine.h"

#include "foundation/ConsoleLine.h"

namespace TakenChannelLine {

namespace {

String gFirst;
int32_t gCount = 0;

} // namespace

void Note(const char* before, const String& name, const char* after)
{
    if (gCount++ == 0)
        gFirst = String(before) + name + String(after);
}

void Say()
{
    if (gCount == 0)
        return;
    ConsoleLine line(0, nullptr);
    line << gFirst << ": every channel is taken";
    if (gCount > 1)
        line << " (and " << (gCount - 1) << " more)";
    Reset();
}

void Reset()
{
    gFirst = String();
    gCount = 0;
}

} // namespace TakenChannelLine
