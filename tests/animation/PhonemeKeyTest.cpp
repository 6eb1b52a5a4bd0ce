/*
 * Checks PhonemeKey both as a plain value and through its reflected description: its defaults,
 * copying and comparison, then the member list and the equivalence operation that generic code
 * uses.
 */
#include "animation/PhonemeKey.h"

#include "meta/MetaOperations.h"
#include "meta/MetaType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PhonemeKey, ANewKeyIsTheNeutralDefault)
{
    const PhonemeKey key;
    EXPECT_EQ(key.mPhoneme, Symbol("Neutral"));
    // Both spellings must match, because symbols compare without regard to case.
    EXPECT_EQ(key.mPhoneme, Symbol("NEUTRAL"));
    EXPECT_EQ(key.mFadeInTime, 0.0f);
    EXPECT_EQ(key.mHoldTime, 0.0f);
    EXPECT_EQ(key.mFadeOutTime, 0.0f);
    EXPECT_EQ(key.mTargetContribution, 1.0f);
    EXPECT_TRUE(key == PhonemeKey::GetDefault());
    // The default is one shared object, not a new one for each call.
    EXPECT_EQ(&PhonemeKey::GetDefault(), &PhonemeKey::GetDefault());
}

TEST(PhonemeKey, CopiesAllFiveFields)
{
    PhonemeKey key;
    // Every field gets a value unlike its default, so a field left out of the copy would show up
    // as a difference.
    key.mPhoneme = Symbol("MM");
    key.mFadeInTime = 0.1f;
    key.mHoldTime = 0.2f;
    key.mFadeOutTime = 0.3f;
    key.mTargetContribution = 0.4f;
    PhonemeKey copy(key);
    EXPECT_TRUE(copy == key);
    PhonemeKey assigned;
    assigned = key;
    EXPECT_TRUE(assigned == key);
    EXPECT_FALSE(assigned == PhonemeKey());
}

TEST(PhonemeKey, DescriptionListsTheFiveMembersAndComparesThem)
{
    MetaClassDescription* d = GetMetaClassDescription<PhonemeKey>();
    // An 8-byte symbol followed by four 4-byte floats: 8 + 16 = 24.
    EXPECT_EQ(d->mClassSize, 24);
    EXPECT_EQ(d->GetTypeName(), "PhonemeKey");
    EXPECT_EQ(d->mFlags & MetaFlag_NoBlock, 0u);
    const char* const names[] = {"mPhoneme", "mFadeInTime", "mHoldTime", "mFadeOutTime", "mTargetContribution"};
    const int32_t offsets[] = {0, 8, 12, 16, 20};
    MetaMemberDescription* m = d->mpFirstMember;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(m, nullptr) << names[i];
        EXPECT_STREQ(m->mpName, names[i]);
        EXPECT_EQ(m->mOffset, offsets[i]);
        m = m->mpNextMember;
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_NE(d->GetOperationSpecialization(eMetaOp_Serialize), nullptr);

    PhonemeKey a;
    PhonemeKey b;
    // The result starts out as the opposite of what is expected, here and below, so a comparison
    // that writes nothing fails.
    MetaEquivalence eq{false, &b};
    EXPECT_EQ(Meta::PerformOperation(&a, d, nullptr, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    EXPECT_TRUE(eq.mbEqual);
    b.mTargetContribution = 0.5f;
    eq.mbEqual = true;
    Meta::PerformOperation(&a, d, nullptr, eMetaOp_Equivalence, &eq);
    EXPECT_FALSE(eq.mbEqual);
}

} // namespace
