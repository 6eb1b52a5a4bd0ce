// What the string library gives scripts where its paths take short cuts: a search that skips the
// starts its pattern's first item refuses, case and order mapped a buffer at a time, repeats made on
// the stack or in one block. Each table holds what the stock runtime answers for the same call.

#include <gtest/gtest.h>

#include <string>

#include "LuaTestState.h"

namespace {

struct StringCase {
    const char* what;
    const char* chunk;
    bool ok;
    const char* text;  // the results, or a part of the error
};

void RunCases(const StringCase* begin, const StringCase* end)
{
    LuaTestState lua;
    for (const StringCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        const LuaRunResult r = lua.Run(c->chunk);
        EXPECT_EQ(r.ok, c->ok) << r.text;
        if (c->ok)
            EXPECT_EQ(r.text, c->text);
        else
            EXPECT_NE(r.text.find(c->text), std::string::npos) << r.text;
    }
}

// Every kind of first item (one that must take a character, and each kind that lets every start be
// tried), at the subject's ends and with captures opening first, through find, match, gmatch and gsub.
TEST(LuaString, SearchesFindWhatEveryStartWouldFind)
{
    const StringCase cases[] = {
        {"empty subject", "return string.find('', '%a')", true, "nil"},
        {"start at the end", "return string.find('abc', '%a', 4)", true, "nil"},
        {"start past the end", "return string.find('abc', '%a', 10)", true, "nil"},
        {"class repeated", "return string.find('123abc', '%a+')", true, "4,6"},
        {"capture first", "return string.find('123abc', '(%a+)')", true, "4,6,abc"},
        {"position captures first", "return string.find('123abc', '()(%a)()')", true, "4,4,4,a,5"},
        {"complemented set", "return string.find('  x', '[^ ]')", true, "3,3"},
        {"plain character", "return string.find('abcd', 'c')", true, "3,3"},
        {"plain character repeated", "return string.find('xxab', 'a+b')", true, "3,4"},
        {"balance first", "return string.find('ab(cd)', '%b()')", true, "3,6"},
        {"frontier first", "return string.find('THE (quick) fox', '%f[%a]%a+', 5)", true, "6,10"},
        {"anchored", "return string.find('abc', '^b')", true, "nil"},
        {"end anchor", "return string.find('abcb', 'b$')", true, "4,4"},
        {"any character", "return string.find('abc', '.c')", true, "2,3"},
        {"optional first", "return string.find('abc', 'x?c')", true, "3,3"},
        {"negative start", "return string.find('a1b2', '%d', -2)", true, "4,4"},
        {"match with captures", "return string.match('key = value', '(%w+)%s*=%s*(%w+)')", true, "key,value"},
        {"zero class", "return #string.match('x\\0y', '%z')", true, "1"},
        {"escaped in a set", "return string.match('a-b', '[%-]')", true, "-"},
        {"skipped text kept", "return string.gsub('..ab..', '%a', '%0%0')", true, "..aabb..,2"},
        {"gsub whole words", "return string.gsub('hello world', '%w+', '<%0>')", true, "<hello> <world>,2"},
        {"gsub empty pattern", "return string.gsub('abc', '', '-')", true, "-a-b-c-,4"},
        {"gsub with a function", "return string.gsub('a,b,,c', '[^,]+', string.upper)", true, "A,B,,C,3"},
        {"gsub with a table", "return string.gsub('one two', '(%w+)', {one = 1})", true, "1 two,2"},
        {"gsub at most twice", "return string.gsub('aaa', 'a', 'b', 2)", true, "bba,2"},
        {"gsub past the last match", "return string.gsub('xxaxx', 'a', 'b')", true, "xxbxx,1"},
        {"gmatch pairs",
         "local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ';')",
         true, "a1;b2"},
        {"gmatch words",
         "local t = {} for w in string.gmatch('  one two  ', '%a+') do t[#t + 1] = w end return table.concat(t, ';')",
         true, "one;two"},
        {"gmatch positions",
         "local t = {} for p in string.gmatch('abc', '()') do t[#t + 1] = p end return table.concat(t, ';')", true,
         "1;2;3;4"},
        {"gmatch numbers",
         "local t = {} for w in string.gmatch('x1y22z', '%d+') do t[#t + 1] = w end return table.concat(t, ';')",
         true, "1;22"},
        {"a long skip", "return string.find(string.rep('1 ', 5e4) .. 'key=7', '(%a+)=(%d)')", true,
         "100001,100005,key,7"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// A skip never hides an error the first attempt would report, and never reports one that no attempt
// reaches.
TEST(LuaString, SearchesReportThePatternErrorsOfTheirAttempts)
{
    const StringCase cases[] = {
        {"ends with the escape", "return string.find('abc', '%')", false, "malformed pattern (ends with '%')"},
        {"set never closed", "return string.find('', '[a')", false, "malformed pattern (missing ']')"},
        {"no replacement asked", "return string.gsub('abc', '[a', 'x', 0)", true, "abc,0"},
        {"too many captures", "return string.find('abc', string.rep('(', 33) .. 'z')", false, "too many captures"},
        {"many captures, no match",
         "return string.find('abc', string.rep('(', 31) .. 'z' .. string.rep(')', 31))", true, "nil"},
        {"capture never closed, no match", "return string.find('abc', '(z')", true, "nil"},
        {"capture never closed", "return string.find('zbc', '(z')", false, "unfinished capture"},
        {"back reference, no match", "return string.find('abc', 'z%1')", true, "nil"},
        {"back reference to nothing", "return string.find('abz', 'z%1')", false, "invalid capture index"},
        {"back reference to a position", "return string.find('aa', '()a%1')", true, "nil"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Lengths on either side of the buffer each piece is written into, and bytes past ASCII, which the
// case mapping leaves as they are.
TEST(LuaString, CaseReverseAndRepeatAtEveryLength)
{
    const StringCase cases[] = {
        {"upper, one buffer", "local u = string.rep('aB', 4096):upper() return #u, u == string.rep('AB', 4096)", true,
         "8192,true"},
        {"upper, past a buffer", "local u = string.rep('aB', 5000):upper() return #u, u == string.rep('AB', 5000)", true,
         "10000,true"},
        {"lower, past a buffer", "local l = string.rep('Ab', 4097):lower() return #l, l == string.rep('ab', 4097)", true,
         "8194,true"},
        {"case past ASCII", "return string.upper('\\200a\\255') == '\\200A\\255', string.lower('\\200A') == '\\200a'",
         true, "true,true"},
        {"empty", "return #string.upper(''), #string.reverse(''), #string.rep('ab', 0)", true, "0,0,0"},
        {"reverse, past a buffer",
         "local r = (string.rep('ab', 4097) .. 'c'):reverse() return #r, r:sub(1, 3), r:sub(-2), r:reverse():sub(-3)",
         true, "8195,cba,ba,abc"},
        {"reverse, one character", "return string.reverse('x')", true, "x"},
        {"repeat, one buffer", "local r = string.rep('xyz', 2730) return #r, r:sub(-4)", true, "8190,zxyz"},
        {"repeat, just past a buffer", "local r = string.rep('x', 8193) return #r, r == string.rep('x', 8192) .. 'x'",
         true, "8193,true"},
        {"repeat, many buffers", "local r = string.rep('abc', 1e5) return #r, r:sub(299998)", true, "300000,abc"},
        {"repeat once", "return string.rep('abc', 1)", true, "abc"},
        {"repeat with zeros", "return #string.rep('a\\0', 3), string.rep('a\\0', 3) == 'a\\0a\\0a\\0'", true,
         "6,true"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

}  // namespace
