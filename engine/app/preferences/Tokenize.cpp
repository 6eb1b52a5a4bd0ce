/*
 * Cuts command text into words and tests names against a filter list. Tokenize makes one pass,
 * moving pos past delimiters and then past one word, and sends what it cuts through AppendTrimmed,
 * which drops empty words unless told to keep them. MatchesNameFilter works on its own and shares
 * no state with it.
 */
#include "app/preferences/Tokenize.h"

namespace {

const String& DefaultDelimiters()
{
    static const String delimiters(" \t\n\r");
    return delimiters;
}

void AppendTrimmed(DCArray<String>& tokens, String token, bool keepEmpty)
{
    token.Trim();
    if (keepEmpty || !token.Empty())
        tokens.AppendElement(token);
}

}  // namespace

void Tokenize(const String& text, DCArray<String>& tokens, const String* delimiters)
{
    const String& set = delimiters != nullptr ? *delimiters : DefaultDelimiters();
    const uint32_t length = text.Length();
    uint32_t pos = 0;
    while (pos < length) {
        while (pos < length && set.Find(text[pos]) != String::npos)
            ++pos;
        if (pos >= length)
            return;
        const uint32_t start = pos;
        const char first = text[start];
        if (first == '"' || first == '\'') {
            const uint32_t close = text.Find(first, start + 1);
            if (close == String::npos) {
                AppendTrimmed(tokens, text.Substr(start), false);
                return;
            }
            // An empty "" is an argument in its own right (an empty name, say); '' is not.
            AppendTrimmed(tokens, text.Substr(start + 1, close - start - 1), first == '"');
            // The next word may start right after the closing quote, so "a"b gives a and b.
            pos = close + 1;
            continue;
        }
        // Quotes count only at the start of a word: x"y z" splits at the space into x"y and z".
        const uint32_t end = text.FindFirstOf(set.View(), start + 1, set.Length());
        if (end == String::npos) {
            AppendTrimmed(tokens, text.Substr(start), false);
            return;
        }
        AppendTrimmed(tokens, text.Substr(start, end - start), false);
        pos = end + 1;
    }
}

bool MatchesNameFilter(const String& name, const String& filter)
{
    if (filter.Empty())
        return true;
    // Starts as false, so a filter made only of exclusions passes nothing: "-ab" rejects "cab" at
    // once and also ends false for "xyz". With "a;-ab", "ac" passes and "abc" does not.
    bool passes = false;
    uint32_t pos = 0;
    while (pos < filter.Length()) {
        const uint32_t end = filter.Find(';', pos);
        String part = filter.Substr(pos, end == String::npos ? String::npos : end - pos);
        if (part.Empty())
            break;
        const bool excludes = part[0] == '-';
        if (excludes)
            part.Erase(0, 1);
        const String pattern = String("*") + part + "*";
        if (pattern.MatchesWildcard(name)) {
            if (excludes)
                return false;
            passes = true;
        }
        if (end == String::npos)
            break;
        pos = end + 1;
    }
    return passes;
}
