// A dialog graph's lines as a player hears them on the real-time output path: SDL's disk driver
// plays the mix into a file at a sound card's pace while the frames run on the machine's clock.
// Bob says a 2 s line at 500 Hz, then Ann a 1 s line at 1000 Hz; the file tells how much of each
// was heard and how long the silence between them was. Each check reads the file, and each event
// happens at a time of the device's own clock (what it has played), so a busy machine makes the
// frames slower but changes no figure that is checked.
#include "CapturedAudio.h"
#include "DlgRunFixtures.h"

#include "animation/PlaybackController.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "language/Subtitle.h"
#include "platform/audio/ToneFiles.h"
#include "platform/os/ScopedEnv.h"
#include "audio/AudioSystem.h"
#include "sound/Sound.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dlgtest;
using WallClock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr double kWindow = 0.02;

// What each 20 ms of the device's left channel held: 1 for Bob's tone, 2 for Ann's, 0 otherwise.
std::vector<int> HeardLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 4;
    const auto left = [&](size_t frame) {
        return double(int16_t(uint16_t(uint8_t(bytes[4 * frame])) | uint16_t(uint8_t(bytes[4 * frame + 1])) << 8));
    };
    const size_t window = size_t(kWindow * kRate);
    std::vector<int> heard;
    for (size_t from = 0; from + window <= frames; from += window) {
        // The frequency from the span of the rising zero crossings, so that a window the line
        // ends or begins in reads the line's own.
        int cycles = -1;
        double first = 0.0, last = 0.0;
        double power = 0.0;
        for (size_t i = from + 1; i < from + window; ++i) {
            power += left(i) * left(i);
            if (left(i - 1) <= 0.0 && left(i) > 0.0) {
                const double at = double(i - 1) + left(i - 1) / (left(i - 1) - left(i));
                if (cycles++ < 0)
                    first = at;
                last = at;
            }
        }
        const double hertz = cycles >= 3 ? cycles * kRate / (last - first) : 0.0;
        const bool loud = std::sqrt(power / double(window)) > 0.05 * 32767.0;
        heard.push_back(!loud ? 0 : (hertz > 400.0 && hertz < 600.0 ? 1 : (hertz > 900.0 && hertz < 1100.0 ? 2 : 0)));
    }
    return heard;
}

// The device SDL plays to now; 0 when none.
SDL_AudioDeviceID PlayingDevice()
{
    for (SDL_AudioDeviceID id = 1; id < 64; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    }
    return 0;
}

// As SDL's event thread tells of a device gone (the event system up for it, as a game's window has it).
bool PushRemoved(SDL_AudioDeviceID device)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = device;
    removed.adevice.iscapture = 0;
    return SDL_PushEvent(&removed) == 1;
}

// Seconds of each line heard in the windows, and the windows Bob was last and Ann first heard in.
struct LinesHeard {
    explicit LinesHeard(const std::vector<int>& heard)
    {
        for (size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == 1) {
                bob += kWindow;
                lastBob = long(i);
            } else if (heard[i] == 2) {
                ann += kWindow;
                if (firstAnn < 0)
                    firstAnn = long(i);
            }
        }
        for (size_t i = 0; i < heard.size();) {
            size_t j = i;
            while (j < heard.size() && heard[j] == heard[i])
                ++j;
            runs += " " + std::to_string(heard[i]) + "x" + std::to_string(j - i);
            i = j;
        }
    }
    double bob = 0.0;
    double ann = 0.0;
    long lastBob = -1;
    long firstAnn = -1;
    // What was heard, in runs of windows ("1x50": Bob for a second), for a failure to show.
    std::string runs;
};

class DlgExchangeDeviceTest : public DlgRunTest {
protected:
    DlgExchangeDeviceTest() { DlgNode::SetInstanceMakerForTest(nullptr); }
    void SetUp() override
    {
        ASSERT_TRUE(mAudio.StartOnDevice());
        ASSERT_EQ(GetAudioSystem()->GetOutputName(), "sdl (disk)");
        GameClock::Reset();
        mPrefs = CachedSet("prefs.prop");
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("english")});
        FillLines(mpDlg->mLangDB);
        WriteVoice("bob.wav", 2.0, 500.0, 1);
        WriteVoice("ann.wav", 1.0, 1000.0, 2);
    }
    void TearDown() override
    {
        PlaybackController::KillAll();
        if (AreAllSoundsPaused())
            Sound::PauseAllSounds(false);
        SetAudioMuted(false);
        GameClock::Reset();
        mPrefs.Reset();
    }
    void WriteVoice(const char* name, double seconds, double hertz, uint32_t number)
    {
        const tone::Bytes wav = tone::Wav(tone::Sine(hertz, 0.5, seconds, kRate, 1), 1, kRate);
        mAudio.mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
        LanguageRes* record = mpDlg->mLangDB.GetRecord(RecordID(number));
        ASSERT_NE(record, nullptr);
        record->SetVoiceData(Handle<SoundData>(String(name)));
    }
    // One frame as the engine runs it, after the given time has passed on the machine's clock.
    int Frame(DlgNodeInstance& instance, double seconds)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const WallClock::time_point now = WallClock::now();
        GameClock::Advance(std::chrono::duration<float>(now - mLast).count());
        mLast = now;
        PlaybackController::UpdateAll(GameClock::FrameTime(), GameClock::RawFrameTime());
        if (GameClock::FrameTime() > 0.0f)
            UpdateAudio(GameClock::FrameTime());
        Periodic::CallAll();
        return instance.Update();
    }

    // Seconds the device has played since the audio system started, pauses and silence included.
    static double DevicePlayed() { return double(GetAudioSystem()->GetPlayedFrames()) / kRate; }
    // Seconds the device has written to its file: what it took from the mix, ahead of what it has
    // played by what it holds.
    double DeviceWritten() const
    {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(mAudio.DevicePath(), error);
        return error ? 0.0 : double(bytes / 4) / kRate;
    }

    CapturedAudio mAudio;
    Handle<PropertySet> mPrefs;
    WallClock::time_point mLast = WallClock::now();
};

// What happens a second into Bob's line: nothing, a frame that stalls for a second, the window
// losing the focus for two seconds while the frames go on (the mouse moving over it), or a skip.
// Bob is heard to his end unless skipped, and Ann follows him at once, not when the game's clock
// would have had his line end.
TEST_F(DlgExchangeDeviceTest, LinesAreHeardToTheirEndAndFollowEachOtherAtOnce)
{
    enum Event { eNothing, eStall, eFocusLoss, eSkip };
    struct Case {
        const char* name;
        Event event;
        double bobHeard;  // seconds, Bob's whole line
    };
    const Case cases[] = {
        {"steady", eNothing, 2.0},
        {"a frame stalled for a second", eStall, 2.0},
        {"the focus away for two seconds", eFocusLoss, 2.0},
        {"skipped", eSkip, 2.0},
    };
    uint64_t node = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitializeAudio());  // a new file for each case
        auto* exchange = Add<DlgNodeExchange>(++node);
        for (uint32_t number : {1u, 2u})
            exchange->AddLine()->mLangResProxy.SetID(RecordID(number));
        Ptr<DlgContext> context = NewContext();
        Ptr<DlgNodeInstance> instance(exchange->CreateInstance(context.Get()));
        mLast = WallClock::now();
        ASSERT_EQ(instance->Update(), 2);
        const double start = DevicePlayed();
        bool done = false;
        double awayUntil = -1.0;
        // A busy machine may hold a frame back for a while, and the device plays on meanwhile: the
        // longest stretch of the device's time between two frames (the stalled one aside) is what
        // Ann may wait after Bob, and a skip acts in the frame after it was asked for.
        double longestBetweenFrames = 0.0;
        double skipAt = -1.0, skipDone = -1.0;
        // The file as it stood when the skip's frame ended, and as it stood once it had grown past
        // that: the mix the device had taken by the skip is all in the file then, whatever the
        // device held ahead of its played count.
        double writtenAtSkip = -1.0, writtenPastSkip = -1.0;
        int result = 2;
        for (int frames = 0; result == 2; ++frames) {
            const double at = DevicePlayed() - start;
            // Bob's line and Ann's are 3 s of sound; a device that stood still would leave the
            // dialog where it is, which only a hang of minutes tells.
            ASSERT_LT(frames, 60000) << "the dialog never ends";
            double frame = 0.01;
            if (!done && at >= 1.0) {
                done = true;
                if (c.event == eStall) {
                    frame = 1.0;
                } else if (c.event == eFocusLoss) {
                    // What the window does when it is left, and when it is back.
                    Sound::PauseAllSounds(true);
                    SetAudioMuted(true);
                    awayUntil = at + 2.0;
                } else if (c.event == eSkip) {
                    EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(-1), 1);
                    skipAt = at;
                }
            }
            if (awayUntil > 0.0 && at >= awayUntil) {
                SetAudioMuted(false);
                Sound::PauseAllSounds(false);
                awayUntil = -1.0;
            }
            result = Frame(*instance, frame);
            const double after = DevicePlayed() - start;
            // The stalled frame counts too when a held-back machine had it reach Bob's end.
            if (frame < 0.5 || at > c.bobHeard - 0.2)
                longestBetweenFrames = std::max(longestBetweenFrames, after - at);
            if (skipAt >= 0.0 && skipDone < 0.0) {
                skipDone = after;
                writtenAtSkip = DeviceWritten();
            } else if (writtenAtSkip >= 0.0 && writtenPastSkip < 0.0 && DeviceWritten() > writtenAtSkip) {
                writtenPastSkip = DeviceWritten();
            }
        }
        EXPECT_EQ(result, 3);
        // What the device still holds of Ann is played before the file is read.
        const double ended = DevicePlayed();
        for (int i = 0; i < 30 || DevicePlayed() - ended < 0.3; ++i) {
            ASSERT_LT(i, 30000) << "the device stands still";
            Frame(*instance, 0.01);
        }
        PlaybackController::KillAll();
        ShutdownAudio();

        const std::vector<int> heard = HeardLines(mAudio.DevicePath());
        double bob = 0.0, ann = 0.0;
        long lastBob = -1, firstAnn = -1;
        for (size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] == 1) {
                bob += kWindow;
                lastBob = long(i);
            } else if (heard[i] == 2) {
                ann += kWindow;
                if (firstAnn < 0)
                    firstAnn = long(i);
            }
        }
        // A machine that held the test back past Bob's end skips Ann instead: nothing of the skip
        // is left to check then.
        const bool skipFoundBob = skipAt >= 0.0 && skipAt < c.bobHeard - 0.1;
        if (c.event != eSkip) {
            EXPECT_NEAR(bob, c.bobHeard, 0.1) << "Bob heard for as long as his line went";
        } else if (skipFoundBob) {
            // Where Bob was last heard, on the device's clock as the file counts it from its start.
            double bobEnds = 0.0;
            for (size_t i = 0; i < heard.size(); ++i)
                if (heard[i] == 1)
                    bobEnds = double(i + 1) * kWindow;
            EXPECT_GE(bobEnds, start + skipAt - 0.1) << "Bob heard until the skip";
            // Bob's last window may reach a window past the cut, and the cut fades over 5 ms.
            ASSERT_GE(writtenPastSkip, 0.0) << "the device's file never grew after the skip";
            EXPECT_LE(bobEnds, writtenPastSkip + kWindow + 0.005) << "Bob cut in the frame of the skip";
        }
        if (c.event != eSkip || skipFoundBob) {
            EXPECT_NEAR(ann, 1.0, 0.1) << "Ann heard to her end";
        }
        if (c.event == eSkip && !skipFoundBob)
            continue;
        ASSERT_GE(lastBob, 0);
        ASSERT_GE(firstAnn, 0);
        // What was heard, in runs of windows ("1x50": Bob for a second), for a failure to show.
        std::string runs;
        for (size_t i = 0; i < heard.size();) {
            size_t j = i;
            while (j < heard.size() && heard[j] == heard[i])
                ++j;
            runs += " " + std::to_string(heard[i]) + "x" + std::to_string(j - i);
            i = j;
        }
        const double gap = double(firstAnn - lastBob - 1) * kWindow;
        EXPECT_GE(gap, -0.001) << "Ann waits for Bob:" << runs;
        // Bob's end is seen by the first frame after it and Ann's start reaches the device by the
        // next pull of the mix, each at most the longest stretch between frames late.
        EXPECT_LT(gap, 2.0 * longestBetweenFrames + 0.15) << "Ann follows Bob at once:" << runs;
    }
}

// The output lost in the middle of Bob's line, and back half a second later (SDL's disk driver
// cannot write its file meanwhile, so the device opened again plays into a second one). Bob's line
// is read for longer than the loss: when the output is back his voice goes on from where it was
// held, and his line keeps to it as heard, Ann following at once when it ends, not when his line's
// clock would have had it end.
TEST_F(DlgExchangeDeviceTest, ALineWhoseOutputIsLostAndBackKeepsToItsVoiceAsHeard)
{
    mpDlg->mLangDB.GetRecord(RecordID(1))->mLengthOverride = 3.0f;
    const std::string after = mAudio.mFolder / "after.raw";
    ScopedEnv env;
    auto* exchange = Add<DlgNodeExchange>(10);
    for (uint32_t number : {1u, 2u})
        exchange->AddLine()->mLangResProxy.SetID(RecordID(number));
    Ptr<DlgContext> context = NewContext();
    Ptr<DlgNodeInstance> instance(exchange->CreateInstance(context.Get()));
    mLast = WallClock::now();
    ASSERT_EQ(instance->Update(), 2);
    const WallClock::time_point start = WallClock::now();
    double backAt = -1.0;
    int result = 2;
    while (result == 2) {
        const double at = std::chrono::duration<double>(WallClock::now() - start).count();
        ASSERT_LT(at, 30.0) << "the dialog never ends";
        if (backAt < 0.0 && at >= 0.8) {
            // Lost, and not to be had again until the file can be written.
            env.Set("SDL_DISKAUDIOFILE", (mAudio.mFolder / "no such folder/x.raw").c_str());
            const SDL_AudioDeviceID device = PlayingDevice();
            ASSERT_NE(device, 0u);
            ASSERT_TRUE(PushRemoved(device));
            backAt = at + 0.5;
        }
        if (backAt > 0.0 && at >= backAt) {
            env.Set("SDL_DISKAUDIOFILE", after.c_str());
            backAt = 1e9;
        }
        result = Frame(*instance, 0.01);
    }
    EXPECT_EQ(result, 3);
    for (int i = 0; i < 30; ++i)
        Frame(*instance, 0.01);
    PlaybackController::KillAll();
    ShutdownAudio();

    const LinesHeard before(HeardLines(mAudio.DevicePath()));
    const LinesHeard back(HeardLines(after));
    EXPECT_GT(before.bob, 0.1) << "Bob heard before the loss:" << before.runs;
    EXPECT_NEAR(before.bob + back.bob, 2.0, 0.1) << "Bob heard whole:" << before.runs << " |" << back.runs;
    EXPECT_NEAR(back.ann, 1.0, 0.1) << "Ann heard to her end:" << back.runs;
    ASSERT_GE(back.lastBob, 0) << back.runs;
    ASSERT_GE(back.firstAnn, 0) << back.runs;
    const double gap = double(back.firstAnn - back.lastBob - 1) * kWindow;
    EXPECT_GE(gap, -0.001) << "Ann waits for Bob:" << back.runs;
    EXPECT_LT(gap, 0.15) << "Ann follows Bob at once:" << back.runs;
}

} // namespace
