// The stand-in output over a gap (it takes nothing for a while, then takes the mix again): the mix
// taken again starts from silence with a fade-in and holds only what plays now, whatever happened
// meanwhile, and a gap long enough is told twice at most: when seen, and with its length when over.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include "audio/CaptureAudioOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace audio;

namespace {

// Filled by Tell, which has only globals to write to. Each case clears it first, or lines from the
// case before would count in its totals.
std::vector<std::string> gTold;

// Keeps the two kinds of gap notice that come with text, marked "went: " or "back: ", and answers
// kOk to everything else. The text is copied into a string, so the list does not depend on the
// caller's buffer.
Result Tell(AudioSystem*, SystemCallbackType type, void* text, void*)
{
    if ((type == SystemCallbackType::kOutputLost || type == SystemCallbackType::kOutputReopened) && text)
        gTold.push_back((type == SystemCallbackType::kOutputLost ? "went: " : "back: ") +
                        std::string(static_cast<const char*>(text)));
    return Result::kOk;
}

// The hold is a static setting that outlasts a case's system; this clears it however the case is
// left, so the next one does not start held.
struct LetGoAtEnd {
    ~LetGoAtEnd() { CaptureAudioOutput::SetHeldForTest(false); }
};

// Counts lines containing the part, not equal to it, so a shorter part also counts the lines a
// longer one finds.
int Told(const std::string& part)
{
    int count = 0;
    for (const std::string& line : gTold)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

std::string AllTold()
{
    std::string all;
    for (const std::string& line : gTold)
        all += line + "\n";
    return all;
}

} // namespace

TEST(OutputGapTest, AMixTakenAgainAfterAGapStartsFromSilenceWithWhatPlaysNowAndALongGapIsToldOnce)
{
    enum Meanwhile { kStoppedAndAnotherBegan, kTurnedDown, kNothingChanged };
    struct Case {
        const char* name;
        float gapSeconds;
        float frameSeconds;  // of the updates during the gap
        Meanwhile meanwhile;
        bool told;
    };
    const Case cases[] = {
        {"a short stall, another sound begun meanwhile", 0.3f, 0.02f, kStoppedAndAnotherBegan, false},
        {"a long stall, another sound begun meanwhile", 1.5f, 0.02f, kStoppedAndAnotherBegan, true},
        {"a long stall, the sound turned down meanwhile", 1.5f, 0.02f, kTurnedDown, true},
        {"a long stall, nothing changed", 1.2f, 0.02f, kNothingChanged, true},
        {"a single long frame standing still", 2.0f, 2.0f, kNothingChanged, true},
    };
    // Both tones fit a whole number of waves into their second (300 and 1000), so they loop
    // without a seam and a large step can only come from the gap.
    const std::vector<int16_t> oldTone = tone::Sine(300.0, 0.8, 1.0, 44100, 1);
    const std::vector<int16_t> newTone = tone::Sine(1000.0, 0.5, 1.0, 44100, 1);
    const double full = 32767.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTold.clear();
        LetGoAtEnd letGo;
        CaptureRun run;
        run.System().SetCallback(Tell);
        Sound* oldSound = run.Load("old.wav", tone::Wav(oldTone, 1, 44100), kModeLoopNormal);
        Sound* newSound = run.Load("new.wav", tone::Wav(newTone, 1, 44100), kModeLoopNormal);
        Channel oldChannel = run.Play(oldSound);
        // Not a whole number of the tone's waves: the gap comes mid-waveform.
        run.Update(0.021f, 15);
        // The held output adds nothing to the capture, so the first sample taken after the gap
        // lands at this index.
        const size_t gapAt = 2 * size_t(run.System().GetPlayedFrames());  // samples before the gap
        CaptureAudioOutput::SetHeldForTest(true);
        // What changes, changes in the gap's last update.
        const int updates = int(c.gapSeconds / c.frameSeconds + 0.5f);
        for (int i = 0; i < updates; ++i) {
            if (i == updates - 1 && c.meanwhile == kStoppedAndAnotherBegan) {
                oldChannel.Stop();
                run.Play(newSound);
            } else if (i == updates - 1 && c.meanwhile == kTurnedDown) {
                oldChannel.SetVolume(0.2f);
            }
            run.Update(c.frameSeconds);
        }
        CaptureAudioOutput::SetHeldForTest(false);
        run.Update(0.02f, 10);
        const std::vector<int16_t> heard = run.Finish();
        // The checks below read up to 0.1 s past the gap, which is 4410 stereo frames or 8820
        // samples.
        ASSERT_GT(heard.size(), gapAt + 2 * 4410);

        // The steepest change the expected tone makes by itself, about 2330 for the new one and
        // 1120 for the old.
        const int ownStep = c.meanwhile == kStoppedAndAnotherBegan ? LargestStep(AsHeard(newTone, 1))
                                                                   : LargestStep(AsHeard(oldTone, 1));
        EXPECT_LT(std::abs(int(heard[gapAt])), ownStep + 200) << "it starts from silence";
        // The first change compared is between the gap's first two frames, so the cut from the
        // last frame before the gap is not counted.
        EXPECT_LE(LargestStep(heard, 0, gapAt / 2, gapAt / 2 + 2000), ownStep + 200) << "no step on taking the mix again";
        // Seconds into the capture, from where the gap was.
        const double at = double(gapAt / 2) / 44100.0;
        if (c.meanwhile == kStoppedAndAnotherBegan) {
            EXPECT_LT(LevelOfPitch(heard, 300.0, at, at + 0.02), 0.02 * 0.8 * full) << "the stopped sound is not heard";
            EXPECT_GT(LevelOfPitch(heard, 1000.0, at + 0.02, at + 0.1), 0.5 * 0.5 * full) << "the new one is";
        } else {
            const double volume = c.meanwhile == kTurnedDown ? 0.2 : 1.0;
            EXPECT_LT(LevelOfPitch(heard, 300.0, at, at + 0.01), 0.6 * volume * 0.8 * full)
                << "it fades in, at the volume it has now";
            // The window opens 20 ms in, past the fade. Turned down to 0.2, the level should be
            // near 5243, give or take 1311.
            EXPECT_NEAR(LevelOfPitch(heard, 300.0, at + 0.02, at + 0.1), volume * 0.8 * full, 0.05 * 0.8 * full)
                << "at the volume it has now";
        }
        if (c.told) {
            // Updates of 0.02 s see the gap as it reaches half a second; a single 2 s frame jumps
            // past that, so its notice gives another length.
            EXPECT_EQ(Told("has played nothing for 0.5 s"), c.frameSeconds < 0.5f ? 1 : 0) << AllTold();
            EXPECT_EQ(Told("has played nothing for"), 1) << AllTold();
            EXPECT_EQ(Told("plays again after " + GapNotices::Length(c.gapSeconds) + " of nothing"), 1)
                << AllTold();
            EXPECT_EQ(gTold.size(), 2u) << AllTold();
        } else {
            EXPECT_TRUE(gTold.empty()) << AllTold();
        }
    }
}
