// Voice clips: range reads against a whole-clip decode, the shared packet cache, enciphered
// packets, oversized and undecodable packets, damaged headers, and the header rewrite.
#include "SoundDataTestEnv.h"

#include "meta/CipherKeySetting.h"

#include <cmath>
#include <filesystem>
#include <limits>

using namespace soundtest;

namespace {

// One packet holds 160 samples, which is 20 ms at 8000 Hz, so a clip of 0.06 seconds has 3
// packets, 0.4 seconds 20 and 2.6 seconds 130.
constexpr int32_t kFrame = 160;  // narrowband

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, size_t from, size_t count)
{
    // The zeros stand in for samples beyond the end, so the result has count entries whatever the
    // input's length: with 480 samples, from 470 and count 20 give 10 samples and 10 zeros.
    std::vector<int16_t> out(count, 0);
    for (size_t i = 0; i < count && from + i < samples.size(); ++i)
        out[i] = samples[from + i];
    return out;
}

// last is the caller's and carries the index of the packet last decoded from one read to the next.
// It starts at -1 and must stay paired with the same decoder, because the decoder's state belongs
// to that packet.
std::vector<int16_t> ReadRange(VoiceData& voice, SpeexDecoder& decoder, int32_t& last, int64_t first, int64_t end)
{
    // Filled with 0x5555 rather than zeros, so that a sample ReadSamples leaves unwritten shows as
    // a mismatch and does not pass for silence. The size passed on is in bytes, two a sample.
    std::vector<int16_t> out(size_t(end - first), int16_t(0x5555));
    voice.ReadSamples(decoder, last, first, end, out.data(), uint32_t(out.size() * 2));
    return out;
}

// The host bytes of a file in the game's folder.
size_t LinesOutsideTheCache(const ConsoleCapture& console)
{
    size_t n = 0;
    for (const ConsoleCapture::Line& line : console.Lines())
        n += line.channel != "Cache" ? 1 : 0;
    return n;
}

} // namespace

TEST_F(SoundDataTest, ReadsInOrderOfAnySizeGiveTheWholeClipDecode)
{
    // At 130 packets the long clip has enciphered packets at 0, 64 and 128, so the reads cross
    // from enciphered to plain packets and back.
    VoiceClipOptions enciphered;
    enciphered.mbEncrypted = true;
    const struct {
        const char* name;
        double seconds;
        VoiceClipOptions options;
    } clips[] = {{"three.vox", 0.06, VoiceClipOptions()}, {"long.vox", 2.6, enciphered}};
    for (const auto& c : clips) {
        const Clip clip = WriteClip(c.name, c.seconds, c.options);
        ASSERT_EQ(clip.mFrameSize, kFrame);
        const std::vector<int16_t> whole = DecodeFrom(clip, 0);
        // Sizes of 1 and 7 need many reads for a packet, 159 and 161 drift across the packet
        // boundaries while 160 stays on them, and 1000 and 2048 take several packets at once, more
        // than all of the 480-sample clip.
        for (int64_t chunk : {1, 7, 159, 160, 161, 1000, 2048}) {
            SCOPED_TRACE(std::string(c.name) + " in reads of " + std::to_string(chunk));
            VoicePtr voice = LoadVoice(c.name);
            ASSERT_NE(voice, nullptr);
            SpeexDecoder decoder;
            ASSERT_TRUE(voice->OpenDecoder(decoder));
            int32_t last = -1;
            std::vector<int16_t> read;
            for (int64_t at = 0; at < int64_t(whole.size()); at += chunk) {
                const std::vector<int16_t> part = ReadRange(*voice, decoder, last, at, at + chunk);
                read.insert(read.end(), part.begin(), part.end());
            }
            // The last read can run past the end: 480 samples in reads of 7 take 69 reads and give
            // 483, and the 3 extra are cut off here.
            read.resize(whole.size());
            EXPECT_EQ(read, whole);
        }
    }
}

// Speex carries state from packet to packet, so a packet decoded after a jump differs from the
// same packet in a whole-clip decode. The reference therefore starts at the packet that holds the
// range's first sample.
TEST_F(SoundDataTest, AReadFromAnywhereMatchesAFreshDecodeFromItsFirstPacket)
{
    const Clip clip = WriteClip("clip.vox", 0.4);  // 20 packets
    const struct {
        int64_t first, end;
    } ranges[] = {
        {0, 160},                      // one packet exactly
        {100, 120},                    // inside one packet
        {5 * kFrame + 80, 6 * kFrame + 80},  // across packets 5 and 6
        {2 * kFrame, 5 * kFrame},      // whole packets
        {3 * kFrame + 10, 9 * kFrame + 5},
        {19 * kFrame + 150, 19 * kFrame + 160},  // the last samples
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.end));
        VoicePtr voice = LoadVoice("clip.vox");
        ASSERT_NE(voice, nullptr);
        SpeexDecoder decoder;
        ASSERT_TRUE(voice->OpenDecoder(decoder));
        int32_t last = -1;
        const size_t packet = size_t(r.first / kFrame);
        const std::vector<int16_t> expected =
            Slice(DecodeFrom(clip, packet), size_t(r.first) - packet * kFrame, size_t(r.end - r.first));
        EXPECT_EQ(ReadRange(*voice, decoder, last, r.first, r.end), expected);
    }
}

TEST_F(SoundDataTest, ReadsThatShareAPacketDecodeItOnceAndInSequence)
{
    const Clip clip = WriteClip("clip.vox", 0.4);
    VoicePtr voice = LoadVoice("clip.vox");
    ASSERT_NE(voice, nullptr);
    SpeexDecoder decoder;
    ASSERT_TRUE(voice->OpenDecoder(decoder));
    int32_t last = -1;
    // Indexes into fromFive count from sample 800, the start of packet 5: sample 80 of packet 6 is
    // 160 + 80 = 240, and sample 150 of it is 310.
    const std::vector<int16_t> fromFive = DecodeFrom(clip, 5);
    // 5 into the cache, then 6 without a reset (it follows 5): both as one run from packet 5.
    EXPECT_EQ(ReadRange(*voice, decoder, last, 5 * kFrame + 80, 6 * kFrame + 80), Slice(fromFive, 80, kFrame));
    EXPECT_EQ(last, 6);
    // Packet 6 again: from the cache, so still the run from 5 (a second decode would differ).
    EXPECT_EQ(ReadRange(*voice, decoder, last, 6 * kFrame + 80, 6 * kFrame + 150), Slice(fromFive, 240, 70));
    // Then on to 7 and 8 in sequence.
    EXPECT_EQ(ReadRange(*voice, decoder, last, 6 * kFrame + 150, 8 * kFrame + 10), Slice(fromFive, 310, 180));
    // A jump resets the decoder before the packet jumped to: as a decoder that ran 5 to 8 would.
    SpeexDecoder reference;
    int32_t frame = 0;
    ASSERT_TRUE(reference.Open(0, 8000, frame));
    std::vector<int16_t> expected(kFrame);
    // The reference goes through the same packets before its reset, so the expected samples stay
    // right even if Reset leaves something of the history in the decoder.
    for (size_t p : {5, 6, 7, 8})
        reference.Decode(clip.mPackets[p].data(), int32_t(clip.mPackets[p].size()), expected.data());
    reference.Reset();
    reference.Decode(clip.mPackets[15].data(), int32_t(clip.mPackets[15].size()), expected.data());
    EXPECT_EQ(ReadRange(*voice, decoder, last, 15 * kFrame + 3, 16 * kFrame), Slice(expected, 3, 157));
}

TEST_F(SoundDataTest, AReadPastTheClipsEndGivesItsSamplesThenSilence)
{
    const Clip clip = WriteClip("three.vox", 0.06);
    ASSERT_EQ(clip.mPackets.size(), 3u);
    const std::vector<int16_t> whole = DecodeFrom(clip, 0);
    VoicePtr voice = LoadVoice("three.vox");
    ASSERT_NE(voice, nullptr);
    SpeexDecoder decoder;
    ASSERT_TRUE(voice->OpenDecoder(decoder));
    int32_t last = -1;

    std::vector<int16_t> out(8000, int16_t(0x5555));
    voice->Read(decoder, last, 0.0f, 1.0f, out.data(), uint32_t(out.size() * 2));
    EXPECT_EQ(Slice(out, 0, 480), whole);
    EXPECT_EQ(Slice(out, 480, out.size() - 480), std::vector<int16_t>(out.size() - 480, 0));
    // Wholly past the end: silence.
    EXPECT_EQ(ReadRange(*voice, decoder, last, 1000, 1200), std::vector<int16_t>(200, 0));
    // An output shorter than the range is filled and no more.
    std::vector<int16_t> guarded(64, int16_t(0x5555));
    // The size is in bytes, so 20 leaves room for 10 samples of the 400 asked for, and guarded[10]
    // is the first that must keep its fill.
    voice->ReadSamples(decoder, last, 0, 400, guarded.data(), 20);
    EXPECT_EQ(Slice(guarded, 0, 10), Slice(whole, 0, 10));
    EXPECT_EQ(guarded[10], int16_t(0x5555));
}

TEST_F(SoundDataTest, EveryCipherIntervalsPacketIsEncipheredInTheFileAndDecodesPlain)
{
    VoiceClipOptions options;
    options.mbEncrypted = true;
    const Clip clip = WriteClip("secret.vox", 2.6, options);  // 130 packets
    ASSERT_EQ(clip.mPackets.size(), 130u);
    VoicePtr voice = LoadVoice("secret.vox");
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->mbEncrypted);
    const std::vector<uint8_t> file = HostBytes(mFolder, "secret.vox");
    for (int32_t i = 0; i < 130; ++i) {
        const auto at = file.begin() + voice->mHeaderLength + voice->mPacketPositions[i];
        const std::vector<uint8_t> stored(at, at + voice->GetPacketSize(i));
        EXPECT_EQ(stored != clip.mPackets[size_t(i)], i % 64 == 0) << "packet " << i;
    }
}

TEST_F(SoundDataTest, APacketOfEightBytesOrLessIsNeverEnciphered)
{
    VoiceData voice;
    std::vector<uint8_t> all;
    for (int32_t i = 0; i < 129; ++i) {
        voice.mPacketPositions.Add(int32_t(all.size()));
        // The three packets due for enciphering get 8, 12 and 9 bytes: one at the limit, two above
        // it with a tail that does not fill a block of eight.
        const size_t size = i == 0 ? 8 : i == 64 ? 12 : i == 128 ? 9 : 1;
        for (size_t b = 0; b < size; ++b)
            all.push_back(uint8_t(i + b));
    }
    voice.mAllPacketsSize = int32_t(all.size());
    voice.mpPacketBuffer = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(all.size())));
    std::copy(all.begin(), all.end(), voice.mpPacketBuffer);
    voice.EncipherPacketBuffer();
    const std::vector<uint8_t> after(voice.mpPacketBuffer, voice.mpPacketBuffer + all.size());
    for (int32_t i : {0, 64, 128}) {
        const int32_t at = voice.mPacketPositions[i];
        const int32_t size = voice.GetPacketSize(i);
        // Only whole blocks of eight are enciphered, and none in a packet of 8 bytes or less: 8
        // gives 0, 12 gives 8 and 9 gives 8, which leaves tails of 4 bytes and 1 byte as they
        // were.
        const int32_t enciphered = size > 8 ? size - size % 8 : 0;
        for (int32_t b = enciphered; b < size; ++b)
            EXPECT_EQ(after[size_t(at + b)], all[size_t(at + b)]) << "packet " << i << " byte " << b;
        // The first eight bytes must be unchanged exactly when nothing was enciphered, so this
        // fails both when packet 0 is touched and when packet 64 or 128 is skipped.
        EXPECT_EQ(std::equal(after.begin() + at, after.begin() + at + 8, all.begin() + at), enciphered == 0) << i;
    }
    EXPECT_EQ(after[1 + 8], all[1 + 8]);  // packet 1 is never touched
}

TEST_F(SoundDataTest, APacketLongerThanTheBitBufferDecodesFromItsFirstBytes)
{
    const Clip clip = WriteClip("tone.vox", 0.02);
    ASSERT_EQ(clip.mPackets.size(), 1u);
    std::vector<uint8_t> padded = clip.mPackets[0];
    for (size_t i = padded.size(); i < 2500; ++i)
        padded.push_back(uint8_t(i * 37));
    WriteRawClip("long_packet.vox", {padded}, [](VoiceData&) {});
    VoicePtr voice = LoadVoice("long_packet.vox");
    ASSERT_NE(voice, nullptr);
    SpeexDecoder decoder;
    ASSERT_TRUE(voice->OpenDecoder(decoder));
    int32_t last = -1;
    EXPECT_EQ(ReadRange(*voice, decoder, last, 0, kFrame), DecodeFrom(clip, 0));
}

TEST_F(SoundDataTest, APacketThatDoesNotDecodeIsSilenceWithALine)
{
    const Clip clip = WriteClip("tone.vox", 0.06);
    // Submode 9 does not exist in narrowband.
    const std::vector<uint8_t> broken = {0x48, 0x12, 0x34, 0x56, 0x78, 0x9A};
    // The first byte, 0x48, is 0100 1000 in bits: a 0 for narrowband, then 1001, which is submode
    // 9. It sits between two good packets so that the read has to carry on past the failure.
    WriteRawClip("broken.vox", {clip.mPackets[0], broken, clip.mPackets[2]}, [](VoiceData&) {});
    VoicePtr voice = LoadVoice("broken.vox");
    ASSERT_NE(voice, nullptr);
    SpeexDecoder decoder;
    ASSERT_TRUE(voice->OpenDecoder(decoder));
    int32_t last = -1;
    mConsole.Clear();
    const std::vector<int16_t> read = ReadRange(*voice, decoder, last, 0, 3 * kFrame);
    EXPECT_EQ(Slice(read, kFrame, kFrame), std::vector<int16_t>(kFrame, 0));
    // Only the packet before the broken one is compared with the clip's decode. The third is
    // decoded after a failure, so its samples need not equal those of an undamaged run.
    EXPECT_EQ(Slice(read, 0, kFrame), Slice(DecodeFrom(clip, 0), 0, kFrame));
    EXPECT_EQ(mConsole.Count("Failed to decode broken.vox"), 1u);
}

TEST_F(SoundDataTest, ADamagedHeaderFailsToLoadWithOneLineAndPlaysNothing)
{
    const Clip clip = WriteClip("good.vox", 0.06);
    // Each case keeps the three good packets and spoils one thing, so the line that names the
    // fault can have only one cause. Packet 2 made to start at 1, for example, lies before the
    // start of packet 1.
    const struct {
        const char* name;
        void (*edit)(VoiceData&);
        const char* fault;
        size_t cut = 0;  // bytes taken off the file's end
    } cases[] = {
        {"falling.vox", [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = 1; }, "positions fall"},
        {"negative.vox", [](VoiceData& v) { v.mPacketPositions.mpStorage[0] = -4; }, "positions fall"},
        {"outside.vox", [](VoiceData& v) { v.mPacketPositions.mpStorage[2] = v.mAllPacketsSize + 1; },
         "starts past its packets"},
        {"short.vox", [](VoiceData&) {}, "reach past the end", 10},
        {"mode9.vox", [](VoiceData& v) { v.mMode = 9; }, "names no Speex mode"},
        {"rate0.vox", [](VoiceData& v) { v.mSampleRate = 0; }, "not positive"},
        {"frame0.vox", [](VoiceData& v) { v.mPacketSamples = -160; }, "not positive"},
        {"nan.vox", [](VoiceData& v) { v.mLength = std::numeric_limits<float>::quiet_NaN(); }, "not a length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawClip(c.name, clip.mPackets, c.edit);
        if (c.cut > 0)
            std::filesystem::resize_file(mFolder / c.name, std::filesystem::file_size(mFolder / c.name) - c.cut);
        mConsole.Clear();
        EXPECT_EQ(LoadVoice(c.name), nullptr);
        EXPECT_EQ(LinesOutsideTheCache(mConsole), 1u);
        EXPECT_EQ(mConsole.Count(c.fault), 1u);
        mConsole.Clear();
        SoundData* data = Load(c.name);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetLibrarySound(), nullptr);
        EXPECT_EQ(LinesOutsideTheCache(mConsole), 1u);
    }
}

TEST_F(SoundDataTest, AClipInAnEncipheredStreamIsRefused)
{
    const Clip clip = WriteClip("good.vox", 0.06);
    VoicePtr good = LoadVoice("good.vox");
    ASSERT_NE(good, nullptr);
    // Written member by member through an ordinary (enciphering) stream.
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(GamePath("hidden.vox").c_str()), MetaStream::eMode_Write));
    // Header and packets are those of a clip that loads, so the kind of stream is the only reason
    // for the refusal.
    Meta::MetaOperation_SerializeDefault(good.get(), GetMetaClassDescription<VoiceData>(), nullptr, &stream);
    for (const auto& packet : clip.mPackets)
        stream.WriteData(packet.data(), int(packet.size()));
    ASSERT_TRUE(stream.Close());
    mConsole.Clear();
    EXPECT_EQ(LoadVoice("hidden.vox"), nullptr);
    EXPECT_EQ(mConsole.Count("must not be an enciphered stream"), 1u);
}

TEST_F(SoundDataTest, RewritingAHeaderKeepsThePacketsAndEnciphersThemWhenAsked)
{
    const Clip clip = WriteClip("plain.vox", 2.6);
    {
        VoicePtr voice = LoadVoice("plain.vox");
        ASSERT_NE(voice, nullptr);
        voice->mLength = 2.5f;
        EXPECT_EQ(Meta::PerformOperation(voice.get(), GetMetaClassDescription<VoiceData>(), nullptr, 29, nullptr),
                  eMetaOp_Succeed);
        voice->Encrypt();
        EXPECT_TRUE(mConsole.Contains("Encrypting \"plain.vox\""));
        EXPECT_EQ(Meta::PerformOperation(voice.get(), GetMetaClassDescription<VoiceData>(), nullptr, 29, nullptr),
                  eMetaOp_Succeed);
    }
    VoicePtr voice = LoadVoice("plain.vox");
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->mbEncrypted);
    EXPECT_FLOAT_EQ(voice->mLength, 2.5f);
    // Nothing but the header and the packets.
    EXPECT_EQ(HostBytes(mFolder, "plain.vox").size(), size_t(voice->mHeaderLength + voice->mAllPacketsSize));
    SpeexDecoder decoder;
    ASSERT_TRUE(voice->OpenDecoder(decoder));
    int32_t last = -1;
    const std::vector<int16_t> whole = DecodeFrom(clip, 0);
    // The stored length of 2.5 seconds would be 20000 samples, but the packets hold 20800 and all
    // are expected, so a read is bounded by the packets and not by mLength.
    EXPECT_EQ(ReadRange(*voice, decoder, last, 0, int64_t(whole.size())), whole);
}

namespace {

// A folder whose files cannot be replaced: every write of a whole file fails at its last step.
class RenameRefusingDirectory : public DirectoryWin32 {
public:
    using DirectoryWin32::DirectoryWin32;
    bool RenameFile(const String&, const String&) override { return false; }
};

} // namespace

TEST_F(SoundDataTest, AFailedHeaderRewriteLeavesTheOldFile)
{
    WriteClip("clip.vox", 0.4);
    const std::vector<uint8_t> before = HostBytes(mFolder, "clip.vox");
    mFolder.Write("locked/clip.vox", std::string_view(reinterpret_cast<const char*>(before.data()), before.size()));
    RenameRefusingDirectory locked(String("c:\\locked\\"), String((mFolder / "locked").c_str()), false);
    // The clip has to be opened from this directory and not from mFolder; otherwise its rename
    // would succeed and the operation would not fail.
    mFileSystem.AddDirectory(&locked, true);
    {
        VoicePtr voice = LoadVoice("clip.vox");
        ASSERT_NE(voice, nullptr);
        const int32_t headerLength = voice->mHeaderLength;
        voice->mLength = 9.0f;
        mConsole.Clear();
        EXPECT_EQ(Meta::PerformOperation(voice.get(), GetMetaClassDescription<VoiceData>(), nullptr, 29, nullptr),
                  eMetaOp_Fail);
        EXPECT_TRUE(mConsole.Contains("the old file stays"));
        // The header length says where the packets start in the file. As the old file stays, a new
        // value here would make later reads take packets from the wrong place.
        EXPECT_EQ(voice->mHeaderLength, headerLength);
    }
    EXPECT_EQ(HostBytes(mFolder, "locked/clip.vox"), before);
    // locked is a local, so the file system must let go of its address before it is destroyed; the
    // voice is already gone by the end of the scope above.
    mFileSystem.RemoveDirectoryA(&locked);
}

TEST_F(SoundDataTest, AVoiceClipsTypeAnswersItsLength)
{
    WriteClip("clip.vox", 0.4);
    VoicePtr voice = LoadVoice("clip.vox");
    ASSERT_NE(voice, nullptr);
    float length = 0.0f;
    MetaClassDescription* type = GetMetaClassDescription<VoiceData>();
    EXPECT_EQ(Meta::PerformOperation(voice.get(), type, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 0.4f);
    EXPECT_EQ(Meta::PerformOperation(voice.get(), type, nullptr, 17, nullptr), eMetaOp_Succeed);
    // A copy gets its own array of positions, so neither clip depends on the other's, and takes no
    // open file along.
    VoiceData copy(*voice);
    EXPECT_EQ(copy.GetPacketCount(), voice->GetPacketCount());
    EXPECT_NE(copy.mPacketPositions.mpStorage, voice->mPacketPositions.mpStorage);
    EXPECT_EQ(copy.mpFile, nullptr);
}

TEST_F(SoundDataTest, EncipheredPacketsOpenWithTheCipherKeySetting)
{
    const char kOtherKey[] = "another key for the tests";
    // The key must be set before the clip is written, as the same setting enciphers on writing and
    // deciphers on reading. The - 1 drops the string's closing zero from the key.
    ASSERT_TRUE(CipherKeySetting::Set(reinterpret_cast<const uint8_t*>(kOtherKey), sizeof(kOtherKey) - 1));
    VoiceClipOptions options;
    options.mbEncrypted = true;
    const Clip clip = WriteClip("other_key.vox", 0.4, options);
    const std::vector<int16_t> whole = DecodeFrom(clip, 0);
    auto readAll = [&] {
        VoicePtr voice = LoadVoice("other_key.vox");
        SpeexDecoder decoder;
        EXPECT_TRUE(voice && voice->OpenDecoder(decoder));
        int32_t last = -1;
        return voice ? ReadRange(*voice, decoder, last, 0, int64_t(whole.size())) : std::vector<int16_t>();
    };
    EXPECT_EQ(readAll(), whole);
    // The setting is shared by the whole program. Only packet 0 of these 20 is enciphered, the
    // next being 64, so it alone is compared.
    CipherKeySetting::Reset();
    // Under the default key packet 0 no longer opens.
    EXPECT_NE(Slice(readAll(), 0, kFrame), Slice(whole, 0, kFrame));
}
