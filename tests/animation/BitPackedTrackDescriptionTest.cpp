/*
 * Checks how the three bit-packed track types present themselves to the type system, and how
 * phoneme names map to indices. One template runs the same steps for each track: inspect the
 * description, make an object through it, copy that object into raw storage and destroy both.
 */
#include "animation/AnimatedValueMeta.h"
#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "animation/PhonemeNameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The caller passes the description of the value type expected, since a track reports its own type
// and its value's type separately.
template <class Track>
void ExpectTrackDescription(MetaClassDescription* valueType)
{
    MetaClassDescription* d = GetMetaClassDescription<Track>();
    EXPECT_EQ(d->mClassSize, int32_t(sizeof(Track)));
    // One base-class member and no serialize operation: the track reads its own data.
    const MetaMemberDescription* base = d->mpFirstMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(base->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
    EXPECT_EQ(base->mOffset, 0);
    EXPECT_EQ(const_cast<MetaMemberDescription*>(base)->GetMemberClassDescription(),
              GetMetaClassDescription<AnimationValueInterfaceBase>());
    EXPECT_EQ(base->mpNextMember, nullptr);
    // No serialize operation may be registered for the type, so a track has to be read through its
    // own virtual Serialize.
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), nullptr);

    // Made by type, as the animation loader makes its values.
    auto* made = static_cast<Track*>(d->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetMetaClassDescription(), d);
    EXPECT_EQ(made->GetValueClassDescription(), valueType);
    EXPECT_EQ(made->GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(made->GetLastKeyTime(), 0.0f);
    EXPECT_FALSE(made->IsConstant());
    EXPECT_FALSE(made->IsEmpty());
    // The name serves as a marker: it must still be readable in the copy after the original has
    // been deleted.
    made->mName = Symbol("root");
    alignas(Track) unsigned char place[sizeof(Track)];
    ASSERT_TRUE(d->CopyConstruct(place, made));
    d->Delete(made);
    auto* copy = reinterpret_cast<Track*>(place);
    EXPECT_EQ(copy->mName, Symbol("root"));
    // The copy lives in a local buffer, so it is destroyed in place and never passed to Delete.
    d->Destroy(copy);
}

TEST(BitPackedTrackDescriptions, OneBaseMemberNoSerializeOperation)
{
    ExpectTrackDescription<CompressedVector3Keys2>(GetMetaClassDescription<Vector3>());
    ExpectTrackDescription<CompressedQuaternionKeys2>(GetMetaClassDescription<Quaternion>());
    ExpectTrackDescription<CompressedPhonemeKeys>(GetMetaClassDescription<PhonemeKey>());
}

TEST(PhonemeNameTable, NamesTheThirteenShapesByIndex)
{
    PhonemeNameTable::Initialize();
    const char* names[] = {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH", "Default", "Neutral"};
    for (int i = 0; i < PhonemeNameTable::kCount; ++i) {
        EXPECT_STREQ(PhonemeNameTable::GetName(i), names[i]);
        EXPECT_EQ(PhonemeNameTable::GetPhoneme(i), Symbol(names[i])) << i;
    }
    // A default-built key already carries the neutral phoneme, so table and key type must agree on
    // that name.
    EXPECT_EQ(PhonemeNameTable::GetPhoneme(PhonemeNameTable::kNeutral), PhonemeKey().mPhoneme);
    // Indices outside 0 to 12 fall back to the name "Default" and are not used to read the table.
    // 13 is the first one past the end.
    for (int outside : {-1, 13, 127})
        EXPECT_EQ(PhonemeNameTable::GetPhoneme(outside), Symbol("Default")) << outside;
}

} // namespace
