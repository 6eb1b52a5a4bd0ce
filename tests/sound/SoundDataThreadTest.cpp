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
