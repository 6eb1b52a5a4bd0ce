/*
 * Pins down what animated values share: the kind held in the top byte of the flags, the answers a
 * value gives when nothing overrides them, the stored form, and the type descriptions that make,
 * copy, cast and delete values. Much of it turns on layout. A KeyframedValue has two bases, with
 * the untyped KeyframedValueInterface at offset 0 and the typed AnimatedValueInterface further in,
 * so a pointer to the typed part is not the address of the whole object. Code that works through
 * void pointers has to correct for that.
 */
#include "AnimatedValueTestUtil.h"

#include "animation/AnimatedValueInterface.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/KeyframedValue.h"
#include "foundation/Ptr.h"

#include <gtest/gtest.h>

namespace {

using streamtest::ScratchFolder;

TEST(AnimationValueKind, IsTheTopByteAsASignedNumber)
{
    struct Case {
        uint32_t flags;
        int kind;
        bool texture;
        bool vertex;
    };
    // The rows sit on both sides of each boundary. Texture kinds hold at 16 and 31 but not at 15
    // or 32; vertex kinds hold at 64 and 96 but not at 63 or 97. From 0x80 upwards the byte is
    // negative, so 0x80 gives -128 and belongs to neither range.
    const Case cases[] = {
        {0x00000000u, 0, false, false},
        {0x03000000u, 3, false, false},
        {0x03000001u, 3, false, false},  // a disabled skeleton value is still routed to the skeleton
        {0x04000020u, 4, false, false},
        {0x0F000000u, 15, false, false},
        {0x10000000u, 16, true, false},
        {0x1F000000u, 31, true, false},
        {0x20000000u, 32, false, false},
        {0x3F000000u, 63, false, false},
        {0x40000000u, 64, false, true},
        {0x41000000u, 65, false, true},
        {0x60000000u, 96, false, true},
        {0x61000000u, 97, false, false},
        {0x7F000000u, 127, false, false},
        {0x80000000u, -128, false, false},
        {0xFF000000u, -1, false, false},
        {0xFFFFFFFFu, -1, false, false},
    };
    for (const Case& c : cases) {
        KeyframedValue<float> value;
        // The bit pattern is kept by the conversion, so 0xFF000000 is stored as a negative number
        // and its kind comes out as -1, not 255.
        value.mFlags = int32_t(c.flags);
        const int kind = value.GetKind();
        EXPECT_EQ(kind, c.kind) << std::hex << c.flags;
        EXPECT_EQ(value.GetValueKind(), c.kind) << std::hex << c.flags;
        EXPECT_EQ(AnimationValueInterfaceBase::IsTextureKind(kind), c.texture) << std::hex << c.flags;
        EXPECT_EQ(AnimationValueInterfaceBase::IsVertexKind(kind), c.vertex) << std::hex << c.flags;
    }
}

TEST(AnimationValueKind, SettingTheKindKeepsTheLowBits)
{
    AnimatedValueInterface<float> value;
    // Two low bits, 0x1001 together, which must survive both changes of kind.
    value.mFlags = AnimationValueInterfaceBase::eValueDisabled | AnimationValueInterfaceBase::eValueStyle;
    value.SetKind(AnimationValueInterfaceBase::eKindAgentNode);
    EXPECT_EQ(uint32_t(value.mFlags), 0x04001001u);
    // A negative kind may fill only the top byte: 0x04001001 becomes 0xFF001001. If the sign
    // spread further down, the low bits would be lost.
    value.SetKind(-1);
    EXPECT_EQ(uint32_t(value.mFlags), 0xFF001001u);
}

TEST(AnimatedValueInterface, AloneAnswersTheBaseOperations)
{
    AnimatedValueInterface<float> value;
    EXPECT_TRUE(value.mName.IsEmpty());
    EXPECT_EQ(value.mFlags, 0);
    EXPECT_EQ(value.mCurrentContribution, 1.0f);
    EXPECT_EQ(value.mCurrentValue, 0.0f);
    // Without keys the first time is later than the last, an empty range. Taking the minimum of
    // first times and the maximum of last times over several values then lets those with keys
    // decide.
    EXPECT_EQ(value.GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(value.GetLastKeyTime(), 0.0f);
    // GetValue gives the value's own storage, while ComputeValue below gives null with a
    // contribution of 0: the plain interface has a place for a result but no way to compute one.
    // Callers must check before they read through the pointer.
    EXPECT_EQ(value.GetValue(), &value.mCurrentValue);
    const ComputedValue computed = value.ComputeValue(1.0f, 1.0f);
    EXPECT_EQ(computed.mpValue, nullptr);
    EXPECT_EQ(computed.mContribution, 0.0f);
    // The argument is not used here. The answer is the stored contribution, 1.0 at first and 0.5
    // once the member is changed.
    EXPECT_EQ(value.GetCurrentContribution(0.25f), 1.0f);
    value.mCurrentContribution = 0.5f;
    EXPECT_EQ(value.GetCurrentContribution(1.0f), 0.5f);
    EXPECT_FALSE(value.IsConstant());
    EXPECT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetConcreteObject(), &value);
    // Two different questions: this one asks for the type of the animated quantity, the next for
    // the type of the value object itself.
    EXPECT_EQ(value.GetValueClassDescription(), GetMetaClassDescription<float>());
    EXPECT_EQ(value.GetMetaClassDescription(), GetMetaClassDescription<AnimatedValueInterface<float>>());
}

TEST(AnimatedValueInterface, StartsAtEachTypesDefaultAndCopiesNameFlagsAndValue)
{
    // Starting values are not simply zeroed memory: a rotation starts at identity and a colour
    // with its fourth component at 1.
    EXPECT_EQ(AnimatedValueInterface<int32_t>().mCurrentValue, 0);
    EXPECT_FALSE(AnimatedValueInterface<bool>().mCurrentValue);
    EXPECT_EQ(AnimatedValueInterface<Vector3>().mCurrentValue, Vector3());
    EXPECT_EQ(AnimatedValueInterface<Quaternion>().mCurrentValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(AnimatedValueInterface<Color>().mCurrentValue, Color(0, 0, 0, 1));
    EXPECT_EQ(AnimatedValueInterface<String>().mCurrentValue, "");
    EXPECT_EQ(AnimatedValueInterface<ScriptEnum>().mCurrentValue.mCurValue, "");
    EXPECT_EQ(AnimatedValueInterface<PhonemeKey>().mCurrentValue, PhonemeKey::GetDefault());

    AnimatedValueInterface<String> value;
    value.mName = Symbol("Walk Speed");
    value.mFlags = 0x03000020;
    value.mCurrentContribution = 0.25f;
    // Long enough to need heap storage even where short strings are kept inside the object, so
    // sharing instead of copying would show.
    value.mCurrentValue = "a text longer than fifteen characters";
    const AnimatedValueInterface<String> copy(value);
    EXPECT_EQ(copy.mName, Symbol("Walk Speed"));
    EXPECT_EQ(copy.mFlags, 0x03000020);
    EXPECT_EQ(copy.mCurrentContribution, 0.25f);
    EXPECT_EQ(copy.mCurrentValue, "a text longer than fifteen characters");
}

TEST(AnimatedValueInterface, AddingAndRemovingEntriesChangesNothingOutsideAMixer)
{
    KeyframedValue<float> value;
    value.mName = Symbol("x");
    value.mFlags = 0x20;
    AnimatedValueInterface<float> other;
    // These calls exist on every value but have an effect only in a mixer. Elsewhere they must
    // accept null arguments and leave name, flags, samples and contribution as they were.
    value.AddValue(nullptr, Ptr<AnimationValueInterfaceBase>(&other), 1.0f, Ptr<AnimationValueInterfaceBase>(),
                   -3.4e38f, 3.4e38f);
    value.RemoveValue(nullptr);
    EXPECT_EQ(value.mName, Symbol("x"));
    EXPECT_EQ(value.mFlags, 0x20);
    EXPECT_EQ(value.GetNumSamples(), 0);
    EXPECT_EQ(value.mCurrentContribution, 1.0f);
}

// The version cache is shared by the whole process, so it is cleared before and after each test;
// what one test leaves there could otherwise change how the next one's stream is written or read.
class AnimatedValueInterfaceStream : public ::testing::Test {
protected:
    void SetUp() override { SerializedVersionInfo::ClearCache(); }
    void TearDown() override { SerializedVersionInfo::ClearCache(); }
    ScratchFolder mFolder;
};

TEST_F(AnimatedValueInterfaceStream, SerializeCarriesOnlyTheNameAndFlags)
{
    AnimatedValueInterface<float> value;
    // A name made from a bare hash has no text, which is why a text length of 0 follows the hash
    // in the expected bytes.
    value.mName = Symbol::FromCrc64(0x1122334455667788ull);
    value.mFlags = 0x03000021;
    // Both are set away from their defaults. Reading back 0 and 1 below then shows that neither
    // was stored.
    value.mCurrentValue = 7.0f;
    value.mCurrentContribution = 0.5f;
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\value.bin", value));

    streamtest::Bytes expected;
    // The section length counts itself: 4 for the length, 8 + 4 for the hash and the empty text, 4
    // for the flags, 20 in all.
    streamtest::PutU32(expected, 4 + 12 + 4);  // the base's section: name with its debug text, flags
    streamtest::PutU64(expected, 0x1122334455667788ull);
    streamtest::PutU32(expected, 0);
    streamtest::PutU32(expected, 0x03000021);
    bool exact = false;
    EXPECT_EQ(metatest::ReadBody("value.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    AnimatedValueInterface<float> back;
    uint32_t flags = 0;
    ASSERT_TRUE(animtest::ReadValue(streamtest::ReadHostFile(mFolder.Host("value.bin")), back, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(back.mName, value.mName);
    EXPECT_EQ(back.mFlags, 0x03000021);
    EXPECT_EQ(back.mCurrentValue, 0.0f);
    EXPECT_EQ(back.mCurrentContribution, 1.0f);
}

TEST_F(AnimatedValueInterfaceStream, SerializeWithoutAStreamFails)
{
    AnimatedValueInterface<float> value;
    // A fresh allocator carries no stream, and Serialize must report that as failure without
    // touching the value's data.
    LinearAllocator context;
    EXPECT_FALSE(value.Serialize(context, 0));
}

TEST(AnimatedValueDescriptions, FollowTheFamilyPattern)
{
    MetaClassDescription* base = GetMetaClassDescription<AnimationValueInterfaceBase>();
    ASSERT_NE(base->mpVTable, nullptr);
    // The base is abstract. Its description has a function table but no way to make an object, and
    // New passes that on as null.
    EXPECT_EQ(base->mpVTable->New, nullptr);
    EXPECT_EQ(base->New(), nullptr);
    EXPECT_EQ(base->mFlags, uint32_t(MetaFlag_Initialized));
    EXPECT_EQ(base->mMetaOperationsList, nullptr);
    const MetaMemberDescription* name = base->mpFirstMember;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->mpName, "mName");
    AnimatedValueInterface<float> sample;
    // Offsets are measured on a real object, because offsetof is not guaranteed for types with
    // virtual functions.
    const auto offsetOf = [&](const void* field) {
        return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&sample));
    };
    EXPECT_EQ(name->mOffset, offsetOf(&sample.mName));
    const MetaMemberDescription* flags = name->mpNextMember;
    ASSERT_NE(flags, nullptr);
    EXPECT_STREQ(flags->mpName, "mFlags");
    EXPECT_EQ(flags->mOffset, offsetOf(&sample.mFlags));
    EXPECT_EQ(flags->mpNextMember, nullptr);

    MetaClassDescription* typed = GetMetaClassDescription<AnimatedValueInterface<Quaternion>>();
    EXPECT_EQ(typed->mClassSize, int32_t(sizeof(AnimatedValueInterface<Quaternion>)));
    const MetaMemberDescription* record = typed->mpFirstMember;
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->mpName, "Baseclass_AnimationValueInterfaceBase");
    // The resolved bit is masked out because it depends on whether something has already asked for
    // this member's type.
    EXPECT_EQ(record->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
    EXPECT_EQ(record->mOffset, 0);
    // Asking for the member's type needs a non-const member, hence the cast.
    EXPECT_EQ(const_cast<MetaMemberDescription*>(record)->GetMemberClassDescription(), base);
    EXPECT_EQ(record->mpNextMember, nullptr);
    EXPECT_EQ(typed->GetOperationSpecialization(eMetaOp_Serialize), nullptr);

    MetaClassDescription* keyframed = GetMetaClassDescription<KeyframedValue<Color>>();
    const MetaMemberDescription* first = keyframed->mpFirstMember;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->mpName, "Baseclass_AnimatedValueInterface<T>");
    KeyframedValue<Color> probe;
    // The cast makes the compiler add the base's offset. The description must record that same
    // distance, or walking to the typed part through it would land on the wrong bytes.
    EXPECT_EQ(first->mOffset, reinterpret_cast<char*>(static_cast<AnimatedValueInterface<Color>*>(&probe)) -
                                  reinterpret_cast<char*>(&probe));
    const MetaMemberDescription* second = first->mpNextMember;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->mpName, "Baseclass_KeyframedValueInterface");
    EXPECT_EQ(second->mOffset, 0);
    EXPECT_NE(GetMetaClassDescription<KeyframedValueInterface>()->mFlags & MetaFlag_NotSerialized, 0u);
}

TEST(AnimatedValueDescriptions, MakeCopyAndDestroyValuesInPlace)
{
    MetaClassDescription* d = GetMetaClassDescription<KeyframedValue<String>>();
    auto* made = static_cast<KeyframedValue<String>*>(d->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetNumSamples(), 0);
    made->mName = Symbol("label");
    made->mSamples.AddElement(0, nullptr, nullptr, nullptr);
    made->mSamples[0].mValue = "a text longer than fifteen characters";

    // Raw storage with the right alignment. CopyConstruct and Construct build an object in it, and
    // the test must call Destroy for each one.
    alignas(KeyframedValue<String>) unsigned char place[sizeof(KeyframedValue<String>)];
    ASSERT_TRUE(d->CopyConstruct(place, made));
    auto* copy = reinterpret_cast<KeyframedValue<String>*>(place);
    // The original goes before the copy is read, so a copy that still shared samples or text would
    // fail here.
    d->Delete(made);
    EXPECT_EQ(copy->mName, Symbol("label"));
    ASSERT_EQ(copy->GetNumSamples(), 1);
    EXPECT_EQ(copy->mSamples[0].mValue, "a text longer than fifteen characters");
    // Destroy ends the object without freeing its memory, which is why the same storage can take a
    // new object next.
    d->Destroy(copy);

    ASSERT_TRUE(d->Construct(place));
    EXPECT_EQ(reinterpret_cast<KeyframedValue<String>*>(place)->GetNumSamples(), 0);
    d->Destroy(place);
}

TEST(AnimatedValueDescriptions, CastFromTheTypedPartGivesTheWholeKeyframedValue)
{
    KeyframedValue<float> value;
    // Once it is a void pointer the address says nothing about its type, so object and description
    // travel as a pair and CastToConcreteObject updates both.
    void* object = static_cast<AnimatedValueInterface<float>*>(&value);
    // If the typed part sat at offset 0, the cast would have nothing to correct and the test would
    // prove nothing.
    ASSERT_NE(object, static_cast<void*>(&value));
    MetaClassDescription* description = GetMetaClassDescription<AnimatedValueInterface<float>>();
    description->CastToConcreteObject(&object, &description);
    EXPECT_EQ(object, static_cast<void*>(&value));
    EXPECT_EQ(description, GetMetaClassDescription<KeyframedValue<float>>());

    // The same through the root's description, and through the untyped view.
    object = static_cast<AnimationValueInterfaceBase*>(&value);
    description = GetMetaClassDescription<AnimationValueInterfaceBase>();
    description->CastToConcreteObject(&object, &description);
    EXPECT_EQ(object, static_cast<void*>(&value));
    EXPECT_EQ(description, GetMetaClassDescription<KeyframedValue<float>>());

    // The untyped view lies at offset 0, so this address already is that of the whole value and
    // can be paired with the full type's description.
    object = static_cast<KeyframedValueInterface*>(&value);
    description = GetMetaClassDescription<KeyframedValue<float>>();
    description->CastToConcreteObject(&object, &description);
    EXPECT_EQ(object, static_cast<void*>(&value));
}

TEST(AnimatedValueDescriptions, DeleteThroughTheTypedPartFreesTheWholeValue)
{
    auto* value = new KeyframedValue<String>();
    ASSERT_NE(value, nullptr);
    value->mSamples.AddElement(0, nullptr, nullptr, nullptr);
    value->mSamples[0].mValue = "a text longer than fifteen characters";
    // Under the address sanitizer a wrong address or a leaked sample fails here.
    GetMetaClassDescription<AnimatedValueInterface<String>>()->Delete(
        static_cast<AnimatedValueInterface<String>*>(value));
    auto* viaInterface = new KeyframedValue<Quaternion>();
    GetMetaClassDescription<KeyframedValueInterface>()->Delete(static_cast<KeyframedValueInterface*>(viaInterface));
}

} // namespace
