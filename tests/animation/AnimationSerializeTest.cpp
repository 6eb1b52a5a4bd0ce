/*
 * Checks how animations are read from bytes and when writing one is refused. Fixtures describe a
 * file, WriteAnimationBytes turns it into bytes, and ReadAnimation fills an Animation whose
 * fields, value order and memory placement are compared. The newest layout, 4, builds its values
 * in shared memory, while layouts 0 to 3 are checked for what each one stores. The console counts
 * as part of the result: several good reads must leave it empty, and a refused file must add its
 * one line.
 */
#include "AnimationFileFixtures.h"

#include "animation/AnimationLoad.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace animtest;

class AnimationSerialize : public ::testing::Test {
protected:
    void SetUp() override { Meta::InitializeTypes(); }
    streamtest::ScratchFolder mFolder;
    ConsoleCapture mConsole;
};

// Works for float values only, since the result arrives as an untyped pointer. The float is copied
// out before the temporary that carried the pointer ends.
float ValueAt(AnimationValueInterfaceBase& value, float time)
{
    return *static_cast<float*>(value.ComputeValue(time, 1.0f).mpValue);
}

// The range is half open, so an address just past the block is outside, and nothing is inside a
// null block. Only the start address is tested, not whether the whole object fits.
bool Inside(const void* p, const uint8_t* block, int32_t size)
{
    const auto* at = static_cast<const uint8_t*>(p);
    return block != nullptr && at >= block && at < block + size;
}

TEST_F(AnimationSerialize, Layout4BuildsEveryValueInOneBlockWithKeysFromOneBuffer)
{
    Version4Fixture fixture;
    const Bytes bytes = WriteAnimationBytes(fixture.file);
    ASSERT_FALSE(bytes.empty());
    Animation animation;
    ASSERT_TRUE(ReadAnimation(animation, bytes, fixture.table.get()));

    EXPECT_EQ(animation.mVersion, 4);
    EXPECT_EQ(animation.mFlags.mFlags, 0x11);
    EXPECT_EQ(animation.mName, Symbol("walk"));
    EXPECT_EQ(animation.mLength, 2.5f);
    ASSERT_EQ(animation.mValues.GetSize(), 5);
    const int32_t keysSize = GetMetaClassDescription<CompressedKeys<float>>()->mClassSize;
    const int32_t vectorSize = GetMetaClassDescription<SingleValue<Vector3>>()->mClassSize;
    // Three float tracks and two vector constants fill the block exactly, with no padding between
    // them.
    EXPECT_EQ(animation.mValueBlockSize, 3 * keysSize + 2 * vectorSize);
    const char* names[] = {"root", "arm_l", "arm_r", "root", "arm_r"};
    // Kinds compare as signed bytes, so 0x90 is expected as -112. The cast is needed because a
    // plain 0x90 would be 144 and never match.
    const int kinds[] = {3, 3, 4, 0, int8_t(0x90)};
    for (int i = 0; i < 5; ++i) {
        AnimationValueInterfaceBase* value = animation.mValues[i].Get();
        EXPECT_TRUE(Inside(value, animation.mpValueBlock, animation.mValueBlockSize)) << i;
        EXPECT_EQ(value->mName, Symbol(names[i])) << i;
        EXPECT_EQ(value->GetKind(), kinds[i]) << i;
    }
    // Type order, then file order within a type; the tracks' keys lie in the key buffer.
    auto* second = dynamic_cast<CompressedKeys<float>*>(animation.mValues[1].Get());
    ASSERT_NE(second, nullptr);
    // All three tracks share one buffer of three times kFloatKeysBytes, so the second track's
    // times must point into it and not into memory of their own.
    EXPECT_TRUE(Inside(second->mTimes, animation.mpKeyBuffer, int32_t(3 * kFloatKeysBytes)));
    EXPECT_FLOAT_EQ(ValueAt(*second, 1.0f), 20.0f);
    EXPECT_FLOAT_EQ(ValueAt(*animation.mValues[2], 1.0f), 300.0f);
    auto* constant = dynamic_cast<SingleValue<Vector3>*>(animation.mValues[4].Get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->mValue, Vector3(4, 5, 6));

    // Clear releases both blocks and resets the length, but the name and version stay, so an
    // emptied animation can still be identified.
    animation.Clear();
    EXPECT_EQ(animation.mValues.GetSize(), 0);
    EXPECT_EQ(animation.mpValueBlock, nullptr);
    EXPECT_EQ(animation.mpKeyBuffer, nullptr);
    EXPECT_EQ(animation.mValueBlockSize, 0);
    EXPECT_EQ(animation.mLength, 0.0f);
    EXPECT_EQ(animation.mName, Symbol("walk"));
    EXPECT_EQ(animation.mVersion, 4);
    EXPECT_TRUE(mConsole.Lines().empty());
}

// Layouts 0 to 3 make each value on its own; flags arrive from 3 on and names from 2 on.
TEST_F(AnimationSerialize, OlderLayoutsReadTheirGroupsFlagsAndNames)
{
    // Says what the section itself stores for each version. Version 2, for instance, has names but
    // no flags.
    struct Case {
        int version;
        bool storedFlags;
        bool storedNames;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{2, false, true}, Case{3, true, true}}) {
        OlderFixture fixture(c.version);
        const Bytes bytes = WriteAnimationBytes(fixture.file);
        // Afterwards the section carries other flags and names than the payloads.
        fixture.track.mName = Symbol("renamed");
        fixture.track.mFlags = 0x7;
        fixture.constant.mName = Symbol("renamed too");
        fixture.constant.mFlags = 0x8;
        const Bytes changed = WriteAnimationBytes(fixture.file);
        Animation animation;
        ASSERT_TRUE(ReadAnimation(animation, changed)) << c.version;
        ASSERT_EQ(animation.mValues.GetSize(), 2) << c.version;
        EXPECT_EQ(animation.mVersion, c.version);
        EXPECT_EQ(animation.mpValueBlock, nullptr);
        EXPECT_EQ(animation.mpKeyBuffer, nullptr);
        AnimationValueInterfaceBase& track = *animation.mValues[0];
        AnimationValueInterfaceBase& constant = *animation.mValues[1];
        EXPECT_NE(dynamic_cast<KeyframedValue<float>*>(&track), nullptr);
        EXPECT_FLOAT_EQ(*static_cast<float*>(constant.GetValue()), 0.75f);
        // Keyframed payloads carry their own name and flags; constants only their value.
        EXPECT_EQ(track.mName, Symbol("renamed")) << c.version;
        EXPECT_EQ(track.mFlags, 0x7) << c.version;
        // The constant shows the difference between versions, as it has no name or flags in its
        // payload: 0 and 1 leave both empty, 2 gives the name with flags 0, and 3 gives the name
        // with flags 0x8.
        EXPECT_EQ(constant.mName, c.storedNames ? Symbol("renamed too") : Symbol()) << c.version;
        EXPECT_EQ(constant.mFlags, c.storedFlags ? 0x8 : 0) << c.version;
        (void)bytes;
    }
    EXPECT_TRUE(mConsole.Lines().empty());
}

TEST_F(AnimationSerialize, TheEnginesOwnFileReadsBackWithoutValues)
{
    const Bytes bytes = EngineEmptyFile();
    ASSERT_FALSE(bytes.empty());
    Animation animation;
    ASSERT_TRUE(ReadAnimation(animation, bytes));
    EXPECT_EQ(animation.mVersion, 4);
    EXPECT_EQ(animation.mName, Symbol("empty"));
    EXPECT_EQ(animation.mFlags.mFlags, 5);
    EXPECT_EQ(animation.mLength, 3.0f);
    EXPECT_EQ(animation.mValues.GetSize(), 0);
    // The values section is its size field (8) and the count 0: the file's last eight bytes.
    ASSERT_GE(bytes.size(), 8u);
    // The size field counts its own four bytes as well as the four of the count, hence 8 for a
    // section without values.
    EXPECT_EQ(streamtest::GetU32(bytes, bytes.size() - 8), 8u);
    EXPECT_EQ(streamtest::GetU32(bytes, bytes.size() - 4), 0u);
    EXPECT_TRUE(mConsole.Lines().empty());
}

TEST_F(AnimationSerialize, AnAnimationHoldingValuesIsNotWrittenWithoutThem)
{
    Version4Fixture fixture;
    Animation animation;
    ASSERT_TRUE(ReadAnimation(animation, WriteAnimationBytes(fixture.file), fixture.table.get()));
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\walk.anm"), MetaStream::eMode_Write));
    // Serialize must return false rather than write a file that silently lacks the values. The
    // stream is then discarded, and the animation in memory keeps all five.
    EXPECT_FALSE(animation.Serialize(out));
    out.Discard();
    // The stored name is "walk", so the "walk.anm" in the message shows that it names the file
    // being written.
    EXPECT_TRUE(mConsole.Contains("\"walk.anm\" cannot be written"));
    EXPECT_EQ(animation.mValues.GetSize(), 5);
}

TEST_F(AnimationSerialize, AFileWithoutAStoredNameIsNamedAfterItsFilePart)
{
    struct Case {
        const char* stream;
        const char* name;
    };
    // Either slash may separate folders, even both in one path: "a/b\c.anm" must give "c.anm". A
    // path without folders is taken whole.
    for (const Case c : {Case{"Pack\\anims\\walk.anm", "walk.anm"}, Case{"pack/anims/run.anm", "run.anm"},
                         Case{"a/b\\c.anm", "c.anm"}, Case{"idle.anm", "idle.anm"}}) {
        OlderFixture fixture(2);
        // An empty symbol stands for a file that stores no name, which is what makes the reader
        // fall back to the stream's name.
        fixture.file.mName = Symbol();
        Animation animation;
        ASSERT_TRUE(ReadAnimation(animation, WriteAnimationBytes(fixture.file), nullptr, c.stream)) << c.stream;
        EXPECT_EQ(animation.mName, Symbol(c.name)) << c.stream;
    }
    // A stored name stays.
    OlderFixture named(2);
    Animation animation;
    ASSERT_TRUE(ReadAnimation(animation, WriteAnimationBytes(named.file), nullptr, "x\\other.anm"));
    EXPECT_EQ(animation.mName, Symbol("older"));
}

// The section's last bytes: the u16 namesSize and the coded names after it.
void PatchNamesSize(Bytes& bytes, uint16_t codedBytes, uint16_t newSize)
{
    // With 2 coded bytes the size field starts four bytes before the end. It is written low byte
    // first, and nothing else in the file changes.
    const size_t at = bytes.size() - codedBytes - 2;
    bytes[at] = uint8_t(newSize);
    bytes[at + 1] = uint8_t(newSize >> 8);
}

// Every damaged file is refused whole, with one line naming it, and leaves nothing built.
TEST_F(AnimationSerialize, DamagedFilesAreRefusedWithOneLineAndNothingBuilt)
{
    Version4Fixture v4;
    OlderFixture v1(1);
    OlderFixture v2(2);
    const Bytes v4Bytes = WriteAnimationBytes(v4.file);
    const Bytes v1Bytes = WriteAnimationBytes(v1.file);
    const Bytes v2Bytes = WriteAnimationBytes(v2.file);
    Bytes emptyCounted = EngineEmptyFile();
    // The last four bytes are the value count, so this claims one value where no data follows.
    PutU32At(emptyCounted, emptyCounted.size() - 4, 1);

    AnimationFile shortKeys = v4.file;
    // Room for one track's keys is declared while three tracks need theirs, so reading must stop
    // at the buffer's end.
    shortKeys.mKeyBufferSize = kFloatKeysBytes;
    AnimationFile hugeKeys = v4.file;
    // This is 16 below the 32-bit limit: adding 16 to it in 32 bits would wrap to 0, so a size
    // check must not rely on such a sum.
    hugeKeys.mKeyBufferSize = 0xFFFFFFF0u;
    AnimationFile notAValue = v1.file;
    // The three changed type identifiers fail at different points. A float is a registered type
    // but no animated value, the interface is a value type that cannot be built by itself, and a
    // keyframed string can be built but does not match the float payload that follows.
    notAValue.mGroups[1].mTypeIdentifier = GetMetaClassDescription<float>()->mHash;
    AnimationFile anInterface = v1.file;
    anInterface.mGroups[1].mTypeIdentifier = GetMetaClassDescription<KeyframedValueInterface>()->mHash;
    AnimationFile otherPayload = v1.file;
    otherPayload.mGroups[1].mTypeIdentifier = GetMetaClassDescription<KeyframedValue<String>>()->mHash;
    AnimationFile hugeCount = v2.file;
    // Brings the count close to the largest signed 32-bit number, so it has to be refused before
    // memory is reserved for it.
    hugeCount.mValueCountDelta = 0x7FFFFFF0;
    // All five names take 2 bits (10 bits, 2 bytes); one byte holds four.
    Version4Fixture allTwoBits;
    allTwoBits.a.keys.mName = allTwoBits.b.keys.mName = allTwoBits.c.keys.mName = Symbol("arm_l");
    allTwoBits.d.mName = allTwoBits.e.mName = Symbol("arm_r");
    Bytes fewNames = WriteAnimationBytes(allTwoBits.file);
    // Only the size field shrinks; both coded bytes stay in the file. The file is therefore not
    // cut short, and the refusal must come from having four names for five values.
    PatchNamesSize(fewNames, 2, 1);

    // The table is null where a case needs none, and also in the layout 4 case that checks coded
    // names arriving without one.
    struct Case {
        const char* what;
        Bytes bytes;
        const SymbolHuffmanTable* table;
    };
    const Case cases[] = {
        {"layout 4 cut short", Bytes(v4Bytes.begin(), v4Bytes.end() - 1), v4.table.get()},
        {"layout 4 count off by one", WriteAnimationBytes(WithCountOffByOne(v4.file)), v4.table.get()},
        {"layout 4 unknown type", WriteAnimationBytes(WithUnknownType(v4.file)), v4.table.get()},
        {"layout 4 coded names without a table", v4Bytes, nullptr},
        {"layout 4 fewer coded names than values", fewNames, v4.table.get()},
        {"layout 4 key data past the key buffer", WriteAnimationBytes(shortKeys), v4.table.get()},
        {"layout 4 key buffer larger than the file", WriteAnimationBytes(hugeKeys), v4.table.get()},
        {"layout 1 cut short", Bytes(v1Bytes.begin(), v1Bytes.end() - 1), nullptr},
        {"layout 1 count off by one", WriteAnimationBytes(WithCountOffByOne(v1.file)), nullptr},
        {"layout 1 unknown type", WriteAnimationBytes(WithUnknownType(v1.file)), nullptr},
        {"layout 1 type that is no value", WriteAnimationBytes(notAValue), nullptr},
        {"layout 1 interface type", WriteAnimationBytes(anInterface), nullptr},
        {"layout 1 payload of another type", WriteAnimationBytes(otherPayload), nullptr},
        {"layout 2 cut short", Bytes(v2Bytes.begin(), v2Bytes.end() - 1), nullptr},
        {"layout 2 count off by one", WriteAnimationBytes(WithCountOffByOne(v2.file)), nullptr},
        {"layout 2 unknown type", WriteAnimationBytes(WithUnknownType(v2.file)), nullptr},
        {"layout 2 absurd count", WriteAnimationBytes(hugeCount), nullptr},
        {"empty file count off by one", emptyCounted, nullptr},
    };
    // Through the reader that takes the newest layout in one go, from a file that lends its bytes and
    // from one that does not, and member by member.
    struct Reader {
        bool bulk;
        bool lends;
    };
    // The 18 cases run once for each of the three readers, 54 reads in all, so a check present in
    // one path but absent from another shows up with the reader's label in the message.
    for (const Reader reader : {Reader{true, true}, Reader{true, false}, Reader{false, true}}) {
        AnimationBulkRead::SetEnabled(reader.bulk);
        const std::string bulk = reader.bulk ? (reader.lends ? " bulk, lent" : " bulk, copied") : " member-wise";
        for (const Case& c : cases) {
            ASSERT_FALSE(c.bytes.empty()) << c.what;
            // Cleared for each case so that the count of 1 below belongs to this read alone.
            mConsole.Clear();
            Animation animation;
            // Starts as false, so a true afterwards can only come from the read, which must report
            // the failure on the stream as well as through its result.
            bool streamFailed = false;
            EXPECT_FALSE(ReadAnimation(animation, c.bytes, c.table, "damaged.anm", &streamFailed, reader.lends))
                << c.what << bulk;
            EXPECT_TRUE(streamFailed) << c.what << bulk;
            EXPECT_EQ(animation.mValues.GetSize(), 0) << c.what << bulk;
            EXPECT_EQ(animation.mpValueBlock, nullptr) << c.what << bulk;
            EXPECT_EQ(animation.mpKeyBuffer, nullptr) << c.what << bulk;
            EXPECT_EQ(mConsole.Count("Animation \"damaged.anm\" cannot be loaded"), 1) << c.what << bulk;
        }
    }
    // The switch is static and the last round left it off, so without this line later tests in the
    // same process would use the member by member reader.
    AnimationBulkRead::SetEnabled(true);
}

} // namespace
