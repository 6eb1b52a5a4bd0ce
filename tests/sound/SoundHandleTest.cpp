// Handles to sound resources as other resources store them, and copies of the header types made
// through their descriptions.
#include "SoundDataTestEnv.h"

#include "meta/MetaContainerTypes.h"
#include "resources/HandleBase.h"

#include <new>

using namespace soundtest;

namespace {

// Runs the serialize operation that the description of T supplies. The same call writes or reads,
// depending on the mode the stream was opened in, so a test can use it for both directions.
template <class T>
int Serialize(T& object, MetaStream& stream)
{
    return Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &stream);
}

} // namespace

TEST_F(SoundDataTest, HandleArraysStoreTheNamesAndBindThemWhenRead)
{
    // The stream holds three values back to back: music, effects, line. The reads further down
    // must keep this order and these types.
    DCArray<Handle<AudioData>> music;
    music.AppendElement(Handle<AudioData>(String("theme.aud")));
    // An element with no name must still take its place in the array: the array read back has to
    // have size 2, with an empty handle at index 1.
    music.AppendElement(Handle<AudioData>());
    DCArray<Handle<SoundData>> effects;
    effects.AppendElement(Handle<SoundData>(String("door.wav")));
    effects.AppendElement(Handle<SoundData>(String("line01.vox")));
    Handle<VoiceData> line(String("line02.vox"));
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String(GamePath("handles.bin").c_str()), MetaStream::eMode_Write));
        EXPECT_EQ(Serialize(music, out), eMetaOp_Succeed);
        EXPECT_EQ(Serialize(effects, out), eMetaOp_Succeed);
        EXPECT_EQ(Serialize(line, out), eMetaOp_Succeed);
        // Closed before the file is opened again for reading, so that the reader finds all three
        // values in it.
        ASSERT_TRUE(out.Close());
    }

    DCArray<Handle<AudioData>> musicIn;
    DCArray<Handle<SoundData>> effectsIn;
    Handle<VoiceData> lineIn;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("handles.bin"), MetaStream::eMode_Read));
    EXPECT_EQ(Serialize(musicIn, in), eMetaOp_Succeed);
    EXPECT_EQ(Serialize(effectsIn, in), eMetaOp_Succeed);
    EXPECT_EQ(Serialize(lineIn, in), eMetaOp_Succeed);
    EXPECT_FALSE(in.IsFailed());

    ASSERT_EQ(musicIn.GetSize(), 2);
    EXPECT_STREQ(musicIn[0].GetObjectName().CStr(), "theme.aud");
    // The name alone was given to the handle; the type it reports comes from the handle's own
    // template argument.
    EXPECT_EQ(musicIn[0].GetObjectDescription(), GetMetaClassDescription<AudioData>());
    EXPECT_TRUE(musicIn[1].IsEmpty());
    ASSERT_EQ(effectsIn.GetSize(), 2);
    // A voice clip named through sound data is sound data.
    EXPECT_STREQ(effectsIn[1].GetObjectName().CStr(), "line01.vox");
    EXPECT_EQ(effectsIn[1].GetObjectDescription(), GetMetaClassDescription<SoundData>());
    EXPECT_EQ(effectsIn[0], effects[0]);
    EXPECT_STREQ(lineIn.GetObjectName().CStr(), "line02.vox");
    EXPECT_EQ(lineIn.GetObjectDescription(), GetMetaClassDescription<VoiceData>());
}

TEST_F(SoundDataTest, CopiesOfTheHeaderTypesKeepTheirFieldsAndOwnTheirStorage)
{
    WriteClip("line.vox", 1.0);
    VoicePtr voice(SoundMeta::LoadVoiceData(String("line.vox")));
    ASSERT_NE(voice, nullptr);
    MetaClassDescription* voiceType = GetMetaClassDescription<VoiceData>();
    // Raw bytes with the size and alignment of the type. CopyConstruct builds the object in them,
    // so no destructor runs by itself and Destroy has to be called by hand.
    alignas(VoiceData) unsigned char voiceCopy[sizeof(VoiceData)];
    ASSERT_TRUE(voiceType->CopyConstruct(voiceCopy, voice.get()));
    // The array's own pointer refers to bytes; launder gives one that refers to the object now
    // living there.
    auto* clip = std::launder(reinterpret_cast<VoiceData*>(voiceCopy));
    EXPECT_FLOAT_EQ(clip->mLength, 1.0f);
    EXPECT_EQ(clip->mSampleRate, voice->mSampleRate);
    EXPECT_EQ(clip->mHeaderLength, voice->mHeaderLength);
    ASSERT_EQ(clip->GetPacketCount(), voice->GetPacketCount());
    // Equal counts with different storage mean the positions were duplicated, not shared. The last
    // position is compared next, to show the copying reached the end.
    EXPECT_NE(clip->mPacketPositions.mpStorage, voice->mPacketPositions.mpStorage);
    EXPECT_EQ(clip->mPacketPositions[clip->GetPacketCount() - 1],
              voice->mPacketPositions[voice->GetPacketCount() - 1]);
    voiceType->Destroy(clip);
    // The original still has its positions once the copy is gone.
    EXPECT_EQ(voice->GetPacketCount(), 50);

    // Filled by hand, with no file behind it. Each number differs from the others, so a field
    // copied into the wrong place would show.
    AudioData audio;
    audio.mFilename = String("theme.wav");
    audio.mLength = 2.5f;
    audio.mChannels = 2;
    audio.mSamplesPerSec = 44100;
    audio.mHeaderLength = 61;
    MetaClassDescription* audioType = GetMetaClassDescription<AudioData>();
    alignas(AudioData) unsigned char audioCopy[sizeof(AudioData)];
    ASSERT_TRUE(audioType->CopyConstruct(audioCopy, &audio));
    auto* header = std::launder(reinterpret_cast<AudioData*>(audioCopy));
    EXPECT_STREQ(header->mFilename.CStr(), "theme.wav");
    EXPECT_FLOAT_EQ(header->mLength, 2.5f);
    EXPECT_EQ(header->mChannels, 2);
    EXPECT_EQ(header->mSamplesPerSec, 44100u);
    EXPECT_EQ(header->mHeaderLength, 61);
    audioType->Destroy(header);
    // The name must still be readable after the copy's string has been destroyed.
    EXPECT_STREQ(audio.mFilename.CStr(), "theme.wav");
}
