// The voices of an exchange's lines: one that cannot be heard, for any reason, leaves its line up
// for its reading time with one console line; a language opened mid-line; an output that is
// lost while a line is said.
#include "DlgExchangeFixtures.h"

namespace {

using namespace dlgtest;
using namespace dlgexchangetest;

// A voice that cannot play, for whatever reason it goes unheard, leaves its line's text up for as
// long as the text takes to read (Bob's "Hello" takes the least, one second), with one line that
// names the voice and why, on the console or the debugger output alike; the dialog goes on.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseVoiceCannotPlayShowsItsTextForItsReadingTime)
{
    mAudio.mFolder.Write("damaged.wav", "RIFF....WAVEjunk");
    mAudio.mFolder.Write("damaged.vox", "junk in place of a voice header");
    mAudio.mFolder.Write("damaged.aud", "junk in place of a voice header");
    mAudio.mFolder.Write("nothing.wav", "");
    ASSERT_EQ(::mkfifo((mAudio.mFolder / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((mAudio.mFolder / "folder.wav").c_str(), 0700), 0);
    WriteVoice("held.wav", 2.0, 440.0);
    WriteVoice("crowded.wav", 2.0, 440.0);
    WriteVoice("lost.wav", 2.0, 440.0);
    WriteVoice("empty.wav", 0.0, 440.0);
    WriteVoice("effect.wav", 3.0, 330.0);  // played from memory, as often as asked
    // A stream plays twice at most: each effect has a file of its own.
    for (int i = 0; i < 24; ++i)
        WriteVoice(("effect" + std::to_string(i) + ".wav").c_str(), 3.0, 330.0);
    enum Crowd { kNone, kHeard, kAll };
    struct Case {
        const char* voice;
        const char* reason;
        Crowd crowd;       // every heard channel, or every channel, held by effects of a higher priority
        bool outputLost;   // the output plays nothing from before the line begins
    };
    const Case cases[] = {{"gone.wav", "its file is missing", kNone, false},
                          {"damaged.wav", "(", kNone, false},
                          {"damaged.vox", "(", kNone, false},
                          {"damaged.aud", "(", kNone, false},
                          {"nothing.wav", "(", kNone, false},
                          {"pipe.wav", "(", kNone, false},
                          {"folder.wav", "(", kNone, false},
                          {"empty.wav", "(", kNone, false},
                          {"held.wav", "sounds that matter more hold every channel", kHeard, false},
                          {"crowded.wav", "no channel is free for it", kAll, false},
                          {"lost.wav", "the sound output plays nothing", kNone, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        mCapture.Clear();
        DebugLines debug;
        Voice(1, c.voice);
        std::vector<Ptr<PlaybackController>> effects;
        const int crowd = c.crowd == kHeard ? 24 : c.crowd == kAll ? 24 + audio::AudioSystem::kMaxVirtualChannels : 0;
        if (SoundData* sample = Handle<SoundData>(String("effect.wav")).GetObject())
            sample->mFlags |= SoundData::eLoadAsSample;
        for (int i = 0; i < crowd; ++i) {
            effects.emplace_back(new PlaybackController());
            effects.back()->SetLength(3.0f);
            effects.back()->SetPriority(10);
            effects.back()->Play();
            const String effect(c.crowd == kHeard ? ("effect" + std::to_string(i) + ".wav").c_str() : "effect.wav");
            ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(effect), effects.back().Get(), true), nullptr);
        }
        if (crowd > 0)
            UpdateAudio(0.0f);
        audio::CaptureAudioOutput::SetHeldForTest(c.outputLost);
        Ptr<DlgNodeInstance> instance = Start();
        Frames(*instance, 8);
        audio::CaptureAudioOutput::SetHeldForTest(false);
        ASSERT_GE(SubtitleEvents().size(), 4u);
        EXPECT_EQ(std::vector<std::string>(SubtitleEvents().begin(), SubtitleEvents().begin() + 4),
                  (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25", "create ANN 1.25"}));
        const std::string said = std::string("the voice of line ") + std::to_string(RecordID(1)) + " (\"" + c.voice +
                                 "\") cannot play (";
        EXPECT_EQ(CountLines(said), 1);
        EXPECT_EQ(CountLines("its text shows for its reading time"), 1);
        bool named = false;
        for (const std::string& line : Lines())
            named = named || (line.find(said) != std::string::npos && line.find(c.reason) != std::string::npos);
        EXPECT_TRUE(named) << "the line says why";
        // That line alone names the voice: the sound's own lines leave it to the line's, on the
        // console and on the debugger output alike (the cache's account of its loads aside).
        std::string naming;
        int count = 0;
        std::vector<std::string> console;
        for (const ConsoleCapture::Line& line : mCapture.Lines()) {
            console.push_back(line.text);
            if (line.channel != "Cache" && line.text.find(c.voice) != std::string::npos) {
                ++count;
                naming += line.text + "\n";
            }
        }
        for (const std::string& line : debug.mLines) {
            if (line.find(c.voice) != std::string::npos &&
                std::find(console.begin(), console.end(), line) == console.end()) {
                ++count;
                naming += line;
            }
        }
        EXPECT_EQ(count, 1) << naming;
        instance->OnStop();
        PlaybackController::KillAll();
        effects.clear();
    }
}

// A language opened in the middle of a line reaches the next line, its text and its voice
// together; the line being said keeps the text of the voice it speaks.
TEST_F(DlgExchangeLineTimingTest, ALanguageSwitchedMidLineTakesEffectAtTheNextLine)
{
    WriteVoice("hello.wav", 1.5, 440.0);
    WriteVoice("salut.wav", 1.0, 660.0);
    Voice(1, "hello.wav");
    Ptr<DlgNodeInstance> instance = Start();
    Frames(*instance, 3);
    EXPECT_EQ(Showing(), "Hello/BOB");
    // French opens in place of English; the French recording is what Ann's record now names.
    mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("french")});
    Voice(2, "salut.wav");
    Frames(*instance, 1);
    EXPECT_EQ(Showing(), "Hello/BOB") << "the line being said keeps its language";
    std::string next;
    for (int frame = 0; frame < 12 && next.empty(); ++frame) {
        Frame(*instance);
        if (Showing() != "Hello/BOB")
            next = Showing();
    }
    EXPECT_EQ(next, "Salut/ANN");
    Frames(*instance, 12);
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_NE(log.find(" start hello.wav voice"), std::string::npos) << log;
    EXPECT_NE(log.find(" start salut.wav voice"), std::string::npos) << log;
}

// An output that stops playing (a device lost) while a voiced line is said: no one hears the
// voice, and the line keeps to its clock, its voice's length, instead of waiting for the output;
// the dialog goes on, and nothing of the line is left to play when the output is back.
TEST_F(DlgExchangeLineTimingTest, ALineEndsByItsClockWhileTheOutputPlaysNothing)
{
    WriteVoice("bob.wav", 2.0, 440.0);
    WriteVoice("ann.wav", 1.0, 660.0);
    Voice(1, "bob.wav");
    Voice(2, "ann.wav");
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 2), 2);
    EXPECT_EQ(Showing(), "Hello/BOB");
    audio::CaptureAudioOutput::SetHeldForTest(true);
    int frames = 0;
    while (Showing() == "Hello/BOB" && frames < 40) {
        Frame(*instance);
        ++frames;
    }
    // Bob's two seconds, half a second into them, by his clock: six frames, not forty.
    EXPECT_LE(frames, 8) << "Bob's line stood still while the output played nothing";
    EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    int result = 2;
    for (int i = 0; i < 12 && result == 2; ++i)
        result = Frame(*instance);
    EXPECT_EQ(result, 3) << "the dialog ends while the output is away";
    audio::CaptureAudioOutput::SetHeldForTest(false);
    Frames(*instance, 2);
    EXPECT_EQ(ChannelsPlaying(), 0) << "nothing of the lines plays once the output is back";
    instance->OnStop();
    PlaybackController::KillAll();
}

// An output that plays nothing for a while in the middle of a line (lost, and back): the line is
// read meanwhile, said once, and when the output comes back before the line was read the voice
// goes on from where it was held and the line keeps to it as heard: it ends in the update its
// voice, heard whole, ends, neither before nor after.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseVoiceIsHeldByALostOutputKeepsToItsVoiceAsHeard)
{
    WriteVoice("bob.wav", 3.0, 440.0);
    WriteVoice("ann.wav", 1.0, 660.0);
    Voice(1, "bob.wav");
    Voice(2, "ann.wav");
    mpDlg->mLangDB.GetRecord(RecordID(1))->mLengthOverride = 2.5f;  // read for longer than the loss
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 3), 2);
    audio::CaptureAudioOutput::SetHeldForTest(true);
    ASSERT_EQ(Frames(*instance, 4), 2);
    EXPECT_EQ(Showing(), "Hello/BOB") << "read meanwhile";
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    audio::CaptureAudioOutput::SetHeldForTest(false);
    int frames = 0;
    while (Showing() == "Hello/BOB" && frames < 40) {
        Frame(*instance);
        ++frames;
    }
    const int lineEnded = int(GetAudioSystem()->GetUpdateNumber());
    instance->OnStop();
    PlaybackController::KillAll();
    const std::string log = mAudio.StopAndReadLog();
    ASSERT_TRUE(mAudio.Restart());
    int voiceEnded = -1;
    {
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            int update = -1;
            std::string kind, name;
            words >> update >> kind >> name;
            if (name == "bob.wav" && (kind == "end" || kind == "stop"))
                voiceEnded = kind == "end" ? update : -2;
        }
    }
    EXPECT_GE(voiceEnded, 0) << "Bob's voice is heard to its end\n" << log;
    EXPECT_EQ(lineEnded, voiceEnded) << "the line ends with its voice as heard\n" << log;
}

// An output lost twice in one line, and back in between: the console is told once that the line's
// voice goes unheard, not again as it is lost again.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseOutputIsLostTwiceSaysItOnce)
{
    WriteVoice("bob.wav", 5.0, 440.0);
    Voice(1, "bob.wav");
    mpDlg->mLangDB.GetRecord(RecordID(1))->mLengthOverride = 6.0f;
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 3), 2);
    for (int loss = 0; loss < 2; ++loss) {
        audio::CaptureAudioOutput::SetHeldForTest(true);
        ASSERT_EQ(Frames(*instance, 4), 2);
        audio::CaptureAudioOutput::SetHeldForTest(false);
        ASSERT_EQ(Frames(*instance, 2), 2);
        EXPECT_EQ(Showing(), "Hello/BOB");
    }
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    instance->OnStop();
    PlaybackController::KillAll();
}

} // namespace
