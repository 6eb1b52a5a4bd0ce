/*
 * Tests a name against a folder-search pattern: the catch-all patterns first, then a plain match,
 * then a retry without the pattern's final dot for names that have none.
 */
#include "os/Wildcard.h"

#include "os/EnginePath.h"

namespace os {

namespace {

// Iterative match with one backtrack point: linear in practice, never exponential.
bool Match(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a '*' in the name cannot use up the
        // pattern's star.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Lets the last star take one more character: "a*bc" on "abbc" fails at the second b,
            // then resumes there and matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    if (Match(pattern, name))
        return true;
    // "name." stands for "name" with no extension.
    if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string_view::npos)
        return Match(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace os
