// Enumeration types that scripts define: made once per name with the values in the order given,
// carrying ScriptEnum's text forms and comparison, and freed with every other description.
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaType.h"
#include "meta/ScriptEnum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Descriptions and the byte count of made types are shared by the whole process, so each test
// starts and ends with a release.
class ScriptEnumTypes : public ::testing::Test {
protected:
    void SetUp() override { Meta::ReleaseAllDescriptions(); }
    void TearDown() override { Meta::ReleaseAllDescriptions(); }

    // An empty list is passed on as a count of 0, which still makes a type.
    static MetaClassDescription* Define(const char* name, std::vector<String> values)
    {
        return ScriptEnum::DefineType(String(name), values.data(), int(values.size()));
    }
    // Follows the linked values of the first member, so the type must have one. The names are
    // copied and stay usable after the descriptions are released.
    static std::vector<std::string> Values(MetaClassDescription* type)
    {
        std::vector<std::string> names;
        for (MetaEnumDescription* v = type->mpFirstMember->mpEnumDescriptions; v != nullptr; v = v->mpNext)
            names.emplace_back(v->mpEnumName);
        return names;
    }
};

}  // namespace

TEST_F(ScriptEnumTypes, ATypeIsMadeOnceWithItsValuesInOrder)
{
    MetaClassDescription* mood = Define("Mood", {String("happy"), String("sad")});
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("ScriptEnum:Mood")), mood);
    // The name alone decides: the second definition returns the existing type and its value
    // "angry" is dropped.
    EXPECT_EQ(Define("Mood", {String("angry")}), mood);
    EXPECT_EQ(Values(mood), (std::vector<std::string>{"happy", "sad"}));
    // Comparing the masked value with the mask demands all of these bits; a test against zero
    // would pass with just one of them.
    EXPECT_EQ(mood->mFlags & 0x60cu, 0x60cu);
    EXPECT_NE(GetMetaClassDescription<ScriptEnum>()->mFlags & 0x200u, 0u);
    EXPECT_EQ(std::string(mood->mpFirstMember->mpName), "mCurValue");
    EXPECT_EQ(mood->mpFirstMember->GetMemberClassDescription(), GetMetaClassDescription<String>());

    MetaClassDescription* empty = Define("Empty", {});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(Values(empty).empty());
}

TEST_F(ScriptEnumTypes, ValuesOfAMadeTypeCompareAndConvertAsText)
{
    MetaClassDescription* mood = Define("Mood", {String("happy"), String("sad")});
    ASSERT_NE(mood, nullptr);
    ScriptEnum a, b;
    a.mCurValue = "happy";
    b.mCurValue = "sad";
    // The made type and ScriptEnum itself must behave alike, so the same steps run through both
    // descriptions.
    for (MetaClassDescription* type : {mood, GetMetaClassDescription<ScriptEnum>()}) {
        String text;
        EXPECT_EQ(Meta::PerformOperation(&a, type, nullptr, eMetaOp_ToString, &text), eMetaOp_Succeed);
        EXPECT_EQ(std::string(text.c_str()), "happy");
        const String sad("sad");
        // The operation takes its argument through a non-const pointer, hence the cast for a
        // source string.
        EXPECT_EQ(Meta::PerformOperation(&a, type, nullptr, eMetaOp_FromString, const_cast<String*>(&sad)),
                  eMetaOp_Succeed);
        EXPECT_EQ(std::string(a.mCurValue.c_str()), "sad");
        // After the conversion a holds "sad" like b, so the comparison has to report equality.
        MetaEquivalence same{};
        same.mpOther = &b;
        Meta::PerformOperation(&a, type, nullptr, eMetaOp_Equivalence, &same);
        EXPECT_TRUE(same.mbEqual);
        // Put back for the second pass, which starts by expecting "happy".
        a.mCurValue = "happy";
    }
}

TEST_F(ScriptEnumTypes, MadeTypesGoWithTheOtherDescriptionsAndCanBeMadeAgain)
{
    EXPECT_EQ(ScriptEnum::GetMadeBytes(), 0u);
    const std::vector<String> moods{String("happy"), String(std::string(100000, 's'))};
    // Computed before the type exists, and expected to match exactly what making it adds to the
    // count. The second value alone has 100000 characters.
    const uint64_t bytes = ScriptEnum::TypeBytes(String("Mood"), moods.data(), 2);
    EXPECT_GT(bytes, 100000u);
    ASSERT_NE(Define("Mood", moods), nullptr);
    EXPECT_EQ(ScriptEnum::GetMadeBytes(), bytes);
    // A name made already takes nothing more.
    ASSERT_NE(Define("Mood", {String(std::string(100000, 'x'))}), nullptr);
    EXPECT_EQ(ScriptEnum::GetMadeBytes(), bytes);
    // The release also frees the type made above, so pointers to it must not be used from here on;
    // the name is free again and takes new values.
    Meta::ReleaseAllDescriptions();
    EXPECT_EQ(ScriptEnum::GetMadeBytes(), 0u);
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("ScriptEnum:Mood")), nullptr);
    MetaClassDescription* again = Define("Mood", {String("angry")});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Values(again), (std::vector<std::string>{"angry"}));
}
