/*
 * Checks how named integer values are described and converted, in two forms: a wrapper struct
 * around one int, and a plain int member with names attached. Each form supplies a table of name
 * and value pairs, which the description turns into a linked list hanging on the int member. Text
 * conversions search that list in either direction and leave their target untouched when nothing
 * matches. The tests give targets a recognisable value beforehand, so that an unwanted write would
 * show.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaEnum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Wrappers with the values of a camera mode and a compressor choice.
struct CameraMode : EnumBase {
    // There is no initialiser, so a local wrapper must be given a value before it is read.
    int32_t mVal;
};
struct Compressor : EnumBase {
    int32_t mVal;
};

} // namespace

// The base template builds the description from the two members given here, the type name and the
// value table. Values start at 1, so a zeroed wrapper holds a number without a name.
template <>
struct MetaType<CameraMode> : MetaEnumWrapperType<CameraMode> {
    static const char* TypeInfoName() { return "struct EnumTestCam::EnumMode"; }
    static constexpr MetaEnumValue kValues[] = {
        {"eNone", 1},         {"eLookAt", 2},          {"eOrbit", 3},
        {"eAnimation_Track", 4}, {"eAnimation_Time", 5}, {"eAnimation_Pos_ProceduralLookAt", 6},
        {"eScenePosition", 7}, {"eDynamicConversationCamera", 8},
    };
};

template <>
struct MetaType<Compressor> : MetaEnumWrapperType<Compressor> {
    // Messages quote only the part after "::", here EnumCompressorType, so renaming this changes
    // the text expected below.
    static const char* TypeInfoName() { return "struct EnumTestCapture::EnumCompressorType"; }
    static constexpr MetaEnumValue kValues[] = {
        {"Uncompressed", 1}, {"CVID", 2}, {"IV32", 3}, {"MSVC", 4}, {"IV50", 5},
    };
};

namespace {

MetaClassDescription* Mode()
{
    return GetMetaClassDescription<CameraMode>();
}

// Takes an untyped object beside its description, so both wrappers can share it. The text is
// copied into a String because the operation receives a pointer to one.
int FromText(void* object, MetaClassDescription* type, const char* text)
{
    String s(text);
    return Meta::PerformOperation(object, type, nullptr, eMetaOp_FromString, &s);
}

TEST(EnumWrappers, DescriptionHasTheValueThenTheBase)
{
    MetaClassDescription* d = Mode();
    // The base has no data and takes no room, so the wrapper is as large as its int.
    EXPECT_EQ(d->mClassSize, 4);
    EXPECT_EQ(d->mFlags & (0x8 | 0x8000), 0x8u | 0x8000u);
    ASSERT_NE(d->mpFirstMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpName, "mVal");
    EXPECT_EQ(d->mpFirstMember->mFlags & MemberFlag_EnumInt, uint32_t(MemberFlag_EnumInt));
    EXPECT_EQ(d->mpFirstMember->GetMemberClassDescription(), GetMetaClassDescription<int>());
    // The last value added heads the list.
    EXPECT_STREQ(d->mpFirstMember->mpEnumDescriptions->mpEnumName, "eDynamicConversationCamera");
    MetaMemberDescription* base = d->mpFirstMember->mpNextMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_EnumBase");
    // The resolved bit is masked out so that the check holds whether or not the member's type has
    // been looked up yet.
    EXPECT_EQ(base->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
    EXPECT_EQ(base->GetMemberClassDescription()->mFlags & MetaFlag_NotSerialized, uint32_t(MetaFlag_NotSerialized));
    EXPECT_TRUE(d->IsDerivedFrom(GetMetaClassDescription<EnumBase>()));
}

TEST(EnumWrappers, NamesConvertToValuesExactly)
{
    struct Case {
        const char* mText;
        int mResult;
        int32_t mValue;
    };
    // Matching is on the whole name and by exact case: a lower-case letter, a trailing space, a
    // shortened name and empty text all fail. Failures expect 6, the value set beforehand, which
    // neither successful case produces.
    const Case cases[] = {
        {"eOrbit", eMetaOp_Succeed, 3},
        {"eDynamicConversationCamera", eMetaOp_Succeed, 8},
        {"eorbit", eMetaOp_Fail, 6},
        {"eOrbit ", eMetaOp_Fail, 6},
        {"", eMetaOp_Fail, 6},
        {"eOrb", eMetaOp_Fail, 6},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        CameraMode mode;
        mode.mVal = 6;
        EXPECT_EQ(FromText(&mode, Mode(), c.mText), c.mResult) << c.mText;
        EXPECT_EQ(mode.mVal, c.mValue) << c.mText;
        const std::string message = std::string("MetaOperation_FromString: EnumMode - Enum value \"") + c.mText +
                                    "\" not found!";
        // A failure logs its message exactly once, and a success does not log it.
        EXPECT_EQ(console.Count(message), c.mResult == eMetaOp_Fail ? 1u : 0u) << c.mText;
    }
}

TEST(EnumWrappers, ValuesConvertToTheirNames)
{
    struct Case {
        int32_t mValue;
        int mResult;
        const char* mText;
    };
    // Neither 0 nor -7 is in the table, so the output must still hold "kept".
    const Case cases[] = {
        {4, eMetaOp_Succeed, "MSVC"},
        {1, eMetaOp_Succeed, "Uncompressed"},
        {0, eMetaOp_Fail, "kept"},
        {-7, eMetaOp_Fail, "kept"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        Compressor value;
        value.mVal = c.mValue;
        String out("kept");
        EXPECT_EQ(Meta::PerformOperation(&value, GetMetaClassDescription<Compressor>(), nullptr, eMetaOp_ToString, &out),
                  c.mResult);
        EXPECT_EQ(out, c.mText);
        if (c.mResult == eMetaOp_Fail) {
            // The text is compared as written, so it has to match the logged message letter for
            // letter.
            const std::string message = "MetaOperation_Totring: EnumCompressorType - Value \"" +
                                        std::to_string(c.mValue) + "\" not found!";
            EXPECT_TRUE(console.Contains(message)) << message;
        }
    }
    Compressor value;
    EXPECT_EQ(FromText(&value, GetMetaClassDescription<Compressor>(), "IV50"), eMetaOp_Succeed);
    EXPECT_EQ(value.mVal, 5);
}

TEST(EnumWrappers, OnlyAnIntConvertsDirectly)
{
    CameraMode mode;
    mode.mVal = 1;
    int two = 2;
    // The source is passed as a pointer with its description, and the conversion decides by that
    // type.
    MetaConvertFromInfo fromInt{&two, GetMetaClassDescription<int>()};
    EXPECT_EQ(Meta::PerformOperation(&mode, Mode(), nullptr, eMetaOp_ConvertFrom, &fromInt), eMetaOp_Succeed);
    EXPECT_EQ(mode.mVal, 2);
    String name;
    EXPECT_EQ(Meta::PerformOperation(&mode, Mode(), nullptr, eMetaOp_ToString, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, "eLookAt");

    // Any other source goes to the default conversion, which has nothing for a float.
    float three = 3.0f;
    MetaConvertFromInfo fromFloat{&three, GetMetaClassDescription<float>()};
    EXPECT_EQ(Meta::PerformOperation(&mode, Mode(), nullptr, eMetaOp_ConvertFrom, &fromFloat), eMetaOp_Fail);
    // The failed conversion leaves the 2 from the earlier one in place, not a truncated 3.
    EXPECT_EQ(mode.mVal, 2);

    // And an int takes a wrapper's value through the default conversion.
    int out = 0;
    MetaConvertFromInfo fromMode{&mode, Mode()};
    // The result is dropped; the call makes sure the base's description is set up before the
    // default conversion runs.
    GetMetaClassDescription<EnumBase>();
    EXPECT_EQ(Meta::PerformOperation(&out, GetMetaClassDescription<int>(), nullptr, eMetaOp_ConvertFrom, &fromMode),
              eMetaOp_Succeed);
    EXPECT_EQ(out, 2);
}

TEST(EnumWrappers, ObjectOperationsMoveExactlyTheInt)
{
    MetaClassDescription* d = Mode();
    void* fresh = d->New();
    ASSERT_NE(fresh, nullptr);
    // A new wrapper is zeroed, although 0 is not one of the named values.
    EXPECT_EQ(static_cast<CameraMode*>(fresh)->mVal, 0);
    CameraMode source;
    source.mVal = 7;
    // The second int is a guard: it must stay -1, which shows that the copy writes four bytes and
    // no more.
    int32_t memory[2] = {-1, -1};
    EXPECT_TRUE(d->CopyConstruct(memory, &source));
    EXPECT_EQ(memory[0], 7);
    EXPECT_EQ(memory[1], -1);
    // Construct leaves the value as it is; a wrapper has no default.
    EXPECT_TRUE(d->Construct(memory));
    EXPECT_EQ(memory[0], 7);
    // This storage is a local array, so it is destroyed in place; only the object from New goes to
    // Delete, which also accepts null.
    d->Destroy(memory);
    EXPECT_EQ(memory[0], 7);
    d->Delete(fresh);
    d->Delete(nullptr);
}

// An int member with names, the second form.
struct Texture {
    int32_t mFormat = 0;
};

} // namespace

template <>
struct MetaType<Texture> {
    static const char* TypeInfoName() { return "class EnumTestTexture"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The member and its name entries are static because the description keeps links to them
        // after this function returns.
        static MetaMemberDescription sFormat;
        static MetaEnumDescription sNames[3];
        // Two names share the value 20 to show which one a search by value finds.
        static constexpr MetaEnumValue kNames[] = {{"eUnknown", 0}, {"eRGB", 20}, {"eAlias", 20}};
        Meta::InitMember(sFormat, "mFormat", offsetof(Texture, mFormat), 0, &GetMetaClassDescription<int>);
        // The count has to fit both arrays: three entries in the table and three slots to link.
        Meta::LinkEnumValues(sFormat, sNames, kNames, 3);
        d.AddMember(&sFormat);
    }
};

namespace {

TEST(EnumMembers, NamesHangOnTheMemberLastAddedFirst)
{
    MetaMemberDescription* member = GetMetaClassDescription<Texture>()->mpFirstMember;
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_EnumInt));
    std::vector<std::string> names;
    for (MetaEnumDescription* e = member->mpEnumDescriptions; e; e = e->mpNext)
        names.push_back(e->mpEnumName);
    EXPECT_EQ(names, (std::vector<std::string>{"eAlias", "eRGB", "eUnknown"}));
    // The search starts at the head of the list, where the last name added stands, so 20 gives
    // "eAlias" and not "eRGB".
    EXPECT_STREQ(Meta::FindEnumName(*member, 20), "eAlias");
    EXPECT_EQ(Meta::FindEnumName(*member, 5), nullptr);
    int32_t value = -1;
    // The 4 is the length of the name. Searching by name still finds the entry that a search by
    // value passes over.
    EXPECT_TRUE(Meta::FindEnumValue(*member, "eRGB", 4, value));
    EXPECT_EQ(value, 20);
}

} // namespace
