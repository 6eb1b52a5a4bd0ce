#pragma once
// The markup that dialog authors write inside a line's text, and the text operations around it:
// comments for actors and editors between "[" and "]", acting commands between "{" and "}", and
// hidden ids ("key: number" inside a delimited section). Sections never nest; a section that is
// not closed is plain text. Markers are plain texts; a null or empty marker finds nothing.

#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "foundation/TRange.h"

#include <cstdint>

// The characters of one delimited section, both markers included: min is the index of the
// opening marker's first character, max that of the closing marker's last.
using TextRange = TRange<int32_t>;

// The markers every caller passes.
extern const char* const kCommentOpen;   // "["
extern const char* const kCommentClose;  // "]"
extern const char* const kCommandOpen;   // "{"
extern const char* const kCommandClose;  // "}"

// The sections of the text in text order; markers match ignoring ASCII case.
void FindDelimitedRanges(const String& text, const char* open, const char* close, DCArray<TextRange>& out);
// What lies between the markers of each section, in text order. The ranges go to ranges when
// given. out is emptied first.
void ExtractDelimitedStrings(const String& text, DCArray<String>& out, const char* open, const char* close,
                             DCArray<TextRange>* ranges = nullptr);
// A copy without the sections (markers included); an unchanged copy when a marker is missing.
String RemoveDelimitedSections(const String& text, const char* open, const char* close);
// A copy without the characters of the ranges, taken in ascending text order; parts of a range
// that lie outside the text or inside an earlier range are left alone.
String RemoveRanges(const String& text, const DCArray<TextRange>& ranges);

// The displayed text of a line: comments, then acting commands, removed with the space rule (a
// removed section takes all but one of the spaces around it, all but two after a full stop),
// then spaces, tabs, CR and LF trimmed from both ends. A closing marker met before the first
// opening one ends the removal of that kind of section.
void StripTextMarkup(String& text);
// The same for acting commands only.
void StripActingCommands(String& text);

// Splits at the first ":" and trims both parts; true only when both were non-empty before
// trimming. Without a colon both parts are empty.
bool SplitAtFirstColon(const String& text, String& before, String& after);
String JoinWithColon(const String& a, const String& b);

// The number of the one section "key: number" (key ignoring case) of the text; -1 when there is
// none. A second such section or a number that does not read gives -1 and a line under
// "Dialog System".
int32_t GetHiddenId(const String& text, const String& key, const char* open, const char* close);
// The same read as an unsigned number: 0 when there is none or on error, messages without a
// channel.
uint32_t GetHiddenIdUnsigned(const String& text, const String& key, const char* open, const char* close);

// CR LF and lone CR become LF.
void NormalizeLineEnds(String& text);

// The options of DissectLineText, by index.
enum LineTextDissectOption {
    eDissectRemoveComments = 0,  // also removes the commands of channel 0
    eDissectListActCommands = 1,
    eDissectRemoveLookCommands = 2,
    eDissectListLookCommands = 3,
    eDissectRemoveOtherCommands = 4,
    eDissectListOtherCommands = 5,
    eDissectUnused = 6,
    eDissectListComments = 7,
    eDissectOptionCount = 8,
};

// Sorts a line's markup: appends each comment ("[comment]") and each acting command ("{command}",
// by the channel it names when parsed with the speaker) to its list, entries of a list joined by
// ", ", and removes the selected sections from the text all at once.
void DissectLineText(String& text, const String& speaker, const bool (&options)[eDissectOptionCount],
                     String& comments, String& lookCommands, String& actCommands, String& otherCommands);
