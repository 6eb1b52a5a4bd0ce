/*
 * Checks the descriptions of device types against the C++ types they describe, and tries the small
 * size and clamp helpers. The descriptions are linked lists, so the tests walk them from the head
 * and compare each node with a table taken from the compiler's own offsets and enumerators. The
 * walks also fail on surplus or lacking nodes. No fixture is used, so a test that needs the
 * registration makes it itself.
 */
#include "render/device/DeviceTypeDescriptions.h"
#include "render/device/RenderDevice.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(DeviceTypeDescriptions, MathsValuesAreDescribedMemberByMember)
{
    RenderDevice::RegisterDeviceTypeDescriptions();
    struct Case {
        MetaClassDescription* description;
        const char* name;
        std::vector<std::pair<const char*, size_t>> members;
        int32_t size;
    };
    const Case cases[] = {
        {GetMetaClassDescription<Vector2>(), "Vector2", {{"x", offsetof(Vector2, x)}, {"y", offsetof(Vector2, y)}}, 8},
        {GetMetaClassDescription<Color>(),
         "Color",
         {{"r", offsetof(Color, r)}, {"g", offsetof(Color, g)}, {"b", offsetof(Color, b)}, {"a", offsetof(Color, a)}},
         16},
    };
    for (const Case& c : cases) {
        // The class size is in bytes: two floats make 8 and four make 16. Looking the name up by
        // hash must give the same object, not an equal copy.
        EXPECT_EQ(c.description->GetTypeName(), String(c.name));
        EXPECT_EQ(c.description->mClassSize, c.size);
        EXPECT_EQ(MetaClassDescription::FindByHash(c.description->GetNameSymbol()), c.description);
        // The list must run in the order of the table, since both are stepped through together.
        const MetaMemberDescription* member = c.description->mpFirstMember;
        for (const auto& [name, offset] : c.members) {
            ASSERT_NE(member, nullptr) << c.name << "." << name;
            EXPECT_STREQ(member->mpName, name);
            EXPECT_EQ(member->mOffset, int32_t(offset));
            EXPECT_EQ(const_cast<MetaMemberDescription*>(member)->GetMemberClassDescription(),
                      GetMetaClassDescription<float>());
            member = member->mpNextMember;
        }
        // After the last expected member the list must end; an extra one would leave the pointer
        // set.
        EXPECT_EQ(member, nullptr) << c.name;
    }
}

TEST(DeviceTypeDescriptions, BlendModeValueNamesMatchTheEnumeration)
{
    const std::pair<const char*, int> expected[] = {
        {"RenderDevice::kBlendNormal", RenderDevice::kBlendNormal},
        {"RenderDevice::kBlendAlphaAlphaTest", RenderDevice::kBlendAlphaAlphaTest},
        {"RenderDevice::kBlendInvMultiply", RenderDevice::kBlendInvMultiply},
        {"RenderDevice::kBlendAlphaSubtract", RenderDevice::kBlendAlphaSubtract},
    };
    int count = 0;
    for (const MetaEnumDescription* v = RenderDevice::GetBlendModeEnumDescriptions(); v; v = v->mpNext) {
        // Each value must equal its place in the list, so a gap, a repeat or a changed order fails
        // here. Names are compared for the four tabled values only.
        EXPECT_EQ(v->mEnumIntValue, count);
        for (const auto& [name, value] : expected) {
            if (value == v->mEnumIntValue) {
                EXPECT_STREQ(v->mpEnumName, name);
            }
        }
        ++count;
    }
    EXPECT_EQ(count, 10);
}

// The tolerance lies between 0.0005, which still matches, and 0.01, which does not. An empty list
// contains nothing, not even a zero size.
TEST(DeviceTypeDescriptions, DisplaySizesCountAsListedWithinATinyDistance)
{
    DCArray<Vector2> sizes;
    sizes.AppendElement(Vector2(800, 600));
    sizes.AppendElement(Vector2(1024, 768));
    EXPECT_TRUE(RenderDevice::ContainsDisplaySize(sizes, Vector2(1024, 768)));
    EXPECT_TRUE(RenderDevice::ContainsDisplaySize(sizes, Vector2(800.0005f, 600)));
    EXPECT_FALSE(RenderDevice::ContainsDisplaySize(sizes, Vector2(800.01f, 600)));
    EXPECT_FALSE(RenderDevice::ContainsDisplaySize(DCArray<Vector2>(), Vector2(0, 0)));
}

// With crossed bounds the result is as if the lower bound were applied first and the upper last:
// -3 with bounds 4 and 2 rises to 4, then drops to 2.
TEST(DeviceTypeDescriptions, ClampsLetTheUpperBoundWinWhenBoundsCross)
{
    EXPECT_EQ(RenderDevice::FloatClamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(RenderDevice::FloatClamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(RenderDevice::FloatClamp(0.5f, 2.0f, 1.0f), 1.0f);
    EXPECT_EQ(RenderDevice::IntClamp(-3, 4, 2), 2);
    EXPECT_EQ(RenderDevice::IntClamp(7, 0, 10), 7);
    EXPECT_EQ(RenderDevice::FloatAbs(-2.5f), 2.5f);
}

} // namespace
