/*
 * Checks the animation values that hold one constant, first as objects and then as bytes in a meta
 * stream. The object tests ask for the value, its type description and its key range directly. The
 * stream tests either build a body by hand and read it, or write a value to a scratch folder,
 * compare the bytes and read them back into a fresh object. The packed vector and rotation types
 * get the closest look, since each reads a 32-bit code and the vector can also carry three full
 * floats.
 */
#include "AnimatedValueTestUtil.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/SingleValue.h"
#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using animtest::BodyFile;
using animtest::PutFloat;
using streamtest::Bytes;
using streamtest::PutU32;
using streamtest::ScratchFolder;

TEST(SingleValue, AnswersItsConstantAtEveryTime)
{
    SingleValue<float> value;
    value.mValue = 3.5f;
    for (const float t : {-100.0f, 0.0f, 1e9f}) {
        for (const float contribution : {0.0f, 0.3f, 1.0f}) {
            // The contribution passed in is ignored, so even 0 comes back as 1. The result points
            // into the value object itself and is good only as long as that object lives.
            const ComputedValue r = value.ComputeValue(t, contribution);
            EXPECT_EQ(r.mpValue, &value.mValue);
            EXPECT_EQ(r.mContribution, 1.0f);
        }
    }
    EXPECT_EQ(value.GetValue(), &value.mValue);
    EXPECT_EQ(value.GetCurrentContribution(0.25f), 1.0f);
    EXPECT_TRUE(value.IsConstant());
    EXPECT_FALSE(value.IsEmpty());
    // The first key lies after the last, an inverted range: a minimum over first times and a
    // maximum over last times keep the range of other values with keys between 0 and 10000.
    EXPECT_EQ(value.GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(value.GetLastKeyTime(), 0.0f);
    EXPECT_EQ(value.GetValueClassDescription(), GetMetaClassDescription<float>());
    EXPECT_EQ(value.GetMetaClassDescription(), GetMetaClassDescription<SingleValue<float>>());
}

TEST(SingleValue, StartsAtEachTypesDefaultAndCopiesWhole)
{
    EXPECT_EQ(SingleValue<float>().mValue, 0.0f);
    EXPECT_EQ(SingleValue<Quaternion>().mValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(SingleValue<Color>().mValue, Color(0, 0, 0, 1));
    EXPECT_TRUE(SingleValue<PhonemeKey>().mValue == PhonemeKey::GetDefault());
    SingleValue<String> value;
    value.mName = Symbol("absoluteNode");
    value.SetKind(AnimationValueInterfaceBase::eKindAgentNode);
    // Too long for the in-place buffer of common string classes, so emptying the source below
    // would expose a copy that shared its storage.
    value.mValue = "a constant text of more than fifteen";
    const SingleValue<String> copy(value);
    value.mValue = "";
    EXPECT_EQ(copy.mName, Symbol("absoluteNode"));
    EXPECT_EQ(copy.GetKind(), 4);
    EXPECT_EQ(copy.mValue, "a constant text of more than fifteen");
}

TEST(SingleValue, ThePackedConstantsAnswerAsTheirValueTypes)
{
    SingleVector3Value position;
    SingleQuaternionValue rotation;
    EXPECT_EQ(position.GetValueClassDescription(), GetMetaClassDescription<Vector3>());
    EXPECT_EQ(rotation.GetValueClassDescription(), GetMetaClassDescription<Quaternion>());
    EXPECT_EQ(position.GetMetaClassDescription(), GetMetaClassDescription<SingleVector3Value>());
    EXPECT_EQ(rotation.GetMetaClassDescription(), GetMetaClassDescription<SingleQuaternionValue>());
    EXPECT_TRUE(rotation.IsConstant());
    EXPECT_EQ(rotation.ComputeValue(2.0f, 0.0f).mpValue, &rotation.mValue);
    // The base class is the one member described, so mValue would be missed by member-wise
    // serialising.
    const MetaMemberDescription* base = GetMetaClassDescription<SingleVector3Value>()->mpFirstMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(base->mpNextMember, nullptr);
    EXPECT_NE(GetMetaClassDescription<SingleQuaternionValue>()->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
}

TEST(SingleVector3Value, DecodesItsCodes)
{
    // The middle code of a 10-bit field in the narrowest range: -1 + 512 * 2 / 1023 = 0.000977517.
    const uint32_t k512 = 512u | 512u << 10 | 512u << 20;
    struct Case {
        uint32_t code;
        Vector3 expected;
        float tolerance;
    };
    // x, y and z take ten bits each from the bottom up, and the top two bits choose the range r:
    // 1, 1.5, 2 and again 2. A component is -r + code * 2r / 1023. The last case is one below the
    // escape code: x is 1022, giving 2 - 4 / 1023, while y and z reach 2.
    const Case cases[] = {
        {0u, Vector3(-1, -1, -1), 0.0f},
        {1023u | 1023u << 10 | 1023u << 20 | 2u << 30, Vector3(2, 2, 2), 0.0f},
        {1023u | 1023u << 10 | 1023u << 20 | 1u << 30, Vector3(1.5f, 1.5f, 1.5f), 0.0f},
        {k512, Vector3(0.000977517f, 0.000977517f, 0.000977517f), 1e-7f},
        {1023u | 0u << 10 | 1023u << 20, Vector3(1, -1, 1), 0.0f},
        // Range bits 3 take the widest range.
        {1023u | 3u << 30, Vector3(2, -2, -2), 0.0f},
        {0xFFFFFFFEu, Vector3(2.0f - 4.0f / 1023.0f, 2, 2), 1e-6f},
    };
    for (const Case& c : cases) {
        Bytes body;
        PutU32(body, c.code);
        SingleVector3Value value;
        uint32_t flags = 0;
        ASSERT_TRUE(animtest::ReadValue(BodyFile(body), value, &flags)) << std::hex << c.code;
        EXPECT_EQ(flags, 0u);
        EXPECT_NEAR(value.mValue.x, c.expected.x, c.tolerance) << std::hex << c.code;
        EXPECT_NEAR(value.mValue.y, c.expected.y, c.tolerance) << std::hex << c.code;
        EXPECT_NEAR(value.mValue.z, c.expected.z, c.tolerance) << std::hex << c.code;
    }
}

TEST(SingleVector3Value, TheEscapeCodeIsFollowedByTheFullVector)
{
    Bytes body;
    // All bits set would otherwise decode as (2, 2, 2); here it announces three floats, which may
    // lie far outside the packed ranges.
    PutU32(body, 0xFFFFFFFFu);
    PutFloat(body, 12.5f);
    PutFloat(body, -3.0f);
    PutFloat(body, 1e6f);
    SingleVector3Value value;
    ASSERT_TRUE(animtest::ReadValue(BodyFile(body), value));
    EXPECT_EQ(value.mValue, Vector3(12.5f, -3.0f, 1e6f));
}

TEST(SingleQuaternionValue, CodesWithoutAnAmountAreTheIdentity)
{
    // Bits 3 to 13 are clear in all four codes, while the bits below and above them vary.
    for (const uint32_t code : {0u, 7u, 0xFFFFC000u, 0x12340005u}) {
        Bytes body;
        PutU32(body, code);
        SingleQuaternionValue value;
        // Starts away from the identity, so a read that left the value untouched would fail.
        value.mValue = Quaternion(1, 0, 0, 0);
        ASSERT_TRUE(animtest::ReadValue(BodyFile(body), value)) << std::hex << code;
        EXPECT_EQ(value.mValue, Quaternion(0, 0, 0, 1)) << std::hex << code;
    }
}

TEST(SinglePackedValues, AShortStreamFailsAndStaysFailed)
{
    ConsoleCapture quiet;
    struct Case {
        const char* what;
        Bytes body;
    };
    Bytes escapeOnly;
    PutU32(escapeOnly, 0xFFFFFFFFu);
    PutFloat(escapeOnly, 1.0f);
    const Case cases[] = {{"nothing", {}}, {"half a code", {0x01, 0x02}}, {"the escape and one float", escapeOnly}};
    for (const Case& c : cases) {
        uint32_t flags = 0;
        SingleVector3Value position;
        EXPECT_FALSE(animtest::ReadValue(BodyFile(c.body), position, &flags)) << c.what;
        EXPECT_NE(flags & MetaStream::kErrorUnusable, 0u) << c.what;
        SingleQuaternionValue rotation;
        flags = 0;
        // A rotation needs only four bytes, so the third body would be long enough for one.
        // Cutting to three keeps each case short: 0, 2 and 3 bytes.
        const Bytes shortCode(c.body.begin(), c.body.begin() + std::min<std::ptrdiff_t>(c.body.size(), 3));
        EXPECT_FALSE(animtest::ReadValue(BodyFile(shortCode), rotation, &flags)) << c.what;
        EXPECT_NE(flags & MetaStream::kErrorUnusable, 0u) << c.what;
        EXPECT_EQ(rotation.mValue, Quaternion(0, 0, 0, 1)) << c.what;
    }
}

class SingleValueStream : public ::testing::Test {
protected:
    // The version cache is static and outlives a test, so it is emptied on both sides.
    void SetUp() override { SerializedVersionInfo::ClearCache(); }
    void TearDown() override { SerializedVersionInfo::ClearCache(); }
    ScratchFolder mFolder;

    Bytes WrittenBody(const char* name, int size, bool* exact)
    {
        return metatest::ReadBody(name, size, exact);
    }
};

TEST_F(SingleValueStream, AFloatConstantIsExactlyFourBytes)
{
    SingleValue<float> value;
    // Name and flags are set so that their absence from the four bytes, and from the value read
    // back, shows.
    value.mName = Symbol("ignored");
    value.mFlags = 0x20;
    value.mValue = 0.75f;
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\single.bin", value));
    Bytes expected;
    PutFloat(expected, 0.75f);
    bool exact = false;
    EXPECT_EQ(WrittenBody("single.bin", 4, &exact), expected);
    EXPECT_TRUE(exact);

    SingleValue<float> back;
    ASSERT_TRUE(animtest::ReadValue(streamtest::ReadHostFile(mFolder.Host("single.bin")), back));
    EXPECT_EQ(back.mValue, 0.75f);
    EXPECT_TRUE(back.mName.IsEmpty());
    EXPECT_EQ(back.mFlags, 0);
}

TEST_F(SingleValueStream, AVectorConstantIsWrittenInTheEscapeForm)
{
    SingleVector3Value value;
    // 0.1 would fit a packed range but -250 would not. The full form costs 4 + 3 * 4 = 16 bytes
    // and brings the vector back exactly.
    value.mValue = Vector3(0.1f, -250.0f, 3.0f);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\vector.bin", value));
    Bytes expected;
    PutU32(expected, 0xFFFFFFFFu);
    PutFloat(expected, 0.1f);
    PutFloat(expected, -250.0f);
    PutFloat(expected, 3.0f);
    bool exact = false;
    EXPECT_EQ(WrittenBody("vector.bin", 16, &exact), expected);
    EXPECT_TRUE(exact);

    SingleVector3Value back;
    ASSERT_TRUE(animtest::ReadValue(streamtest::ReadHostFile(mFolder.Host("vector.bin")), back));
    EXPECT_EQ(back.mValue, value.mValue);
}

TEST_F(SingleValueStream, ARotationConstantPacksACopy)
{
    SingleQuaternionValue value;
    // Not of unit length: packing normalises, the value keeps what its owner set.
    value.mValue = Quaternion(0.0f, 2.0f, 0.0f, 2.0f);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\rotation.bin", value));
    EXPECT_EQ(value.mValue, Quaternion(0.0f, 2.0f, 0.0f, 2.0f));
    bool exact = false;
    const Bytes body = WrittenBody("rotation.bin", 4, &exact);
    EXPECT_TRUE(exact);
    ASSERT_EQ(body.size(), 4u);
    // A separate copy is compressed, so the expected code owes nothing to the value that was
    // written.
    Quaternion expected(0.0f, 2.0f, 0.0f, 2.0f);
    EXPECT_EQ(streamtest::GetU32(body, 0), expected.Compress());

    SingleQuaternionValue back;
    ASSERT_TRUE(animtest::ReadValue(streamtest::ReadHostFile(mFolder.Host("rotation.bin")), back));
    // Normalising (0, 2, 0, 2) gives 0.7071 for y and w; the tolerance covers what the packing
    // loses.
    EXPECT_NEAR(back.mValue.y, std::sqrt(0.5f), 2e-3f);
    EXPECT_NEAR(back.mValue.w, std::sqrt(0.5f), 2e-3f);
}

TEST_F(SingleValueStream, AFailedValueReadIsReported)
{
    ConsoleCapture quiet;
    // A String constant whose stored length runs past the end of the data.
    Bytes body;
    PutU32(body, 40);
    body.push_back('a');
    SingleValue<String> text;
    uint32_t flags = 0;
    EXPECT_FALSE(animtest::ReadValue(BodyFile(body), text, &flags));
    EXPECT_NE(flags & MetaStream::kErrorUnusable, 0u);

    // A member-wise value type whose version record the stream lacks.
    Bytes colour;
    PutFloat(colour, 1.0f);
    SingleValue<Color> tint;
    EXPECT_FALSE(animtest::ReadValue(BodyFile(colour), tint, &flags));
}

} // namespace
