// The colour's text and equivalence operations, reached as every caller reaches them: through the
// type description.
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaOperations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Calls the registered handler directly and yields -1 in place of a result when the type has none
// for that operation.
int Operation(Color& color, int id, void* userData)
{
    MetaOperation op = GetMetaClassDescription<Color>()->GetOperationSpecialization(id);
    return op ? op(&color, GetMetaClassDescription<Color>(), nullptr, userData) : -1;
}

Color FromText(const char* text)
{
    // No expected colour below holds a 7, so a channel that parsing leaves unwritten shows up in
    // the comparison.
    Color color(7, 7, 7, 7);
    String s(text);
    EXPECT_EQ(Operation(color, eMetaOp_FromString, &s), eMetaOp_Succeed);
    return color;
}

bool Equivalent(Color p, Color q)
{
    // The flag starts true, so a false result can come only from the handler writing it.
    MetaEquivalence eq{true, &q};
    EXPECT_EQ(Operation(p, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    return eq.mbEqual;
}

} // namespace

TEST(ColorOperations, TextFieldsAreReadInOrderAndTheLastRepeats)
{
    struct Case {
        const char* mText;
        Color mColor;
    };
    // In "1,0" the 0 repeats into blue and alpha, and a fifth field is ignored. The trailing comma
    // in the last case opens an empty fourth field, which reads 0 instead of repeating -10.
    const Case cases[] = {
        {"1,0.5,0.25,1", {1, 0.5f, 0.25f, 1}},
        {"0.5", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"1,0", {1, 0, 0, 0}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},
        {" 0.5 , x, -1e1,", {0.5f, 0, -10, 0}},  // white space skipped; what is no number reads 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromText(c.mText), c.mColor) << '"' << c.mText << '"';
}

TEST(ColorOperations, TextFormReadsBackToTheSameColour)
{
    Color color(1, 0.5f, 0.25f, 1);
    String text("unchanged");
    ASSERT_EQ(Operation(color, eMetaOp_ToString, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, "1.000000,0.500000,0.250000,1.000000");
    EXPECT_EQ(FromText(text.CStr()), color);
}

TEST(ColorOperations, EquivalenceComparesAllFourFloats)
{
    EXPECT_TRUE(Equivalent({0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FALSE(Equivalent({0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.5f}));  // alpha counts
    EXPECT_FALSE(Equivalent({0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.31f, 0.4f}));
    // Both arguments are copies of one colour, so the result shows a comparison by float value,
    // where NaN differs from itself.
    const Color withNaN(0.1f, NAN, 0.3f, 1);
    EXPECT_FALSE(Equivalent(withNaN, withNaN));
}
