#pragma once
// Splitting a command text into words, and the include/exclude name filter that goes with it.

#include "foundation/DCArray.h"
#include "foundation/String.h"

// Appends the words of text to tokens. Words are separated by any run of the delimiter characters
// (null: space, tab, line feed, carriage return). A word that starts with a double or a single
// quote runs to the next quote of its kind and loses its quotes; an empty double-quoted word is
// kept, an empty single-quoted one is not; an unclosed quote takes the rest of the text, quote
// included. Every word is trimmed of blanks, and a word that trims to nothing is not kept.
void Tokenize(const String& text, DCArray<String>& tokens, const String* delimiters = nullptr);

// Whether name passes filter: the filter's parts, separated by ";", are read left to right, each
// matching the names that contain it (any case, with "*" and "?" as wildcards). A matching part
// with a leading "-" rejects the name at once; any other matching part lets it pass unless a later
// part rejects it. An empty part (a leading, doubled or closing ";") ends the reading with what it
// has so far; an empty filter passes every name.
bool MatchesNameFilter(const String& name, const String& filter);
