/*
 * Checks the operations of the built-in types, String and Symbol: which ones each type has, and
 * what they do. The small templates at the top pass a value with its description to
 * Meta::PerformOperation and wrap the text, equality and blending operations so that a test can
 * state input and result on one line. Storage tests write values to a file, compare the raw bytes,
 * then read them back in the same order, because nothing in the bytes tells one value from the
 * next. Animation mixers are covered through a maker function that the test installs.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Crc.h"
#include "joints/ScopedJoints.h"
#include "meta/MetaJoints.h"
#include "meta/MetaSymbolTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace metatest;
using streamtest::ScratchFolder;

namespace {

// Takes the value by reference, since many operations change it in place. What userData must point
// to depends on the operation: a stream, a String, or one of the operation's own records.
template <class T>
int Op(T& value, int32_t id, void* userData)
{
    return Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, id, userData);
}

// Takes its argument by value so that tests can pass literals, which Op could not bind to.
template <class T>
String ToText(T value)
{
    String text;
    EXPECT_EQ(Op(value, eMetaOp_ToString, &text), eMetaOp_Succeed);
    return text;
}

// Starts from a zero value and expects success even for text that holds no number, so 0 for "x1"
// is a regular result and not an error.
template <class T>
T FromText(const char* text)
{
    T value{};
    String s(text);
    EXPECT_EQ(Op(value, eMetaOp_FromString, &s), eMetaOp_Succeed);
    return value;
}

// The flag goes in as false, so equality has to be reported by the operation.
template <class T>
bool Equal(T a, T b)
{
    MetaEquivalence eq{false, &b};
    EXPECT_EQ(Op(a, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    return eq.mbEqual;
}

// The local copy is the starting value and also receives the result; the caller's value is
// untouched.
template <class T>
T Blend(T value, T target, float t)
{
    MetaInterpolate in{t, &target};
    EXPECT_EQ(Op(value, eMetaOp_Interpolate, &in), eMetaOp_Succeed);
    return value;
}

TEST(IntrinsicOperations, EachTypeHasExactlyTheOperationsOfItsRow)
{
    Meta::InitializeIntrinsicTypes();
    const struct {
        MetaClassDescription* type;
        // Operation numbers in no special order; both lists are sorted before they are compared.
        std::vector<int32_t> ids;
    } rows[] = {
        {GetMetaClassDescription<bool>(), {20, 23, 10, 15, 7, 9, 12}},
        {GetMetaClassDescription<char>(), {20, 15, 9}},
        {GetMetaClassDescription<unsigned char>(), {20, 23, 15, 9}},
        {GetMetaClassDescription<short>(), {20, 15, 9}},
        {GetMetaClassDescription<unsigned short>(), {20, 23, 15, 9}},
        {GetMetaClassDescription<int>(), {20, 23, 10, 14, 15, 7, 9, 12, 6}},
        {GetMetaClassDescription<unsigned int>(), {20, 23, 10}},
        {GetMetaClassDescription<Long32>(), {20, 23, 15, 9}},
        {GetMetaClassDescription<ULong32>(), {20, 23, 10, 15, 9, 12, 6}},
        {GetMetaClassDescription<float>(), {20, 23, 10, 14, 15, 7, 9, 12}},
        {GetMetaClassDescription<double>(), {20, 15, 9}},
        {GetMetaClassDescription<uint64_t>(), {20, 15}},
        {GetMetaClassDescription<String>(), {20, 23, 10, 15, 7, 9, 12, 6}},
    };
    // Comparing complete sorted lists catches a missing operation, an extra one and one that was
    // added twice.
    for (const auto& row : rows) {
        std::vector<int32_t> listed, expected = row.ids;
        for (const MetaOperationDescription* n = row.type->mMetaOperationsList; n; n = n->mpNext)
            listed.push_back(n->mId);
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << row.type->mpTypeInfoName;
        // The initialized bit is masked out. String has 0x4, and the other types in the table have
        // 0x6.
        EXPECT_EQ(row.type->mFlags & ~uint32_t(MetaFlag_Initialized), row.type == GetMetaClassDescription<String>() ? 0x4u : 0x6u);
    }
    // Long32 has to stay at 4 bytes whatever size long has on the platform.
    EXPECT_EQ(GetMetaClassDescription<Long32>()->mClassSize, 4);
    EXPECT_EQ(GetMetaClassDescription<uint64_t>()->mClassSize, 8);
    // A second run changes nothing.
    MetaOperationDescription* head = GetMetaClassDescription<int>()->mMetaOperationsList;
    Meta::InitializeIntrinsicTypes();
    // The same node at the head shows that the second run put no operation in front of the
    // existing ones.
    EXPECT_EQ(GetMetaClassDescription<int>()->mMetaOperationsList, head);
}

TEST(IntrinsicOperations, ValuesAreStoredAsLittleEndianBytesAndBoolAsACharacter)
{
    ScratchFolder folder;
    bool truth;
    uint8_t two = 2;
    std::memcpy(&truth, &two, 1);
    bool no = false;
    short s = -2;
    int i = 0x01020304;
    ULong32 ul = 0xA0B0C0D0u;
    float f = 1.0f;
    double d = -2.0;
    uint64_t u64 = 0x1122334455667788ull;
    String text("hey");
    String empty;
    {
        // The inner block closes the file and ends the stream before the bytes are examined.
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\values.bin"), MetaStream::eMode_Write));
        EXPECT_EQ(Op(truth, eMetaOp_Serialize, &out), eMetaOp_Succeed);
        Op(no, eMetaOp_Serialize, &out);
        Op(s, eMetaOp_Serialize, &out);
        Op(i, eMetaOp_Serialize, &out);
        Op(ul, eMetaOp_Serialize, &out);
        Op(f, eMetaOp_Serialize, &out);
        Op(d, eMetaOp_Serialize, &out);
        Op(u64, eMetaOp_Serialize, &out);
        Op(text, eMetaOp_Serialize, &out);
        Op(empty, eMetaOp_Serialize, &out);
        // Plain values add nothing to the version table.
        EXPECT_EQ(out.GetVersionInfoCount(), 0);
        ASSERT_TRUE(out.Close());
    }
    // The byte that held 2 now holds 1.
    uint8_t byte;
    std::memcpy(&byte, &truth, 1);
    EXPECT_EQ(byte, 1);
    // The two bools are the characters '1' and '0'. Then come -2 as FE FF, the int and the ULong32
    // with their low bytes first, 1.0f, -2.0 and the 64-bit value. A String is its length in four
    // bytes and then its characters without a terminator, so the empty one is just four zero
    // bytes.
    const Bytes expected = {'1', '0', 0xFE, 0xFF, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 0, 0, 0x80, 0x3F,
                            0, 0, 0, 0, 0, 0, 0, 0xC0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                            3, 0, 0, 0, 'h', 'e', 'y', 0, 0, 0, 0};
    bool exact = false;
    EXPECT_EQ(ReadBody("values.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    MetaStream in;
    ASSERT_TRUE(in.Open(String("values.bin"), MetaStream::eMode_Read));
    // Each variable starts with something other than the expected result, so a read that succeeds
    // without storing anything would be caught.
    bool b1 = false, b2 = true;
    short s2 = 0;
    int i2 = 0;
    ULong32 ul2;
    float f2 = 0;
    double d2 = 0;
    uint64_t u2 = 0;
    String t2, e2("old text");
    // The calls inside a braced list are evaluated from left to right, which keeps the reads in
    // the order of the writes. As ordinary function arguments their order would not be fixed.
    for (auto r : {Op(b1, eMetaOp_Serialize, &in), Op(b2, eMetaOp_Serialize, &in), Op(s2, eMetaOp_Serialize, &in),
                   Op(i2, eMetaOp_Serialize, &in), Op(ul2, eMetaOp_Serialize, &in), Op(f2, eMetaOp_Serialize, &in),
                   Op(d2, eMetaOp_Serialize, &in), Op(u2, eMetaOp_Serialize, &in), Op(t2, eMetaOp_Serialize, &in),
                   Op(e2, eMetaOp_Serialize, &in)})
        EXPECT_EQ(r, eMetaOp_Succeed);
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    EXPECT_EQ(s2, -2);
    EXPECT_EQ(i2, 0x01020304);
    EXPECT_EQ(uint32_t(ul2), 0xA0B0C0D0u);
    EXPECT_EQ(f2, 1.0f);
    EXPECT_EQ(d2, -2.0);
    EXPECT_EQ(u2, u64);
    EXPECT_EQ(t2, "hey");
    // A stored empty string reads as empty, whatever the String held.
    EXPECT_EQ(e2, "");
    // Past the end a value keeps what it had and the read fails.
    bool after = true;
    ConsoleCapture console;
    // The ten reads above have used up the whole file, so not even one byte is left for this bool.
    EXPECT_EQ(Op(after, eMetaOp_Serialize, &in), eMetaOp_Fail);
    EXPECT_TRUE(after);
}

TEST(IntrinsicOperations, TextConversionsFollowTheCFormatsAndWordLists)
{
    // Only these six spellings give true. Blanks are not skipped and case is not ignored in
    // general: " true" and "tRUE" are both false.
    const struct {
        const char* text;
        bool value;
    } words[] = {{"true", true}, {"1", true}, {"True", true}, {"TRUE", true}, {"t", true}, {"T", true},
                 {"yes", false}, {"on", false}, {" true", false}, {"tRUE", false}, {"", false}};
    for (const auto& w : words)
        EXPECT_EQ(FromText<bool>(w.text), w.value) << w.text;

    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, unlike the word list for bool.
    EXPECT_EQ(FromText<int>(" 12abc"), 12);
    EXPECT_EQ(FromText<int>("-7"), -7);
    EXPECT_EQ(FromText<int>("x1"), 0);
    // Text beyond the range stops at the largest int instead of wrapping.
    EXPECT_EQ(FromText<int>("99999999999"), std::numeric_limits<int32_t>::max());
    // A negative number wraps around, so -1 becomes the largest unsigned value.
    EXPECT_EQ(FromText<unsigned int>("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(FromText<ULong32>("4000000000")), 4000000000u);
    EXPECT_EQ(uint32_t(FromText<ULong32>("-1")), 0xFFFFFFFFu);
    // Too large for 32 bits, so it stops at the top of the range. The result equals that of "-1",
    // but for a different reason.
    EXPECT_EQ(uint32_t(FromText<ULong32>("99999999999")), 0xFFFFFFFFu);
    EXPECT_EQ(FromText<float>("1.25e1"), 12.5f);
    EXPECT_EQ(FromText<String>("copied"), "copied");

    EXPECT_EQ(ToText(1.5f), "1.500000");
    // Unsigned 32-bit values are printed as signed ones: 4000000000 - 4294967296 = -294967296.
    // Text made from values above 2147483647 therefore shows a minus sign.
    EXPECT_EQ(ToText(ULong32(4000000000u)), "-294967296");
    EXPECT_EQ(ToText(Long32(-5)), "-5");
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(false), "False");
    // The narrower unsigned types fit into an int, so they print as they are.
    EXPECT_EQ(ToText<unsigned char>(200), "200");
    EXPECT_EQ(ToText<unsigned short>(65535), "65535");
    EXPECT_EQ(ToText<unsigned int>(4000000000u), "-294967296");
    EXPECT_EQ(ToText(String("same")), "same");
}

TEST(IntrinsicOperations, EqualityComparesBitPatternsAndInterpolationFollowsEachTypesRule)
{
    // The bits decide here: zero and negative zero differ, and a NaN equals itself, the opposite
    // of what == gives in both cases.
    EXPECT_FALSE(Equal(0.0f, -0.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Equal(nan, nan));
    EXPECT_TRUE(Equal(3.0, 3.0));
    EXPECT_FALSE(Equal<short>(1, 2));
    EXPECT_TRUE(Equal(String("abc"), String("abc")));
    EXPECT_FALSE(Equal(String("abc"), String("abd")));

    // The halfway point 1.5 is cut to 1, and below it -1.5 becomes -1, so the fraction is dropped
    // towards zero.
    EXPECT_EQ(Blend(0, 3, 0.5f), 1);
    EXPECT_EQ(Blend(0, -3, 0.5f), -1);
    EXPECT_EQ(Blend(2.0f, 4.0f, 0.25f), 2.5f);
    // A bool has nothing in between: it takes the target's value from 0.5 on and keeps its own
    // before that. String follows the same rule.
    EXPECT_TRUE(Blend(false, true, 0.5f));
    EXPECT_FALSE(Blend(false, true, 0.49f));
    EXPECT_EQ(Blend(String("a"), String("b"), 0.49f), "a");
    EXPECT_EQ(Blend(String("a"), String("b"), 0.5f), "b");
    EXPECT_EQ(uint32_t(Blend(ULong32(10), ULong32(20), 0.5f)), 15u);
    // Moving down moves down.
    EXPECT_EQ(uint32_t(Blend(ULong32(10), ULong32(5), 0.5f)), 7u);
}

TEST(IntrinsicOperations, ConversionsAcceptOnlyTheirSources)
{
    int i = -1;
    ULong32 ul;
    MetaConvertFromInfo fromInt{&i, GetMetaClassDescription<int>()};
    // The bits are kept, so -1 turns into 0xFFFFFFFF instead of being refused.
    EXPECT_EQ(Op(ul, eMetaOp_ConvertFrom, &fromInt), eMetaOp_Succeed);
    EXPECT_EQ(uint32_t(ul), 0xFFFFFFFFu);
    unsigned int u = 7;
    int target = 0;
    MetaConvertFromInfo fromUnsigned{&u, GetMetaClassDescription<unsigned int>()};
    EXPECT_EQ(Op(target, eMetaOp_ConvertFrom, &fromUnsigned), eMetaOp_Succeed);
    EXPECT_EQ(target, 7);
    float f = 2.0f;
    MetaConvertFromInfo fromFloat{&f, GetMetaClassDescription<float>()};
    // A float is refused by both integer types, even though 2.0 would convert without loss.
    EXPECT_EQ(Op(target, eMetaOp_ConvertFrom, &fromFloat), eMetaOp_Fail);
    EXPECT_EQ(Op(ul, eMetaOp_ConvertFrom, &fromFloat), eMetaOp_Fail);
    String s("keep");
    String source("new");
    MetaConvertFromInfo fromString{&source, GetMetaClassDescription<String>()};
    // String refuses even another String as a source and keeps its old text.
    EXPECT_EQ(Op(s, eMetaOp_ConvertFrom, &fromString), eMetaOp_Fail);
    EXPECT_EQ(s, "keep");
}

TEST(IntrinsicOperations, ChecksumsFoldTheValueBytesAndStringCharacters)
{
    int i = 0x11223344;
    String s("text");
    MetaObjectState state{5, false};
    Op(i, eMetaOp_ObjectState, &state);
    Op(s, eMetaOp_ObjectState, &state);
    // The checksum is carried from one operation to the next, starting from 5: first the four
    // bytes of the int, then the four characters of the text without length or terminator. The
    // order of the two calls therefore matters.
    EXPECT_EQ(state.mChecksum, CRC32(CRC32(5, &i, 4), "text", 4));
}

// Mixers are the animation room's; here a mixer is only the pointer the maker stores.
void* gMade = reinterpret_cast<void*>(uintptr_t(0x1000));
// Remembers the type the maker was last asked for, so the test can check what was passed on.
MetaClassDescription* gAskedFor = nullptr;
// Stands in for the real maker: it records the requested type and hands out the marker pointer,
// which is only compared here and not dereferenced.
bool TestMaker(MetaClassDescription* type, void* mixerOut)
{
    gAskedFor = type;
    *static_cast<void**>(mixerOut) = gMade;
    return true;
}

TEST(IntrinsicOperations, MixersComeFromTheInstalledMaker)
{
    // Starts as a non-null pointer so that the clearing to null by the failed operation can be
    // seen.
    void* mixer = gMade;
    float f = 0;
    // Without a maker no mixer is made, and the operation says so.
    EXPECT_EQ(Op(f, eMetaOp_CreateAnimMixer, &mixer), eMetaOp_Fail);
    EXPECT_EQ(mixer, nullptr);
    {
        ScopedJoints<MetaJoints> joints;
        joints->MakeAnimMixer = &TestMaker;
        EXPECT_EQ(Op(f, eMetaOp_CreateAnimMixer, &mixer), eMetaOp_Succeed);
        EXPECT_EQ(mixer, gMade);
        // The maker is given the description of the value's own type, so one maker can serve
        // several types.
        EXPECT_EQ(gAskedFor, GetMetaClassDescription<float>());
    }
    // Types without the operation make no mixer at all.
    double d = 0;
    EXPECT_EQ(Op(d, eMetaOp_CreateAnimMixer, &mixer), eMetaOp_Fail);
}

TEST(SymbolOperations, TextHashesAndAStoredSymbolTakesTwelveBytes)
{
    // Upper and lower case give the same Symbol.
    EXPECT_EQ(FromText<Symbol>("Hello"), Symbol("HELLO"));
    EXPECT_EQ(ToText(Symbol("anything")), "");
    Symbol fromString;
    String source("Name");
    MetaConvertFromInfo from{&source, GetMetaClassDescription<String>()};
    EXPECT_EQ(Op(fromString, eMetaOp_ConvertFrom, &from), eMetaOp_Succeed);
    EXPECT_EQ(fromString, Symbol("name"));
    // The expected checksum is built in steps, each starting from the one before: four zero bytes,
    // the six characters of the member's name without terminator, then four more bytes. Renaming
    // the member would change the result.
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Symbol>())->mVersionCrc,
              CRC32(CRC32(CRC32(0, "\0\0\0\0", 4), "mCrc64", 6), "\x1C\xDF\x44\x21", 4));

    ScratchFolder folder;
    // Eight different bytes, so that a wrong byte order would show in the file.
    Symbol sym = Symbol::FromCrc64(0x8877665544332211ull);
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\sym.bin"), MetaStream::eMode_Write));
        EXPECT_EQ(Op(sym, eMetaOp_Serialize, &out), eMetaOp_Succeed);
        // Unlike the plain values, writing a Symbol enters its type in the stream's version table.
        EXPECT_NE(out.FindVersionInfo(GetMetaClassDescription<Symbol>()), nullptr);
        ASSERT_TRUE(out.Close());
    }
    bool exact = false;
    // Eight bytes of the hash with the low byte first, then four zero bytes: the length of an
    // empty debug text.
    EXPECT_EQ(ReadBody("sym.bin", 12, &exact), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 0}));
    EXPECT_TRUE(exact);

    // A stored debug text is read and dropped.
    Bytes body = {1, 0, 0, 0, 0, 0, 0, 0};
    streamtest::PutString(body, "debug");
    // A marker behind the text. Reading it next proves that the whole debug text was consumed and
    // nothing beyond it.
    body.push_back(9);
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, PlainStream(body)));
    Symbol back;
    EXPECT_EQ(Op(back, eMetaOp_Serialize, &in), eMetaOp_Succeed);
    EXPECT_EQ(back.mCrc64, 1u);
    uint8_t next = 0;
    EXPECT_EQ(in.ReadData(&next, 1), 1);
    EXPECT_EQ(next, 9);
}

} // namespace
