// Script numbers are single-precision floats, written with 7 significant digits (whole numbers up
// to 2^24 in full) by tostring and by the file functions alike.

#include <gtest/gtest.h>

#include "LuaTestState.h"

static_assert(sizeof(lua_Number) == 4, "script numbers are single precision");

namespace {

struct NumberCase {
    const char* chunk;
    const char* expected;
};

TEST(LuaNumber, ArithmeticAndConversionsUseSinglePrecision) {
    const NumberCase cases[] = {
        {"return 0.1 + 0.2 == 0.3", "true"},          // false in double precision
        {"return 16777216 + 1 == 16777216", "true"},  // 2^24 + 1 is not a float
        {"return 1/3", "0.3333333"},
        {"return 2.5, -0.25, 100", "2.5,-0.25,100"},
        {"return 16777216, -16777216", "16777216,-16777216"},
        {"return 123456789", "1.234568e+08"},
        {"return 1e30 * 1e30", "inf"},
        {"return string.format('%.10f', 0.1)", "0.1000000015"},
        {"return tonumber('0.1') == 0.1, tonumber('0x10')", "true,16"},
        {"return 7 % 3, -7 % 3, 2^10", "1,2,1024"},
        {"return math.floor(2.7), math.sqrt(2)", "2,1.414214"},
        {"return '10' + 1, 3 .. ''", "11,3"},
        // Numbers past an int as keys, and as the 64-bit integer arguments of positions and formats
        // (past those, an argument error: LuaIntegerArgumentTest).
        {"local t = {} t[1e10] = 1 t[-1e30] = 2 t[3] = 3 return t[1e10], t[-1e30], t[3]", "1,2,3"},
        {"return string.sub('abc', -2^62, 2^62), string.sub('abc', 2^40)", "abc,"},
        {"return string.format('%d %d %d %x', 2^40, -2^40, 3.7, 2^36)", "1099511627776 -1099511627776 3 1000000000"},
        // Files get the text of tostring, so what is written reads back as the same number.
        {"local f = io.tmpfile() f:write(12345678, ' ', 0.1, ' ', -3, ' ', 16777216, ' ', 1/3) f:seek('set')\n"
         "return f:read('*a')",
         "12345678 0.1 -3 16777216 0.3333333"},
        {"local f = io.tmpfile() io.output(f) io.write(12345678, ',', 2.5) io.output(io.stdout) f:seek('set')\n"
         "return f:read('*a')",
         "12345678,2.5"},
        {"local f = io.tmpfile() f:write(12345678, ' ', 4194305) f:seek('set')\n"
         "local a, b = f:read('*n', '*n') return a == 12345678, b == 4194305",
         "true,true"},
    };
    LuaTestState lua;
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(LuaNumber, NumbersCrossTheInterfaceAsFloats) {
    LuaTestState lua;
    lua_pushnumber(lua.L, 0.1f);
    lua_setglobal(lua.L, "x");
    LuaRunResult r = lua.Run("return x == 0.1, x * 10");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "true,1");
    lua.Run("y = 1/3");
    lua_getglobal(lua.L, "y");
    EXPECT_EQ(lua_tonumber(lua.L, -1), 1.0f / 3.0f);
}

}  // namespace
