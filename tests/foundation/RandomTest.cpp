// The engine's random source: 15-bit draws that a seed repeats, forced draws held to the range,
// and the ranges that draw from it.
#include "foundation/Random.h"
#include "foundation/TRange.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The replacement source takes no arguments, so a test passes the next draw through this variable.
int32_t sForced = 0;
int32_t Forced() { return sForced; }

std::vector<int32_t> Draws(int count)
{
    std::vector<int32_t> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(Random::Draw());
    return draws;
}

}  // namespace

TEST(Random, DrawsStayWithinFifteenBitsAndASeedRepeatsThem)
{
    Random::Seed(1234);
    const std::vector<int32_t> first = Draws(5000);
    std::set<int32_t> distinct(first.begin(), first.end());
    for (int32_t draw : first)
        ASSERT_TRUE(draw >= 0 && draw <= Random::kMaxDraw) << draw;
    // 5000 even draws from 32768 values would give about 4640 different ones, so 4000 leaves room
    // for chance.
    EXPECT_GT(distinct.size(), 4000u);  // no short cycle
    EXPECT_GT(*distinct.rbegin(), 32000);
    EXPECT_LT(*distinct.begin(), 700);

    // Seeding again with the same number must restart the sequence, whatever was drawn since.
    Random::Seed(1234);
    EXPECT_EQ(Draws(5000), first);
    Random::Seed(1235);
    EXPECT_NE(Draws(5000), first);
}

TEST(Random, RangesDrawFromTheSourceAndTheTopDrawGivesTheirEnd)
{
    Random::SetSourceForTest(Forced);
    const struct {
        int32_t draw;
        float expected;
    } cases[] = {{0, 2.0f}, {Random::kMaxDraw, 6.0f}, {-5, 2.0f}, {99999, 6.0f}};
    // Draws outside the source's range are held to its ends: -5 counts as 0 and gives 2, 99999
    // counts as kMaxDraw and gives 6.
    for (const auto& c : cases) {
        sForced = c.draw;
        EXPECT_EQ(TRange<float>(2.0f, 6.0f).RandomValue(), c.expected) << c.draw;
    }
    sForced = Random::kMaxDraw;
    EXPECT_EQ(TRange<double>(-1.0, 1.0).RandomValue(), 1.0);
    // The source is shared by the process; if Forced stayed in place, later draws would all be the
    // same value.
    Random::SetSourceForTest(nullptr);
    for (int i = 0; i < 1000; ++i) {
        const float value = TRange<float>(2.0f, 6.0f).RandomValue();
        ASSERT_TRUE(value >= 2.0f && value <= 6.0f) << value;
    }
}
