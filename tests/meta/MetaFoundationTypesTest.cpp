/*
 * Checks the descriptions of the basic value types: their layout, default values, text forms,
 * comparison, conversion, interpolation and stored bytes. Most tests fetch a description, run one
 * operation on a local object through Meta::PerformOperation and compare the object or the
 * operation's data afterwards. The layout test is driven by a table of rows, and a record made of
 * four of the types shows that nested members survive writing and reading. That record's
 * description is a template specialization, which has to stand outside the unnamed namespace and
 * ahead of the test that uses it.
 */
#include "MetaSerializeTestUtil.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace metatest;
using streamtest::ScratchFolder;

namespace {

// One expected description. The flags are given without the initialized bit, which the test adds
// itself.
struct Row {
    // A function rather than a finished description, so the description is requested inside the
    // loop when its row is checked.
    MetaClassDescription* (*mGetter)();
    const char* mName;
    int32_t mSize;
    uint32_t mFlags;
    std::vector<std::string> mMembers;
};

// Follows the links from the first member, so the names come out in the order in which the
// description lists them.
std::vector<std::string> FoundationMemberNames(MetaClassDescription* d)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

TEST(FoundationTypes, SizesFlagsAndMembersInOrder)
{
    const Row rows[] = {
        {&GetMetaClassDescription<Symbol>, "Symbol", 8, 0x2, {"mCrc64"}},
        {&GetMetaClassDescription<Flags>, "Flags", 4, 0x2, {"mFlags"}},
        {&GetMetaClassDescription<Vector2>, "Vector2", 8, 0x6, {"x", "y"}},
        {&GetMetaClassDescription<Vector3>, "Vector3", 12, 0x6, {"x", "y", "z"}},
        {&GetMetaClassDescription<Quaternion>, "Quaternion", 16, 0x6, {"x", "y", "z", "w"}},
        {&GetMetaClassDescription<Color>, "Color", 16, 0x6, {"r", "g", "b", "a"}},
        {&GetMetaClassDescription<TRange<float>>, "TRange<float>", 8, 0x6, {"min", "max"}},
        {&GetMetaClassDescription<Rect>, "Rect", 16, 0x2, {"left", "right", "top", "bottom"}},
        {&GetMetaClassDescription<BoundingBox>, "BoundingBox", 24, 0x2, {"mMin", "mMax"}},
        {&GetMetaClassDescription<Sphere>, "Sphere", 16, 0x0, {"mCenter", "mRadius"}},
        {&GetMetaClassDescription<Transform>, "Transform", 28, 0x0, {"mRot", "mTrans"}},
        {&GetMetaClassDescription<Polar>, "Polar", 12, 0x0, {"mR", "mTheta", "mPhi"}},
        {&GetMetaClassDescription<uint64_t>, "unsigned__int64", 8, 0x6, {}},
    };
    for (const Row& row : rows) {
        MetaClassDescription* d = row.mGetter();
        SCOPED_TRACE(row.mName);
        EXPECT_EQ(d->GetTypeName(), row.mName);
        EXPECT_EQ(d->mClassSize, row.mSize);
        // The getter hands out a description that is already initialized, so that bit is expected
        // on top of the flags in the row. The comparison is exact, so an extra flag fails too.
        EXPECT_EQ(d->mFlags, row.mFlags | MetaFlag_Initialized);
        EXPECT_EQ(FoundationMemberNames(d), row.mMembers);
        // Members lie one after the other without gaps.
        int32_t next = 0;
        // The expected offset is the sum of the sizes before it. In Transform, mRot starts at 0
        // and takes 16 bytes, so mTrans must start at 16, and its 12 bytes bring the end to 28.
        for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) {
            EXPECT_EQ(m->mOffset, next) << m->mpName;
            next += m->GetMemberClassDescription()->mClassSize;
        }
        // A type without members, such as uint64_t, leaves the sum at 0, which says nothing about
        // its size.
        if (d->mpFirstMember) {
            EXPECT_EQ(next, row.mSize);
        }
    }
}

TEST(FoundationTypes, NewAndConstructGiveTheDefaults)
{
    // Compares objects as plain runs of floats, so it suits only types made of floats alone, and
    // the expected list may not be longer than the object. The list's length also decides how much
    // memory Construct is given to fill.
    auto made = [](MetaClassDescription* d, std::vector<float> expected) {
        void* object = d->New();
        ASSERT_NE(object, nullptr);
        std::vector<float> got(expected.size());
        std::memcpy(got.data(), object, expected.size() * sizeof(float));
        EXPECT_EQ(got, expected) << d->GetTypeName().CStr();
        // Construct overwrites whatever was there.
        std::vector<float> memory(expected.size(), 42.0f);
        // The memory was filled with 42 beforehand, so a component that Construct skipped would
        // show up in the comparison.
        EXPECT_TRUE(d->Construct(memory.data()));
        EXPECT_EQ(memory, expected) << d->GetTypeName().CStr();
        d->Delete(object);
    };
    // The identity rotation: x, y and z are 0 and w is 1.
    made(GetMetaClassDescription<Quaternion>(), {0, 0, 0, 1});
    // Seven floats: the four of the identity rotation, then a translation of zero.
    made(GetMetaClassDescription<Transform>(), {0, 0, 0, 1, 0, 0, 0});
    made(GetMetaClassDescription<Color>(), {0, 0, 0, 1});
    // The default length is 1, not 0, with both angles 0.
    made(GetMetaClassDescription<Polar>(), {1, 0, 0});
    made(GetMetaClassDescription<Vector3>(), {0, 0, 0});
    made(GetMetaClassDescription<BoundingBox>(), {0, 0, 0, 0, 0, 0});

    Rect source(1, 2, 3, 4), copy;
    EXPECT_TRUE(GetMetaClassDescription<Rect>()->CopyConstruct(&copy, &source));
    EXPECT_EQ(copy, source);
    for (MetaClassDescription* d : {GetMetaClassDescription<Rect>(), GetMetaClassDescription<Flags>()}) {
        // Without memory Construct must report failure instead of writing, and Delete must accept
        // a null pointer.
        EXPECT_FALSE(d->Construct(nullptr));
        d->Delete(nullptr);
    }
}

// The operation's result is not checked here; an operation that writes nothing shows up as an
// empty text.
String ToText(void* object, MetaClassDescription* d)
{
    String out;
    Meta::PerformOperation(object, d, nullptr, eMetaOp_ToString, &out);
    return out;
}

TEST(FoundationTypes, TextFormsOfTheVectorLikeTypes)
{
    struct Case {
        const char* mText;
        Color mColor;
        Vector3 mVector;
    };
    // Missing components repeat the last number given, so "1,0.5" fills the rest with 0.5. Surplus
    // numbers are ignored, and an empty text gives zeros. The same text is read into four
    // components for Color and three for Vector3.
    const Case cases[] = {
        {"1,0.5", {1, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
        {"1.5", {1.5f, 1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}},
        {"0.25,-2,3,4,9", {0.25f, -2, 3, 4}, {0.25f, -2, 3}},
        {"", {0, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        String text(c.mText);
        // Starting from 9 makes a component that the conversion left alone visible, above all for
        // the empty text, where zeros are expected.
        Color color(9, 9, 9, 9);
        Vector3 vector(9, 9, 9);
        EXPECT_EQ(Meta::PerformOperation(&color, GetMetaClassDescription<Color>(), nullptr, eMetaOp_FromString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(Meta::PerformOperation(&vector, GetMetaClassDescription<Vector3>(), nullptr, eMetaOp_FromString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(color, c.mColor) << c.mText;
        EXPECT_EQ(vector, c.mVector) << c.mText;
    }
    Color red(1, 0, 0, 1);
    // Components are printed with six decimals and joined by commas without spaces.
    EXPECT_EQ(ToText(&red, GetMetaClassDescription<Color>()), "1.000000,0.000000,0.000000,1.000000");
    Vector3 v(1, 2, 3);
    EXPECT_EQ(ToText(&v, GetMetaClassDescription<Vector3>()), "1.000000,2.000000,3.000000");
    Quaternion q;
    EXPECT_EQ(ToText(&q, GetMetaClassDescription<Quaternion>()), "0.000000,0.000000,0.000000,1.000000");
    // A Symbol made from a text still converts to an empty string.
    Symbol s("hello");
    EXPECT_EQ(ToText(&s, GetMetaClassDescription<Symbol>()), "");
}

// The flag starts as false, so a true result must have been set by the operation itself. The
// second object travels in the operation's data, and both must be of the type that d describes.
bool Equal(void* a, void* b, MetaClassDescription* d)
{
    MetaEquivalence eq{false, b};
    EXPECT_EQ(Meta::PerformOperation(a, d, nullptr, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    return eq.mbEqual;
}

TEST(FoundationTypes, EquivalenceOfTheValueTypes)
{
    // Vector3 compares with a tolerance: a difference of about 0.00005 in z passes and one of
    // about 0.001 does not.
    Vector3 a(1, 2, 3), near(1, 2, 3.00005f), far(1, 2, 3.001f);
    EXPECT_TRUE(Equal(&a, &near, GetMetaClassDescription<Vector3>()));
    EXPECT_FALSE(Equal(&a, &far, GetMetaClassDescription<Vector3>()));
    // Quaternion is stricter than Vector3: a difference of 1e-7 in one component already makes the
    // two unequal.
    Quaternion q1(0, 0, 0, 1), q2(0, 0, 1e-7f, 1);
    EXPECT_FALSE(Equal(&q1, &q2, GetMetaClassDescription<Quaternion>()));
    // Zero and negative zero count as equal although their bits differ, while an alpha lower by
    // 0.01 does not pass.
    Color c1(0, 0.5f, 1, 1), c2(-0.0f, 0.5f, 1, 1), c3(0, 0.5f, 1, 0.99f);
    EXPECT_TRUE(Equal(&c1, &c2, GetMetaClassDescription<Color>()));
    EXPECT_FALSE(Equal(&c1, &c3, GetMetaClassDescription<Color>()));
    // Polar values compare all three members, not only the length.
    Polar p1(2, 0.5f, 0.25f), p2(2, 0.5f, 0.25f + 5e-7f), p3(2, 1.5f, 0.25f);
    EXPECT_TRUE(Equal(&p1, &p2, GetMetaClassDescription<Polar>()));
    EXPECT_FALSE(Equal(&p1, &p3, GetMetaClassDescription<Polar>()));
}

TEST(FoundationTypes, FlagsConvertOnlyFromInt)
{
    Flags flags(3);
    int five = 5;
    // The source goes in as a pointer together with its description, and the description tells the
    // operation which type it is converting from.
    MetaConvertFromInfo fromInt{&five, GetMetaClassDescription<int>()};
    EXPECT_EQ(Meta::PerformOperation(&flags, GetMetaClassDescription<Flags>(), nullptr, eMetaOp_ConvertFrom, &fromInt),
              eMetaOp_Succeed);
    EXPECT_EQ(flags.mFlags, 5);
    float f = 1.0f;
    MetaConvertFromInfo fromFloat{&f, GetMetaClassDescription<float>()};
    EXPECT_EQ(Meta::PerformOperation(&flags, GetMetaClassDescription<Flags>(), nullptr, eMetaOp_ConvertFrom, &fromFloat),
              eMetaOp_Fail);
    // A refused conversion leaves the 5 from the earlier one in place.
    EXPECT_EQ(flags.mFlags, 5);
}

TEST(FoundationTypes, InterpolationOfVectors)
{
    Vector3 v(0, 10, -2), target(4, 0, 2);
    // The object is both the starting value and the place for the result. A quarter of the way to
    // the target, x is 0 + 4 * 0.25 = 1, y is 10 - 10 * 0.25 = 7.5 and z is -2 + 4 * 0.25 = -1.
    MetaInterpolate in{0.25f, &target};
    EXPECT_EQ(Meta::PerformOperation(&v, GetMetaClassDescription<Vector3>(), nullptr, eMetaOp_Interpolate, &in),
              eMetaOp_Succeed);
    EXPECT_EQ(v, Vector3(1, 7.5f, -1));
}

// A record of the value types, stored member by member.
struct Placed {
    Transform mXf;
    Sphere mBounds;
    Rect mArea;
    Color mTint;
};

} // namespace

// Must be declared before the first use of the description of Placed, or the primary template
// would be taken instead.
template <>
struct MetaType<Placed> {
    static const char* TypeInfoName() { return "class FoundationTestPlaced"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static because the description links to these records and goes on using them after this
        // function has returned.
        static MetaMemberDescription m[4];
        Meta::InitMember(m[0], "mXf", offsetof(Placed, mXf), 0, &GetMetaClassDescription<Transform>);
        Meta::InitMember(m[1], "mBounds", offsetof(Placed, mBounds), 0, &GetMetaClassDescription<Sphere>);
        Meta::InitMember(m[2], "mArea", offsetof(Placed, mArea), 0, &GetMetaClassDescription<Rect>);
        Meta::InitMember(m[3], "mTint", offsetof(Placed, mTint), 0, &GetMetaClassDescription<Color>);
        for (MetaMemberDescription& member : m)
            d.AddMember(&member);
    }
};

namespace {

TEST(FoundationTypes, StreamFormsAreTheStoreLayouts)
{
    ScratchFolder folder;
    Vector3 v(1.5f, -2, 3);
    Quaternion q(0.5f, 0.5f, -0.5f, 0.5f);
    ASSERT_EQ(WriteObject("c:\\save\\v.bin", &v, GetMetaClassDescription<Vector3>()), eMetaOp_Succeed);
    ASSERT_EQ(WriteObject("c:\\save\\q.bin", &q, GetMetaClassDescription<Quaternion>()), eMetaOp_Succeed);
    // Store fills these buffers with the reference bytes that the files must match.
    uint8_t vb[Vector3::kStoredSize], qb[Quaternion::kStoredSize];
    v.Store(vb);
    q.Store(qb);
    bool exact = false;
    // Written under the full path and read by its bare name. The 12 bytes are the three floats
    // alone, with nothing before or after.
    EXPECT_EQ(ReadBody("v.bin", 12, &exact), Bytes(vb, vb + 12));
    EXPECT_TRUE(exact);
    EXPECT_EQ(ReadBody("q.bin", 16, &exact), Bytes(qb, qb + 16));
    EXPECT_TRUE(exact);

    // The values differ from the types' defaults, so a member that was not read back would be
    // noticed.
    Placed placed{Transform(q, v), Sphere(Vector3(4, 5, 6), 2), Rect(1, 2, 3, 4), Color(0.1f, 0.2f, 0.3f, 0.4f)};
    ASSERT_EQ(WriteObject("c:\\save\\p.bin", &placed, GetMetaClassDescription<Placed>()), eMetaOp_Succeed);
    Placed back{};
    ASSERT_EQ(ReadObject("p.bin", &back, GetMetaClassDescription<Placed>()), eMetaOp_Succeed);
    EXPECT_EQ(back.mXf.mRot, q);
    EXPECT_EQ(back.mXf.mTrans, v);
    EXPECT_EQ(back.mBounds.mCenter, Vector3(4, 5, 6));
    EXPECT_EQ(back.mBounds.mRadius, 2.0f);
    EXPECT_EQ(back.mArea, Rect(1, 2, 3, 4));
    EXPECT_EQ(back.mTint, Color(0.1f, 0.2f, 0.3f, 0.4f));
}

} // namespace
