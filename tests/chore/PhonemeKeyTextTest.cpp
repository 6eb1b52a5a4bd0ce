// A phoneme key read from text: the name, up to four numbers with their defaults, the target held
// to 0..1; a text without a name changes nothing; keys are never written as text.
#include "animation/PhonemeKey.h"

#include "foundation/String.h"
#include "meta/MetaOperations.h"
#include "meta/MetaType.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int FromText(PhonemeKey& key, const std::string& text)
{
    String string(text.c_str());
    return Meta::PerformOperation(&key, GetMetaClassDescription<PhonemeKey>(), nullptr, eMetaOp_FromString, &string);
}

TEST(PhonemeKeyText, ReadsTheNameAndNumbersWithTheirDefaults)
{
    Meta::InitializeTypes();
    const std::string longName(300, 'x');
    struct Row {
        std::string mText;
        const char* mPhoneme;
        float mFadeIn, mHold, mFadeOut, mTarget;
    };
    const Row rows[] = {
        {"MM 0.1 0.2 0.3", "MM", 0.1f, 0.2f, 0.3f, 1.0f},
        {"MM 0.1 0.2 0.3 2", "MM", 0.1f, 0.2f, 0.3f, 1.0f},
        {"MM 0.1 0.2 0.3 -1", "MM", 0.1f, 0.2f, 0.3f, 0.0f},
        {"AA 0.5 0 0.25 0.4", "AA", 0.5f, 0.0f, 0.25f, 0.4f},
        {"EE", "EE", 0.0f, 0.0f, 0.0f, 1.0f},
        {"  FV\t0.5", "FV", 0.5f, 0.0f, 0.0f, 1.0f},
        // Times are taken as read, even below 0.
        {"O -1 2", "O", -1.0f, 2.0f, 0.0f, 1.0f},
        // A number that does not read ends the numbers; what was read stays.
        {"U 0.1 soon 0.3", "U", 0.1f, 0.0f, 0.0f, 1.0f},
        {"SH 0.1 0.2 0.3 nan", "SH", 0.1f, 0.2f, 0.3f, 0.0f},
        // At most 255 name characters; the rest does not read as a number.
        {longName, nullptr, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mText.substr(0, 40));
        PhonemeKey key;
        key.mFadeInTime = 9.0f;
        ASSERT_EQ(FromText(key, row.mText), eMetaOp_Succeed);
        const Symbol expected = row.mPhoneme != nullptr ? Symbol(row.mPhoneme) : Symbol(longName.substr(0, 255).c_str());
        EXPECT_EQ(key.mPhoneme, expected);
        EXPECT_FLOAT_EQ(key.mFadeInTime, row.mFadeIn);
        EXPECT_FLOAT_EQ(key.mHoldTime, row.mHold);
        EXPECT_FLOAT_EQ(key.mFadeOutTime, row.mFadeOut);
        EXPECT_FLOAT_EQ(key.mTargetContribution, row.mTarget);
    }
}

TEST(PhonemeKeyText, ATextWithoutANameFailsAndLeavesTheKey)
{
    Meta::InitializeTypes();
    PhonemeKey before;
    before.mPhoneme = Symbol("MM");
    before.mFadeInTime = 0.1f;
    before.mHoldTime = 0.2f;
    before.mFadeOutTime = 0.3f;
    before.mTargetContribution = 0.5f;
    for (const char* text : {"", " ", "\t\n"}) {
        SCOPED_TRACE(text);
        PhonemeKey key = before;
        EXPECT_EQ(FromText(key, text), eMetaOp_Fail);
        EXPECT_TRUE(key == before);
    }
    PhonemeKey key = before;
    EXPECT_EQ(Meta::PerformOperation(&key, GetMetaClassDescription<PhonemeKey>(), nullptr, eMetaOp_FromString, nullptr),
              eMetaOp_Fail);
    EXPECT_TRUE(key == before);
}

TEST(PhonemeKeyText, WritingAKeyAsTextReportsFailure)
{
    Meta::InitializeTypes();
    PhonemeKey key;
    String text("unchanged");
    EXPECT_EQ(Meta::PerformOperation(&key, GetMetaClassDescription<PhonemeKey>(), nullptr, eMetaOp_ToString, &text),
              eMetaOp_Fail);
    EXPECT_EQ(text, String("unchanged"));
}

} // namespace
