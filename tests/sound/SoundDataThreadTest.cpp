// Voice clips streamed by a real output thread while the game thread opens, plays and sweeps
// others away under it: run under the asan preset, this is the check that the mixing thread
// only ever reads clips that are still there.
#include "SoundDataTestEnv.h"

using namespace soundtest;

TEST_F(SoundDataTest, StreamsReadOnTheOutputThreadWhileTheGameThreadSweepsOthersAway)
{
    WriteClip("line.vox", 1.5);
    WriteClip("short.vox", 0.4);
    WriteClip("long.vox", 0.8);
    WriteWav("chime.wav", 0.2);
    ShutdownAudio();
    mEnv.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(InitializeAudio());
    ASSERT_EQ(GetAudioSystem()->GetOutputProblem(), "");

    SoundData line{String("line.vox")};
    ASSERT_NE(line.GetLibrarySound(), nullptr);
    line.AddUser();  // kept through every sweep
    audio::Channel playing = Play(line.GetLibrarySound());

    // Until the output thread has mixed a good while of the line (bounded, so no hang).
    uint32_t start = 0, now = 0;
    playing.GetPosition(&start, audio::TimeUnit::kMs);
    int rounds = 0;
    uint32_t heard = 0;
    for (; rounds < 20000 && heard < 400; ++rounds) {
        SoundData shortClip{String("short.vox")}, longClip{String("long.vox")}, chime{String("chime.wav")};
        for (SoundData* data : {&shortClip, &longClip, &chime}) {
            if (audio::Sound* sound = data->GetLibrarySound())
                Play(sound);
        }
        SoundData::FreeSoundMemory(true);
        EXPECT_EQ(longClip.GetImpl(), nullptr);
        UpdateAudio(0.0f);
        if (playing.GetPosition(&now, audio::TimeUnit::kMs) == audio::Result::kOk)
            heard += now >= start ? now - start : now + 1500 - start;
        start = now;
    }
    EXPECT_GE(heard, 400u) << "after " << rounds << " rounds";
    line.RemoveUser(nullptr);
}

// A second channel on a streamed clip opens the clip again. Other sound data made for the same
// file (under another extension's name, or after the cache let go of the first) may be open too,
// and go while the first still plays: each reader reads the clip of the sound it serves, held for
// as long as it reads.
TEST_F(SoundDataTest, EachReaderOfAClipHoldsTheClipOfItsOwnSoundWhateverElseIsMadeForTheFile)
{
    WriteClip("twice.vox", 1.5);
    SoundData first{String("twice.vox")};
    ASSERT_NE(first.GetLibrarySound(), nullptr);
    ASSERT_TRUE(first.GetImpl()->mbIsStream);
    Play(first.GetLibrarySound());
    {
        SoundData second{String("twice.vox")};
        ASSERT_NE(second.GetLibrarySound(), nullptr);
        // The first goes to the open list's tail, behind the second.
        first.AddUser();
        Play(first.GetLibrarySound());
        UpdateAudio(0.1f);
    }
    for (int frame = 0; frame < 14; ++frame)
        UpdateAudio(0.1f);
    first.RemoveUser(nullptr);
    const std::vector<int16_t> mix = FinishCapture();
    // Both channels play the clip whole, in step: twice its level, to its end.
    EXPECT_GT(Rms(mix, 2205, 63000), 0.5 * 32767 * 0.5);
}
