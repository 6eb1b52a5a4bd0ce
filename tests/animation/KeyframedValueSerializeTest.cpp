/*
 * Checks how keyframed tracks are described, written and read back. The layout tests build the
 * expected body by hand with BodyBuilder and compare it with what remains of a written file once
 * its header is stripped. The reading tests send tracks through plain files or an archive, and
 * ExpectFloatTrack holds two reading paths to the same result. The reciprocal of the gap to the
 * next sample is not in the stored body, so several tests check that reading rebuilds it. Others
 * damage counts, lengths or version entries and look at the reported failure, the console text and
 * the samples left behind.
 */
#include "AnimationFixtures.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/HandleValues.h"
#include "sound/SoundHandleValues.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaSerializeTestUtil.h"
#include "sound/SoundMeta.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using animtest::Bytes;
using animtest::Key;
using animtest::PlainCopy;
using streamtest::PutString;
using streamtest::PutU32;
using streamtest::PutU64;

// One expected member. The flags hold only the low byte, because ExpectMembers masks the rest
// away.
struct MemberRow {
    const char* name;
    uint32_t flags;
    MetaClassDescription* type;
};

// Walks the member list in step with the rows, so order matters as much as content. A list that is
// too short stops this helper at the ASSERT but not the calling test; one that is too long is
// caught by the null check after the loop.
void ExpectMembers(MetaClassDescription* d, const std::vector<MemberRow>& rows)
{
    const MetaMemberDescription* m = d->mpFirstMember;
    for (const MemberRow& row : rows) {
        ASSERT_NE(m, nullptr) << row.name;
        EXPECT_STREQ(m->mpName, row.name);
        EXPECT_EQ(m->mFlags & 0xFF, row.flags) << row.name;
        EXPECT_EQ(const_cast<MetaMemberDescription*>(m)->GetMemberClassDescription(), row.type) << row.name;
        m = m->mpNextMember;
    }
    EXPECT_EQ(m, nullptr);
}

// Runs the same checks for each value type. The sample name is passed in as text, so the generated
// type names are compared with fixed spellings and not with another generated name.
template <class T>
void ExpectTrackDescriptions(const char* sampleName)
{
    using Sample = typename KeyframedValue<T>::Sample;
    MetaClassDescription* track = GetMetaClassDescription<KeyframedValue<T>>();
    ExpectMembers(track, {{"Baseclass_AnimatedValueInterface<T>", 0x10, GetMetaClassDescription<AnimatedValueInterface<T>>()},
                          {"Baseclass_KeyframedValueInterface", 0x10, GetMetaClassDescription<KeyframedValueInterface>()},
                          {"mMinVal", 0, GetMetaClassDescription<T>()},
                          {"mMaxVal", 0, GetMetaClassDescription<T>()},
                          {"mSamples", 0, GetMetaClassDescription<DCArray<Sample>>()}});
    // Every track type must share the one serializer of the untyped interface, which therefore has
    // to find the sample type at run time; GetSampleClassDescription below has to return the
    // matching description for that.
    EXPECT_EQ(track->GetOperationSpecialization(eMetaOp_Serialize), &KeyframedValueInterface::MetaOperation_Serialize);

    MetaClassDescription* sample = GetMetaClassDescription<Sample>();
    EXPECT_EQ(sample->GetTypeName(), sampleName);
    EXPECT_EQ(GetMetaClassDescription<DCArray<Sample>>()->GetTypeName(), std::string("DCArray<") + sampleName + ">");
    EXPECT_EQ(KeyframedValue<T>().GetSampleClassDescription(), sample);
    EXPECT_EQ(sample->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
    ExpectMembers(sample, {{"mTime", 0, GetMetaClassDescription<float>()},
                           {"mbInterpolateToNextKey", 0, GetMetaClassDescription<bool>()},
                           {"mTangentMode", 0x40, GetMetaClassDescription<int>()},
                           {"mValue", 0, GetMetaClassDescription<T>()},
                           {"mRecipTimeToNextSample", 0x21, GetMetaClassDescription<float>()}});
    // Two steps on from mTime is mTangentMode, the third row above. Its enum entries are expected
    // from the highest value down, 4 to 0, and the list must end after the fifth.
    const MetaMemberDescription* mode = sample->mpFirstMember->mpNextMember->mpNextMember;
    const MetaEnumDescription* e = mode->mpEnumDescriptions;
    for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{
             {"eTangentFlat", 4}, {"eTangentSmooth", 3}, {"eTangentKnot", 2}, {"eTangentStepped", 1}, {"eTangentUnknown", 0}}) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->mpEnumName, name);
        EXPECT_EQ(e->mEnumIntValue, value);
        e = e->mpNext;
    }
    EXPECT_EQ(e, nullptr);
}

TEST(KeyframedValueSerialize, TracksAndSamplesDescribeTheStoredMembers)
{
    ExpectTrackDescriptions<float>("KeyframedValue<float>::Sample");
    ExpectTrackDescriptions<String>("KeyframedValue<String>::Sample");
    ExpectTrackDescriptions<Vector3>("KeyframedValue<Vector3>::Sample");
    ExpectTrackDescriptions<PhonemeKey>("KeyframedValue<PhonemeKey>::Sample");
    ExpectTrackDescriptions<Handle<SoundData>>("KeyframedValue<Handle<SoundData>>::Sample");
    // A sample made while reading: an empty handle, interpolating, time 0, reciprocal 1.
    const KeyframedValue<Handle<SoundData>>::Sample sample;
    EXPECT_TRUE(sample.mValue.IsEmpty());
    EXPECT_TRUE(sample.mbInterpolateToNextKey);
    EXPECT_EQ(sample.mTime, 0.0f);
    EXPECT_EQ(sample.mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(sample.mTangentMode, eTangentUnknown);
}

// Section sizes count themselves; Open/Close back-patch them as a writer does.
struct BodyBuilder {
    Bytes b;
    std::vector<size_t> open;
    // Remembers where the size field sits and writes a zero there as a placeholder, since the size
    // is known only at Close.
    void Open()
    {
        open.push_back(b.size());
        PutU32(b, 0);
    }
    // Closes the innermost open section, so each call needs an earlier Open. The size counts its
    // own four bytes: a section opened at offset 0 that holds one 32-bit number ends at 8 and
    // stores 8, not 4.
    void Close()
    {
        animtest::PutU32At(b, open.back(), uint32_t(b.size() - open.back()));
        open.pop_back();
    }
    // A name is the 64-bit hash followed by a debug string. The text itself is not in the hash
    // field, so the reader gets the symbol back from the hash.
    void Name(const char* name)
    {
        PutU64(b, Symbol(name).mCrc64);
        PutString(b, "");
    }
};

class KeyframedStreams : public ::testing::Test {
protected:
    streamtest::ScratchFolder mFolder;

    // What the writer stores for a track: the body of a plain copy of the file.
    template <class T>
    Bytes WrittenBody(KeyframedValue<T>& track, int* entries = nullptr)
    {
        // A plain file has an 8-byte head with the entry count at offset 4, then 12 bytes for each
        // version entry. With four entries the body starts at 8 + 48 = 56. The count is handed out
        // through the optional pointer.
        EXPECT_TRUE(animtest::WriteValue("c:\\save\\track.bin", track));
        const Bytes file = PlainCopy("c:\\save\\track.bin");
        const uint32_t count = streamtest::GetU32(file, 4);
        if (entries != nullptr)
            *entries = int(count);
        return Bytes(file.begin() + 8 + 12 * count, file.end());
    }

    // The float fixture as our writer stores it, in a plain stream file.
    Bytes FloatFile()
    {
        KeyframedValue<float> track;
        animtest::FillFloatTrack(track);
        EXPECT_TRUE(animtest::WriteValue("c:\\save\\float.bin", track));
        return PlainCopy("c:\\save\\float.bin");
    }
};

TEST_F(KeyframedStreams, ValuesWithoutTheNoBlockFlagAreWrittenInSections)
{
    KeyframedValue<String> track;
    animtest::FillStringTrack(track);
    BodyBuilder e;
    // Name and flags lie two sections deep, one for each level of base class. Both sections end at
    // the same byte, so the outer size is the inner one plus the four bytes of its own size field.
    e.Open();
    e.Open();
    e.Name("Subtitle");
    PutU32(e.b, 0x1000);
    e.Close();
    e.Close();
    // The minimum and the maximum of a String track each get a section of their own, unlike the
    // bare floats of the Vector3 track below.
    for (const char* text : {"a", "zz"}) {
        e.Open();
        PutString(e.b, text);
        e.Close();
    }
    // One section covers the count and all samples. Inside it only the value of a sample is
    // wrapped again; time, mark and mode follow each other without sizes.
    e.Open();
    PutU32(e.b, 2);
    animtest::PutFloat(e.b, 0.25f);
    // The interpolation mark is stored as the character '1' or '0', not as a byte of value 1 or 0.
    e.b.push_back('1');
    PutU32(e.b, eTangentStepped);
    e.Open();
    PutString(e.b, "first line");
    e.Close();
    // The second sample starts right after the first one's value. No reciprocal is written between
    // them.
    animtest::PutFloat(e.b, 1.0f);
    e.b.push_back('1');
    PutU32(e.b, eTangentKnot);
    e.Open();
    PutString(e.b, "a second line, long enough for the heap");
    e.Close();
    e.Close();
    EXPECT_EQ(WrittenBody(track), e.b);
}

TEST_F(KeyframedStreams, AVector3TrackHasNoSectionsAroundItsValues)
{
    KeyframedValue<Vector3> track;
    track.mName = Symbol("absoluteNode");
    track.mMinVal = Vector3(-1, -2, -3);
    track.mMaxVal = Vector3(1, 2, 3);
    track.mSamples.AppendElement(Key(0.5f, Vector3(4, 5, 6), eTangentSmooth, false));
    BodyBuilder e;
    e.Open();
    e.Open();
    e.Name("absoluteNode");
    PutU32(e.b, 0);
    e.Close();
    e.Close();
    // Minimum and maximum are 24 bytes back to back, with no size in front of either.
    for (float f : {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f})
        animtest::PutFloat(e.b, f);
    // This section comes to 29 bytes: 4 for the size, 4 for the count, then 4 for the time, 1 for
    // the mark, 4 for the mode and 12 for the vector.
    e.Open();
    PutU32(e.b, 1);
    animtest::PutFloat(e.b, 0.5f);
    e.b.push_back('0');
    PutU32(e.b, eTangentSmooth);
    for (float f : {4.0f, 5.0f, 6.0f})
        animtest::PutFloat(e.b, f);
    e.Close();
    int entries = 0;
    EXPECT_EQ(WrittenBody(track, &entries), e.b);
    EXPECT_GE(entries, 4);  // the track, its typed base, the root and the sample
}

// Shared by the direct read and the read through another layout, so both must end in the same
// track. The count is asserted first because the loop indexes three samples.
void ExpectFloatTrack(KeyframedValue<float>& back)
{
    EXPECT_EQ(back.mName, Symbol("Fade Amount"));
    EXPECT_EQ(back.mFlags, 0x20);
    EXPECT_EQ(back.mMinVal, 0.0f);
    EXPECT_EQ(back.mMaxVal, 1.0f);
    ASSERT_EQ(back.GetNumSamples(), 3);
    const float times[] = {0.0f, 0.5f, 0.50005f};
    const float values[] = {0.0f, 1.0f, 0.5f};
    const bool interpolate[] = {true, false, true};
    const int32_t modes[] = {eTangentKnot, eTangentSmooth, eTangentFlat};
    // The second gap is not above 0.0001 s.
    const float reciprocals[] = {2.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.mSamples[i].mTime, times[i]);
        EXPECT_EQ(back.mSamples[i].mValue, values[i]);
        EXPECT_EQ(back.mSamples[i].mbInterpolateToNextKey, interpolate[i]);
        EXPECT_EQ(back.mSamples[i].mTangentMode, modes[i]);
        EXPECT_EQ(back.mSamples[i].mRecipTimeToNextSample, reciprocals[i]) << i;
    }
}

TEST_F(KeyframedStreams, ARoundTripKeepsTheTrackAndRebuildsStaleReciprocals)
{
    KeyframedValue<float> track;
    animtest::FillFloatTrack(track);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\float.bin", track));
    KeyframedValue<float> back;
    ASSERT_TRUE(animtest::ReadValue(PlainCopy("c:\\save\\float.bin"), back));
    ExpectFloatTrack(back);
    // Sampled right after loading, as the track curves with its reciprocals set.
    track.RebuildReciprocals();
    EXPECT_EQ(*static_cast<float*>(back.ComputeValue(0.25f, 1.0f).mpValue),
              *static_cast<float*>(track.ComputeValue(0.25f, 1.0f).mpValue));
    // At 0.25 the curve is between the values 0 and 1. Without this check two tracks that both
    // answered 0 would satisfy the comparison above.
    EXPECT_NE(*static_cast<float*>(back.ComputeValue(0.25f, 1.0f).mpValue), 0.0f);

    KeyframedValue<String> strings;
    animtest::FillStringTrack(strings);
    // A deliberately wrong reciprocal. The samples lie at 0.25 and 1.0, so the track read back
    // must hold 1 / 0.75, whatever the written track had in memory.
    strings.mSamples[0].mRecipTimeToNextSample = 99.0f;
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\string.bin", strings));
    KeyframedValue<String> stringsBack;
    ASSERT_TRUE(animtest::ReadValue(PlainCopy("c:\\save\\string.bin"), stringsBack));
    EXPECT_EQ(stringsBack.mMaxVal, "zz");
    ASSERT_EQ(stringsBack.GetNumSamples(), 2);
    EXPECT_EQ(stringsBack.mSamples[1].mValue, "a second line, long enough for the heap");
    EXPECT_EQ(stringsBack.mSamples[0].mRecipTimeToNextSample, 1.0f / 0.75f);
    EXPECT_EQ(stringsBack.mSamples[1].mRecipTimeToNextSample, 1.0f);

    KeyframedValue<Quaternion> single;
    single.mSamples.AppendElement(Key(3.0f, Quaternion(0, 1, 0, 0), eTangentFlat));
    // A lone sample is also its track's last one, so the 0 set here has to come back as 1.
    single.mSamples[0].mRecipTimeToNextSample = 0.0f;
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\single.bin", single));
    KeyframedValue<Quaternion> singleBack;
    ASSERT_TRUE(animtest::ReadValue(PlainCopy("c:\\save\\single.bin"), singleBack));
    ASSERT_EQ(singleBack.GetNumSamples(), 1);
    EXPECT_EQ(singleBack.mSamples[0].mValue, Quaternion(0, 1, 0, 0));
    EXPECT_EQ(singleBack.mSamples[0].mRecipTimeToNextSample, 1.0f);
}

TEST_F(KeyframedStreams, ATrackOfAnotherLayoutIsMappedMemberWiseAndStillGetsItsReciprocals)
{
    KeyframedValue<float> track;
    animtest::FillFloatTrack(track);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\float.bin", track));
    MetaClassDescription* type = GetMetaClassDescription<KeyframedValue<float>>();
    // The value has no meaning beyond differing from the compiled layout's CRC.
    constexpr uint32_t kOtherCrc = 0x5EED;
    // Starts from the compiled record and changes only the CRC, so the stored body still fits the
    // members listed. What is tested is the route through the mapping, not a change of members.
    SerializedVersionInfo record = *SerializedVersionInfo::GetCompiled(type);
    record.mVersionCrc = kOtherCrc;
    const String name = SerializedVersionInfo::MakeFileName(type->mHash, kOtherCrc, false);
    ASSERT_TRUE(metatest::WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), record));
    // Drops cached layouts so that the lookup for the other CRC has to find the record just
    // written. The second call, at the end, keeps that record from reaching later tests.
    SerializedVersionInfo::ClearCache();

    KeyframedValue<float> back;
    ASSERT_TRUE(animtest::ReadValue(PlainCopy("c:\\save\\float.bin", type, kOtherCrc), back));
    ExpectFloatTrack(back);
    SerializedVersionInfo::ClearCache();
}

TEST_F(KeyframedStreams, AStreamWithoutTheTracksLayoutFailsAsTheMemberWiseReaderReportsIt)
{
    const Bytes file = FloatFile();
    const uint32_t entries = streamtest::GetU32(file, 4);
    // Keeps the body but drops the version entries, using the same 8 + 12 * entries offset as
    // WrittenBody.
    const Bytes bare = animtest::BodyFile(Bytes(file.begin() + 8 + 12 * entries, file.end()));

    ConsoleCapture console;
    KeyframedValue<float> back;
    // Filled beforehand, so the count of 0 at the end shows that the failed read removed old
    // samples and did not merely add none.
    animtest::FillFloatTrack(back);
    uint32_t flags = 0;
    EXPECT_FALSE(animtest::ReadValue(bare, back, &flags));
    EXPECT_TRUE(console.Contains("Version information \"KeyframedValue<float>\" not found."));
    EXPECT_NE(flags & MetaStream::kErrorUnusable, 0u);
    EXPECT_EQ(back.GetNumSamples(), 0);
}

TEST(KeyframedValueSerialize, AnArchiveWithoutSectionsHoldsNoSizesBeforeValuesOrCount)
{
    KeyframedValue<String> back;
    // Both outputs start at values the checks below reject, so the helper has to set them. Nothing
    // left over means that no byte was taken for a section size or skipped.
    bool failed = true;
    int left = -1;
    ASSERT_TRUE(animtest::ReadArchivedValue(animtest::SectionlessStringFile(), back, false, true, &failed, &left));
    EXPECT_FALSE(failed);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(back.mName, Symbol("Subtitle"));
    EXPECT_EQ(back.mFlags, 0x1000);
    EXPECT_EQ(back.mMinVal, "a");
    EXPECT_EQ(back.mMaxVal, "zz");
    ASSERT_EQ(back.GetNumSamples(), 2);
    EXPECT_EQ(back.mSamples[0].mValue, "first line");
    EXPECT_EQ(back.mSamples[0].mTangentMode, eTangentStepped);
    EXPECT_EQ(back.mSamples[1].mTime, 1.0f);
    EXPECT_EQ(back.mSamples[0].mRecipTimeToNextSample, 1.0f / 0.75f);
}

TEST(KeyframedValueSerialize, OnlyTheCharacterOneReadsAsInterpolating)
{
    Bytes body;
    PutU64(body, 0);  // no debug string: the archive has none
    PutU32(body, 0);
    animtest::PutFloat(body, 0.0f);
    animtest::PutFloat(body, 0.0f);
    // The second mark is the number 1, not the character '1', and must read as false just like '0'
    // and 'Y'.
    const uint8_t marks[] = {'1', 0x01, '0', 'Y'};
    PutU32(body, 4);
    // Each float sample takes 13 bytes: 4 for the time, 1 for the mark, 4 for the mode and 4 for
    // the value. A wrong mark width would shift every later sample.
    for (int i = 0; i < 4; ++i) {
        animtest::PutFloat(body, float(i));
        body.push_back(marks[i]);
        PutU32(body, eTangentKnot);
        animtest::PutFloat(body, 1.0f);
    }
    KeyframedValue<float> back;
    ASSERT_TRUE(animtest::ReadArchivedValue(
        animtest::PlainStreamOf({GetMetaClassDescription<KeyframedValue<float>>()}, body), back, false, false));
    ASSERT_EQ(back.GetNumSamples(), 4);
    const bool expected[] = {true, false, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.mSamples[i].mbInterpolateToNextKey, expected[i]) << i;
}

TEST_F(KeyframedStreams, ShortOrOverstatedTracksFailAndLeaveNoSamples)
{
    const Bytes whole = FloatFile();
    // Asserted to be non-zero before use, since a patch at offset 0 would hit the file's head and
    // not the sample count.
    const size_t count = animtest::SampleCountOffset(whole, 3);
    ASSERT_NE(count, 0u);
    Bytes huge = whole;
    animtest::PutU32At(huge, count, 0x7FFFFFFF);

    KeyframedValue<String> strings;
    animtest::FillStringTrack(strings);
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\string.bin", strings));
    Bytes oneMore = PlainCopy("c:\\save\\string.bin");
    const size_t stringCount = animtest::SampleCountOffset(oneMore, 2);
    ASSERT_NE(stringCount, 0u);
    animtest::PutU32At(oneMore, stringCount, 3);  // plausible for the bytes left, but not there
    const Bytes sectionless = animtest::SectionlessStringFile();

    // Three float samples need 3 * 13 = 39 bytes. Cutting one byte leaves 38, and cutting right
    // behind the four-byte count leaves none, so both fail on the count before a sample is read.
    // String samples vary in length, so a count that is one too high shows only when the reads run
    // out of data.
    const struct {
        const char* what;
        Bytes file;
        bool sections;
        bool stringTrack;
        const char* console;
    } cases[] = {
        // Three fixed-size samples no longer fit the bytes left.
        {"cut by one byte", Bytes(whole.begin(), whole.end() - 1), true, false,
         "claims more samples than the data holds"},
        {"cut after the count", Bytes(whole.begin(), whole.begin() + long(count) + 4), true, false,
         "claims more samples than the data holds"},
        {"a count of 0x7FFFFFFF", huge, true, false, "claims more samples than the data holds"},
        {"one string sample more than stored", oneMore, true, true, "a read goes past the end"},
        {"a section-less track cut by one byte", Bytes(sectionless.begin(), sectionless.end() - 1), false, true,
         "a string is longer than the rest of the data"},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        KeyframedValue<String> stringBack;
        KeyframedValue<float> floatBack;
        // Both tracks are new for each case and only one is read into. The other stays empty,
        // which is why the sum of both counts can be checked below.
        AnimationValueInterfaceBase& value =
            c.stringTrack ? static_cast<AnimationValueInterfaceBase&>(stringBack) : floatBack;
        bool failed = false;
        EXPECT_FALSE(animtest::ReadArchivedValue(c.file, value, c.sections, true, &failed)) << c.what;
        EXPECT_TRUE(failed) << c.what;
        EXPECT_EQ(floatBack.GetNumSamples() + stringBack.GetNumSamples(), 0) << c.what;
        EXPECT_EQ(floatBack.mSamples.mCapacity, 0) << c.what;  // nothing reserved for the claimed count
        std::string lines;
        for (const auto& line : console.Lines())
            lines += line.text + "\n";
        EXPECT_TRUE(console.Contains(c.console)) << c.what << ":\n" << lines;
    }
}

TEST_F(KeyframedStreams, ACountOfZeroReadsNothingMoreAndKeepsTheSamples)
{
    KeyframedValue<float> empty;
    ASSERT_TRUE(animtest::WriteValue("c:\\save\\empty.bin", empty));
    KeyframedValue<float> back;
    // Two samples put there beforehand must survive, in contrast to the failing reads above, which
    // leave none. A stored count of zero is a successful read.
    back.mSamples.AppendElement(Key(1.0f, 7.0f, eTangentKnot));
    back.mSamples.AppendElement(Key(2.0f, 8.0f, eTangentKnot));
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, PlainCopy("c:\\save\\empty.bin")));
    // The track is serialized directly, without the reading helpers, so the test has to supply the
    // context that carries the stream.
    LinearAllocator context;
    context.mpStream = &in;
    ASSERT_TRUE(back.Serialize(context, 0));
    EXPECT_EQ(in.GetRemainingBytes(), 0);
    ASSERT_EQ(back.GetNumSamples(), 2);
    EXPECT_EQ(back.mSamples[0].mRecipTimeToNextSample, 1.0f);
}

} // namespace
