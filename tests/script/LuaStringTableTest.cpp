// The table of short strings keeps the size a script's use of strings asks for: one that was busy
// during a collector's cycle is not halved at the cycle's end, when that cycle's garbage is gone,
// and one left empty for a whole cycle gives its room back.

#include <gtest/gtest.h>

#include "LuaTestState.h"

extern "C" {
#include "lstate.h"
}

namespace {

int TableSize(lua_State* L) { return G(L)->strt.size; }

TEST(LuaStringTable, ATableBusyDuringACycleKeepsItsSizeAndAQuietOneShrinks)
{
    LuaTestState lua;
    ASSERT_TRUE(lua.Run("collectgarbage('collect')").ok);
    const int resting = TableSize(lua.L);
    // 3,000 short strings made and dropped within one cycle (the collector waits meanwhile): the
    // table grows for them.
    ASSERT_TRUE(lua.Run("collectgarbage('stop') local t = {} for i = 1, 3000 do t[i] = 'churn' .. i end t = nil").ok);
    const int busy = TableSize(lua.L);
    ASSERT_GE(busy, 4 * resting);
    // Their cycle ends with them gone; the table keeps its size for strings made at that pace.
    ASSERT_TRUE(lua.Run("collectgarbage('collect')").ok);
    EXPECT_EQ(TableSize(lua.L), busy);
    // The same again costs no growth.
    ASSERT_TRUE(lua.Run("collectgarbage('stop') local t = {} for i = 1, 3000 do t[i] = 'again' .. i end t = nil").ok);
    EXPECT_EQ(TableSize(lua.L), busy);
    ASSERT_TRUE(lua.Run("collectgarbage('collect')").ok);
    EXPECT_EQ(TableSize(lua.L), busy);
    // Cycles with no new strings give the room back, at most half of it each.
    ASSERT_TRUE(lua.Run("collectgarbage('collect')").ok);
    EXPECT_LE(TableSize(lua.L), busy / 2);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(lua.Run("collectgarbage('collect')").ok);
    EXPECT_LE(TableSize(lua.L), 2 * resting);
}

}  // namespace
