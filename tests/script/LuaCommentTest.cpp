// Slash comments: "//" runs to the end of the line, "/*" to the next "*/" whose star is
// examined; a star swallows the character after it, and the end of the chunk ends a comment.

#include <gtest/gtest.h>

#include "LuaTestState.h"

namespace {

struct CommentCase {
    const char* chunk;
    bool ok;
    const char* expected;
};

TEST(LuaComment, SlashCommentsFollowTheClosingRule) {
    const CommentCase cases[] = {
        {"return 6 // 2", true, "6"},
        {"return 6 / 2", true, "3"},
        {"local a = 10 return a//2\n", true, "10"},
        {"return 7 //", true, "7"},
        {"return 1 // one\n + 2", true, "3"},
        {"return 1 /* x */ + 2", true, "3"},
        {"return 8 /*/ 2 */", true, "8"},
        // The star before "*/" swallows the second star: the comment runs on to "b */".
        {"return 1 /* a **/ + 100 /* b */ + 2", true, "3"},
        {"return 1 /* a */ + 100 /* b **/ + 2", true, "101"},
        {"return 5 /* never closed", true, "5"},
        {"return 5 /* ends on a star *", true, "5"},
        {"return '//', '/* */'", true, "//,/* */"},
        {"return 4 -- stock comment\n", true, "4"},
        // Lines inside block comments count, also a newline swallowed by a star.
        {"/*\n\n*/ error('x')", false, "test:3: x"},
        {"/* *\n*/ error('x')", false, "test:2: x"},
        {"// a\n// b\nerror('x')", false, "test:3: x"},
        {"/*\r\n*/ error('x')", false, "test:2: x"},
    };
    LuaTestState lua;
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        EXPECT_EQ(r.ok, c.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

}  // namespace
