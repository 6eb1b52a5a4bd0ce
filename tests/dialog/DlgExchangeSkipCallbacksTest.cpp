// Skips of a dialog graph's lines asked from callbacks: every caller at every moment of a line.
#include "DlgExchangeFixtures.h"

namespace {

using namespace dlgtest;
using namespace dlgexchangetest;

// Skips asked from any callback, at any moment of a line: the create callback of the line as it
// shows, the destroy callback of the line before it as that one ends by itself, a key's callback
// (run after the dialogs' pass), a controller's end and a script woken by its timer, each set off
// as the line begins, in its middle or as the line before ends. n skips skip n lines, counting
// from the line showing or beginning then (a line gone by itself takes none); the line after them
// begins in the update of the skips (a key's callback comes after the pass: in the next); the
// voices of the lines skipped are never mixed, and one skipped before its text showed is never
// started. Said by one-line exchanges (as "zarnres dialog" writes a dialog) and by one exchange of
// the four lines.
TEST_F(LineSkipTest, SkipsFromAnyCallbackAtAnyMomentEndTheLinesVoiceAndBeginTheNext)
{
    LanguageRes& dee = mpDlg->mLangDB.mLanguageResources[ULong32(RecordID(4))];
    dee.SetID(RecordID(4));
    dee.SetPrefix(String("DEE"), LanguageInfo("english"));
    dee.SetText(String("Later"), LanguageInfo("english"));
    const tone::Bytes wav = tone::Wav(tone::Sine(1100.0, 0.5, kLineSeconds, 22050, 1), 1, 22050);
    mAudio.mFolder.Write("dee.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    dee.SetVoiceData(Handle<SoundData>(String("dee.wav")));

    using namespace skipcallers;
    const char* const kMoments[] = {"as Ann's line begins", "in the middle of Ann's line", "as Bob's line ends"};
    const char* const kCalls[] = {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine()",
                                  "AdvanceActiveSubtitles()"};
    const char* const kSpeakers[] = {"BOB", "ANN", "CAL", "DEE"};
    const char* const kVoices[] = {"bob.wav", "ann.wav", "cal.wav", "dee.wav"};
    ASSERT_EQ(Run(Script("prefs.prop", "SubtitleGetPrefix")), "");
    const auto start = [&](bool oneLineExchanges) {
        std::vector<DlgNode*> nodes;
        if (oneLineExchanges) {
            for (uint32_t number : {1u, 2u, 3u, 4u}) {
                auto* node = Add<DlgNodeExchange>(mNextNode++);
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
                nodes.push_back(node);
            }
        } else {
            auto* node = Add<DlgNodeExchange>(mNextNode++);
            for (uint32_t number : {1u, 2u, 3u, 4u})
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
            nodes.push_back(node);
        }
        Chain(nodes);
        mpDlg->RebuildNodeIndex();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), nodes.front()->mDlgObjID, false);
    };
    const auto frameNumber = [&] { return "frame = " + std::to_string(mFrame + 1); };
    const auto global = [&](const std::string& expression) {
        EXPECT_EQ(Run("said = tostring(" + expression + ")"), "");
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "said");
    };
    for (const Caller& caller : Callers("prefs.prop")) {
        for (Moment moment : caller.moments) {
            for (bool oneLineExchanges : {true, false}) {
                for (const char* call : kCalls) {
                    for (int skips : {1, 2}) {
                        SCOPED_TRACE(std::string(caller.name) + " " + kMoments[moment] + ", " +
                                     (oneLineExchanges ? "one-line exchanges" : "an exchange of four lines") + ", " +
                                     call + " x" + std::to_string(skips));
                        mFrame = 0;
                        // The controller whose end asks the skips.
                        Ptr<PlaybackController> probe = new PlaybackController();
                        probe->mName = Symbol("probe");
                        probe->mCompletedCallbacks.PushBack(LUAFunction::ConstructFromName(String("OnProbeEnd")));
                        probe->SetLength(1000.0f);
                        probe->Play();
                        ASSERT_EQ(Run(Cell(caller, moment, call, skips, "ANN", "BOB")), "");
                        int32_t run = -1;
                        Frame([&] {
                            EXPECT_EQ(Run(frameNumber()), "");
                            run = start(oneLineExchanges);
                            EXPECT_EQ(Run("run = " + std::to_string(run)), "");
                        });
                        const int next = 1 + skips;
                        for (int i = 0; i < 60 && Showing() != kSpeakers[next]; ++i) {
                            const bool middle = moment == eMiddle && Showing() == "ANN" &&
                                                global("fired") == "false" && mFrame >= std::stoi(global("began.ANN")) + 3;
                            Frame([&] {
                                EXPECT_EQ(Run(frameNumber()), "");
                                if (middle) {
                                    EXPECT_EQ(Run("fired = true " + caller.trigger), "");
                                }
                            });
                        }
                        EXPECT_EQ(global("fired"), "true");
                        EXPECT_EQ(Showing(), kSpeakers[next]);
                        EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[next]});
                        const int skippedAt = std::stoi(global("skippedAt"));
                        const int began = std::stoi(global(std::string("began.") + kSpeakers[next]));
                        EXPECT_EQ(began, skippedAt + (caller.afterPass ? 1 : 0))
                            << "the next line begins in the update of the skips";
                        Frame();
                        EXPECT_EQ(Showing(), kSpeakers[next]) << "and goes on";
                        DlgManager::Get()->StopInstance(run, true);
                        probe = nullptr;
                        PlaybackController::KillAll();
                        const std::string log = mAudio.StopAndReadLog();
                        ASSERT_TRUE(mAudio.Restart());
                        EXPECT_GE(UpdateOf(log, "end", "bob.wav"), 0) << "Bob is heard whole\n" << log;
                        for (int skipped = 1; skipped < next; ++skipped) {
                            const int started = UpdateOf(log, "start", kVoices[skipped]);
                            if (moment == eMiddle && skipped == 1) {
                                EXPECT_GE(started, 0) << log;
                                continue;
                            }
                            if (caller.afterPass && skipped == 1) {
                                // Begun and skipped in one frame: nothing of it reaches the mix.
                                if (started >= 0) {
                                    EXPECT_EQ(UpdateOf(log, "stop", kVoices[skipped]), started) << log;
                                }
                                continue;
                            }
                            // A skip asked before its text showed, or by its text's own callbacks,
                            // comes before its voice starts.
                            EXPECT_EQ(started, -1) << kVoices[skipped] << " is never started\n" << log;
                        }
                    }
                }
            }
        }
    }
    ASSERT_EQ(Run("SubtitleSetCreateCallback(nil) SubtitleSetDestroyCallback(nil)"), "");
}

} // namespace
