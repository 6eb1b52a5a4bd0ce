// Sound data: loading by name, the implementation and the stream-or-sample choice, users, the
// open list and the sound-memory sweep, the type's operations, and playing through the capture.
#include "SoundDataTestEnv.h"

#include "audio/AudioMemory.h"

#include "animation/FakeResourceBinding.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "sound/Sound.h"
#include "foundation/Ptr.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"

#include <cmath>

using namespace soundtest;

namespace {

// Bytes in a megabyte, the unit of the made-up memory counts given to the sweep.
constexpr int32_t kMB = 0x100000;

// Copies the open list from its head, the end the sweep starts from, so comparing the result
// checks order as well as membership. It holds bare pointers, which go stale once their data is
// closed.
std::vector<SoundDataImpl*> OpenList()
{
    std::vector<SoundDataImpl*> list;
    for (SoundDataImpl* impl = SoundDataImpl::GetOpenList().GetHead(); impl; impl = SoundDataImpl::OpenList::Next(impl))
        list.push_back(impl);
    return list;
}

} // namespace

TEST_F(SoundDataTest, EverySoundExtensionIsLookedUpAsSoundData)
{
    // Ten extensions lead to one type, even "vox" and "aud", which VoiceData and AudioData also
    // carry as their own. Looking up an extension and reading a type's mpExt can therefore give
    // different answers.
    MetaClassDescription* sound = GetMetaClassDescription<SoundData>();
    for (const char* extension : {"wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod"})
        EXPECT_EQ(MetaClassDescription::FindByExtension(extension), sound) << extension;
    // The header types keep their extensions for their own handles.
    EXPECT_STREQ(GetMetaClassDescription<VoiceData>()->mpExt, "vox");
    EXPECT_STREQ(GetMetaClassDescription<AudioData>()->mpExt, "aud");
    // A typed handle keeps its own type, although looking up "vox" by extension would give
    // SoundData.
    Handle<VoiceData> voice(String("line.vox"));
    EXPECT_EQ(voice.GetObjectDescription(), GetMetaClassDescription<VoiceData>());
}

TEST_F(SoundDataTest, ANameIsTriedAsGivenThenWithEachSoundExtensionInTurn)
{
    // The cases fix the order of the search: vox before aud, aud before wav, wav before mid. A
    // wrong extension is replaced, so "line03.ogg" finds the wav. The ogg extension is not among
    // those tried: "line06" finds nothing although line06.ogg exists, while "line05.ogg" loads
    // because it is asked for in full.
    const struct {
        std::vector<std::string> files;
        const char* requested;
        const char* found;  // null: nothing loads
    } cases[] = {
        {{"line01.vox", "line01.aud", "line01.wav", "line01.mid"}, "line01", "line01.vox"},
        {{"line02.aud", "line02.wav"}, "line02", "line02.aud"},
        {{"line03.wav", "line03.mid"}, "line03.ogg", "line03.wav"},
        {{"line04.mid"}, "line04", "line04.mid"},
        {{"line05.ogg"}, "line05.ogg", "line05.ogg"},
        {{"line06.ogg"}, "line06", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // One byte is enough content, because loading the object doesn't decode the file. The
        // files stay in the folder for the later cases, so each case uses a name of its own.
        for (const std::string& file : c.files)
            mFolder.Write(file, "x");
        Handle<SoundData> handle;
        // The type is passed in because a name such as "line01" has no extension to tell it by.
        handle.SetObjectByName(String(c.requested), GetMetaClassDescription<SoundData>());
        SoundData* data = handle.GetObject();
        if (c.found == nullptr) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        // The object takes the name of the file that was found, not the name requested.
        EXPECT_EQ(data->mName, String(c.found));
        EXPECT_EQ(data->mpHandleObjectInfo, handle.GetHandleObjectInfo());
    }
}

TEST_F(SoundDataTest, TheImplementationFollowsTheExactEndOfTheName)
{
    // Just the last letters count, and their case matters: a folder called "vox" changes nothing,
    // "clip.VOX" is plain, and "clipvox" is a voice clip even without a dot.
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"vox\\clip.aud", "aud"}, {"aud\\clip.vox", "vox"}, {"clip.VOX", "plain"},
        {"clipvox", "vox"},       {"music.ogg", "plain"},   {"clip.Aud", "plain"},
    };
    for (const auto& c : cases) {
        SoundData data{String(c.name)};
        data.EnsureOpen();
        SoundDataImpl* impl = data.GetImpl();
        ASSERT_NE(impl, nullptr) << c.name;
        // The casts tell the special implementations apart; one that is neither counts as plain.
        const char* kind = dynamic_cast<SoundDataVoxImpl*>(impl)   ? "vox"
                           : dynamic_cast<SoundDataAudImpl*>(impl) ? "aud"
                                                                   : "plain";
        EXPECT_STREQ(kind, c.kind) << c.name;
        EXPECT_EQ(impl->mpOwner, &data);
        EXPECT_EQ(impl->mpSound, nullptr);  // no such files
    }
}

TEST_F(SoundDataTest, FlagsAndLengthChooseStreamOrSample)
{
    // The two clips lie on either side of the length at which a voice clip starts to stream: 0.4 s
    // becomes a sample and 0.6 s a stream.
    WriteWav("chime.wav", 0.5);
    WriteClip("short.vox", 0.4);
    WriteClip("long.vox", 0.6);
    // Bit 0x1 asks for a sample and bit 0x2 for a stream; with both set, as in 0x3, the stream
    // wins. The loop count does not follow that choice: short.vox has 0 as a sample and as a
    // stream.
    const struct {
        const char* name;
        uint32_t flags;
        bool stream;
        int32_t loopCount;
    } cases[] = {
        {"chime.wav", 0, true, -1},  {"chime.wav", 0x1, false, -1}, {"chime.wav", 0x3, true, -1},
        {"short.vox", 0, false, 0},  {"long.vox", 0, true, -1},     {"long.vox", 0x1, false, -1},
        {"short.vox", 0x2, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with flags " + std::to_string(c.flags));
        SoundData data{String(c.name)};
        // The flags go in before GetLibrarySound, which opens the data and settles the choice
        // between stream and sample.
        data.mFlags = c.flags;
        audio::Sound* sound = data.GetLibrarySound();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->IsStream(), c.stream);
        EXPECT_EQ(data.GetImpl()->mbIsStream, c.stream);
        // No case expects 99, so a call that leaves the value untouched fails the check.
        int32_t loops = 99;
        sound->GetLoopCount(&loops);
        EXPECT_EQ(loops, c.loopCount);
        audio::Mode mode = 0;
        sound->GetMode(&mode);
        // The loop mode is set in every case, even where the loop count is 0, so the count is what
        // tells the cases apart.
        EXPECT_TRUE(mode & audio::kModeLoopNormal);
    }
}

TEST_F(SoundDataTest, LengthsComeFromTheLayerOrTheClip)
{
    WriteWav("chime.wav", 0.5);
    WriteClip("line.vox", 1.5);
    SoundData chime{String("chime.wav")};
    EXPECT_NEAR(chime.GetLength(), 0.5f, 0.001f);
    SoundData line{String("line.vox")};
    // The clip can be compared closely because 1.5 s at 8000 Hz is 12000 samples, exactly 75 Speex
    // frames of 160, with no padding to lengthen it.
    EXPECT_FLOAT_EQ(line.GetLength(), 1.5f);
    SoundData missing{String("missing.wav")};
    // A missing file gives length 0 and a null sound, so callers have to allow for both.
    EXPECT_EQ(missing.GetLength(), 0.0f);
    EXPECT_EQ(missing.GetLibrarySound(), nullptr);
}

TEST_F(SoundDataTest, TheSweepFreesUnusedDataLeastRecentlyUsedFirstUntilBelowTheCeiling)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteWav(name, 0.1);
    SoundData a{String("a.wav")}, b{String("b.wav")}, c{String("c.wav")};
    for (SoundData* data : {&a, &b, &c})
        ASSERT_NE(data->GetLibrarySound(), nullptr);
    // Set directly, because AddUser would also move b to the end of the open list.
    b.mUseCount = 2;
    // 13 MB with three open; each one freed gives back 1.5 MB.
    SoundData::SetMemoryInUseForTest([] {
        // The count falls as the sweep closes data: 13 MB with three open, 11.5 MB with two. The
        // sweep stops there, so the ceiling lies between those figures.
        return 13 * kMB - int32_t(3 - SoundDataImpl::GetOpenList().GetCount()) * (3 * kMB / 2);
    });
    // Only a goes: it was opened first and has no user. The unused c stays because the count is
    // already below the ceiling, and the result is the 1.5 MB given back.
    EXPECT_EQ(SoundData::FreeSoundMemory(false), 3 * kMB / 2);
    EXPECT_EQ(a.GetImpl(), nullptr);
    EXPECT_NE(b.GetImpl(), nullptr);
    EXPECT_NE(c.GetImpl(), nullptr);
    // Below the ceiling nothing is swept.
    EXPECT_EQ(SoundData::FreeSoundMemory(false), 0);
    EXPECT_NE(c.GetImpl(), nullptr);
    // The count was raised by hand, so it is put back by hand before b is destroyed.
    b.mUseCount = 0;
}

// The shipped sweep and the layer's own memory count: a refused block frees what no sound uses.
TEST_F(SoundDataTest, AnAudioLayerOutOfMemoryFreesTheUnusedDataAtTheNextAudioFrame)
{
    WriteWav("idle.wav", 0.5);
    WriteWav("held.wav", 0.5);
    SoundData idle{String("idle.wav")}, held{String("held.wav")};
    // Samples: a stream holds no sound memory of its own.
    idle.mFlags |= SoundData::eLoadAsSample;
    held.mFlags |= SoundData::eLoadAsSample;
    ASSERT_NE(idle.GetLibrarySound(), nullptr);
    ASSERT_NE(held.GetLibrarySound(), nullptr);
    held.mUseCount = 1;
    // One byte more than the whole pool can't be granted whatever is loaded, so the request fails
    // and leaves the out-of-memory state set for the next update.
    EXPECT_EQ(audio::MemoryAlloc(kAudioPoolBytes + 1), nullptr);
    ASSERT_TRUE(IsAudioOutOfMemory());
    // UpdateAudio does the sweep itself and returns the bytes it freed. The use count of 1 is what
    // spares held.
    EXPECT_GT(UpdateAudio(0.016f), 0) << "the bytes freed, as the layer counts them";
    EXPECT_EQ(idle.GetImpl(), nullptr);
    EXPECT_NE(held.GetImpl(), nullptr);
    held.mUseCount = 0;
}

TEST_F(SoundDataTest, AForcedSweepFreesEverythingNotPlayingAndNotBusy)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        WriteWav(name, 0.1);
    SoundData a{String("a.wav")}, b{String("b.wav")}, c{String("c.wav")}, d{String("d.wav")};
    for (SoundData* data : {&a, &b, &c, &d})
        ASSERT_NE(data->GetLibrarySound(), nullptr);
    b.mUseCount = 1;
    c.mFlags |= SoundData::eBusy;
    // Static, so that the lambda can reach it without a capture.
    static int32_t nested;
    // -1 means the inner call has not returned yet. The inner sweep has to give up before it asks
    // for the memory count, or the lambda would call itself without end.
    nested = -1;
    SoundData::SetMemoryInUseForTest([] {
        // A check started from inside a running one does nothing.
        if (nested < 0)
            nested = SoundData::FreeSoundMemory(true);
        // Well under the ceiling, as a plain sweep already stops at 11.5 MB; what is freed here
        // goes because the sweep is forced.
        return 1 * kMB;
    });
    SoundData::FreeSoundMemory(true);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(a.GetImpl(), nullptr);
    EXPECT_NE(b.GetImpl(), nullptr);
    EXPECT_NE(c.GetImpl(), nullptr);
    EXPECT_EQ(d.GetImpl(), nullptr);
    // The survivors keep their order: b is in use and c is busy, and either is enough to be
    // spared.
    EXPECT_EQ(OpenList(), (std::vector<SoundDataImpl*>{b.GetImpl(), c.GetImpl()}));
    b.mUseCount = 0;
    c.mFlags = 0;
}

TEST_F(SoundDataTest, StartingAChannelMovesTheDataToTheEndOfTheOpenList)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteWav(name, 0.1);
    SoundData a{String("a.wav")}, b{String("b.wav")}, c{String("c.wav")};
    for (SoundData* data : {&a, &b, &c})
        data->EnsureOpen();
    // Opening adds to the end, so the list starts in the order of the EnsureOpen calls.
    EXPECT_EQ(OpenList(), (std::vector<SoundDataImpl*>{a.GetImpl(), b.GetImpl(), c.GetImpl()}));
    // Moving to the end makes a the last that a sweep would reach.
    EXPECT_TRUE(a.AddUser());
    EXPECT_EQ(OpenList(), (std::vector<SoundDataImpl*>{b.GetImpl(), c.GetImpl(), a.GetImpl()}));
    // With no controller given, a stays open although its count is back to 0; the list below still
    // holds it.
    a.RemoveUser(nullptr);
    b.Close();
    EXPECT_EQ(OpenList(), (std::vector<SoundDataImpl*>{c.GetImpl(), a.GetImpl()}));
}

TEST_F(SoundDataTest, AStreamRefusesAThirdChannel)
{
    WriteWav("music.wav", 0.1);
    SoundData stream{String("music.wav")};
    stream.EnsureOpen();
    EXPECT_TRUE(stream.AddUser());
    EXPECT_TRUE(stream.AddUser());
    // Cleared so that the count below covers the refused call alone.
    mConsole.Clear();
    EXPECT_FALSE(stream.AddUser());
    EXPECT_EQ(stream.mUseCount, 2);
    EXPECT_EQ(mConsole.Count("Sound \"music.wav\" is streamed multiple times!"), 1u);
    // The refused channel stops too: the count stays at 0.
    for (int i = 0; i < 3; ++i)
        stream.RemoveUser(nullptr);
    // Three stops follow two successful starts, so the count goes 2, 1, 0, 0. Going below zero
    // would leave the next start with a wrong count.
    EXPECT_EQ(stream.mUseCount, 0);

    // The same file loaded as a sample takes a third channel, so the limit belongs to streaming
    // and not to the file.
    SoundData sample{String("music.wav")};
    sample.mFlags = SoundData::eLoadAsSample;
    sample.EnsureOpen();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sample.AddUser());
}

TEST_F(SoundDataTest, AVoiceClipIsFreedWhenItsLastChannelStops)
{
    WriteClip("line.vox", 0.6);
    WriteWav("bang.wav", 0.1);
    Ptr<PlaybackController> voice = new PlaybackController();
    // RemoveUser is handed the controller of the channel that stopped, and this flag marks it as
    // playing voice.
    voice->mFlags.mFlags |= PlaybackController::eVoice;
    Ptr<PlaybackController> effect = new PlaybackController();

    SoundData line{String("line.vox")};
    line.EnsureOpen();
    line.AddUser();
    line.AddUser();
    // The count goes from 2 to 1, so the clip has to stay for the other channel.
    line.RemoveUser(voice.Get());
    EXPECT_NE(line.GetImpl(), nullptr);
    line.RemoveUser(voice.Get());
    EXPECT_EQ(line.GetImpl(), nullptr);

    // A busy clip (its line playing out) keeps its implementation.
    line.EnsureOpen();
    line.AddUser();
    line.mFlags |= SoundData::eBusy;
    line.RemoveUser(voice.Get());
    EXPECT_NE(line.GetImpl(), nullptr);
    line.mFlags = 0;

    SoundData bang{String("bang.wav")};
    bang.EnsureOpen();
    bang.AddUser();
    // An effect's data stays open at a count of 0, ready to be played again or swept later.
    bang.RemoveUser(effect.Get());
    EXPECT_NE(bang.GetImpl(), nullptr);
    // The references are dropped first, since the purge removes only controllers that nothing
    // refers to.
    voice = nullptr;
    effect = nullptr;
    PlaybackController::PurgeUnreferenced();
}

TEST_F(SoundDataTest, TheTypeOperationsOfSoundData)
{
    WriteWav("a.wav", 0.5);
    WriteClip("b.vox", 1.5);
    MetaClassDescription* type = GetMetaClassDescription<SoundData>();
    SoundData* a = Load("a.wav");
    SoundData* b = Load("b.vox");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Loading by name leaves the data unopened; the operation that loads dependent resources opens
    // it.
    EXPECT_EQ(a->GetImpl(), nullptr);
    EXPECT_EQ(Meta::PerformOperation(a, type, nullptr, eMetaOp_LoadDependentResources, nullptr), eMetaOp_Succeed);
    EXPECT_NE(a->GetImpl(), nullptr);
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(b, type, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 1.5f);
    // Starts at 7 so that the 0 read afterwards must have been written by the operation.
    int32_t word = 7;
    EXPECT_EQ(Meta::PerformOperation(a, type, nullptr, 30, &word), eMetaOp_Succeed);
    EXPECT_EQ(word, 0);
    for (int32_t id : {2, 16, 17})
        EXPECT_EQ(Meta::PerformOperation(a, type, nullptr, id, nullptr), eMetaOp_Succeed) << id;

    // Both sounds report into the same set, so the operation has to add to what is there: a count
    // of 2, and 0.5 s plus 1.5 s for the total of 2.0.
    PropertySet statistics;
    for (SoundData* data : {a, b})
        EXPECT_EQ(Meta::PerformOperation(data, type, nullptr, 39, &statistics), eMetaOp_Succeed);
    int32_t count = 0;
    float total = 0.0f;
    EXPECT_TRUE(statistics.GetKeyValue(Symbol("Number of Sounds"), count));
    EXPECT_TRUE(statistics.GetKeyValue(Symbol("Sound Length"), total));
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(total, 2.0f, 0.001f);
}

TEST_F(SoundDataTest, PlayingInAChorePlaysTheDataUnderTheControllerWithThePitch)
{
    WriteWav("step.wav", 0.1);
    SoundData* step = Load("step.wav");
    ASSERT_NE(step, nullptr);
    Ptr<PlaybackController> controller = new PlaybackController();
    SingleValue<float> pitch;
    pitch.mName = Symbol("pitch");
    SingleValue<float> volume;
    FakeResourceBinding binding;
    // The binding supplies the controller to play under, and its control values, found by name,
    // supply the pitch source.
    binding.mpController = controller.Get();
    binding.mControlValues[Symbol("pitch")] = &pitch;
    binding.mControlValues[Symbol("volume")] = &volume;
    MetaClassDescription* type = GetMetaClassDescription<SoundData>();
    // Converted to the base type first, because PerformOperation takes user data of unrelated
    // types and can't adjust a derived address itself.
    ChoreResourceBinding* bound = &binding;
    EXPECT_EQ(Meta::PerformOperation(step, type, nullptr, eMetaOp_AddToChoreInst, bound), eMetaOp_Succeed);
    // The operation returns no sound, so the new one is found through the global list.
    ASSERT_EQ(Sound::GetList().GetCount(), 1);
    Sound* sound = Sound::GetList().GetHead();
    EXPECT_EQ(sound->mpController.Get(), controller.Get());
    EXPECT_EQ(sound->mhData.GetObject(), step);
    EXPECT_EQ(sound->mpPitchSource, &pitch);
    // No controller, or no resource being bound: nothing to play under.
    FakeResourceBinding between;
    bound = &between;
    EXPECT_EQ(Meta::PerformOperation(step, type, nullptr, eMetaOp_AddToChoreInst, bound), eMetaOp_Fail);
    EXPECT_EQ(Meta::PerformOperation(step, type, nullptr, eMetaOp_AddToChoreInst, nullptr), eMetaOp_Fail);
    // The two failed calls must not leave a half-made sound in the list.
    EXPECT_EQ(Sound::GetList().GetCount(), 1);
    // The sound goes with its controller: kill it, drop the last reference held here, then purge.
    // The list is empty only after that.
    controller->Kill();
    controller = nullptr;
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(Sound::GetList().GetCount(), 0);
}

TEST_F(SoundDataTest, ShuttingAudioDownClosesEveryOpenSoundAndARestartOpensThemAgain)
{
    WriteWav("a.wav", 0.1);
    SoundData a{String("a.wav")};
    ASSERT_NE(a.GetLibrarySound(), nullptr);
    ShutdownAudio();
    // Shutdown closes the implementation but leaves the SoundData object itself usable, so the
    // same object can open again after the restart.
    EXPECT_EQ(a.GetImpl(), nullptr);
    EXPECT_EQ(SoundDataImpl::GetOpenList().GetCount(), 0);
    ASSERT_TRUE(InitializeAudio());
    EXPECT_NE(a.GetLibrarySound(), nullptr);
}

TEST_F(SoundDataTest, AVoiceClipStreamsThroughTheMixAndSilenceFollows)
{
    WriteClip("line.vox", 1.5);
    SoundData line{String("line.vox")};
    audio::Sound* sound = line.GetLibrarySound();
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->IsStream());
    // A clip this long gets a loop count of -1; without this it would repeat into the stretch that
    // must be silent.
    sound->SetLoopCount(0);
    Play(sound);
    // Twenty frames of 0.1 s give 2 s of mix, enough for the 1.5 s clip and the silence checked
    // after it.
    for (int frame = 0; frame < 20; ++frame)
        UpdateAudio(0.1f);
    const std::vector<int16_t> mix = FinishCapture();
    // A 440 Hz tone at half of full scale, decoded and resampled: about 0.35 of full scale RMS.
    EXPECT_GT(Rms(mix, 4410, 44100 + 22050 - 4410), 0.25 * 32767 * 0.5);
    // The tone is measured from 0.1 s to 1.4 s, clear of its edges, and the silence from 1.55 s to
    // 2 s, which leaves 0.05 s for the end of the clip to die away.
    EXPECT_LT(Rms(mix, 44100 * 3 / 2 + 2205, 44100 * 2), 50.0);
}

// Damaged sound data is refused with one line naming the file and why, whichever path plays it:
// a chore's (which hands the data to a new sound) as well as a script's, and however often.
TEST_F(SoundDataTest, DamagedDataIsSaidOnceWhicheverPathPlaysIt)
{
    WriteWav("whole.wav", 0.4);
    const std::vector<uint8_t> wav = HostBytes(mFolder, "whole.wav");
    mFolder.Write("empty.wav", "");
    // Thirty bytes end inside the WAV header, which takes at least 44 bytes before the first
    // sample.
    mFolder.Write("cut.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), 30));
    WriteAud("whole.aud", "source.wav", tone::Sine(440, 0.5, 0.4, 22050, 1), 22050);
    const std::vector<uint8_t> aud = HostBytes(mFolder, "whole.aud");
    // Cut inside its first page of sound: the Ogg headers are whole, no sound is left.
    const std::string text(aud.begin(), aud.end());
    // Finds the third "OggS", the mark that opens each Ogg page. The Vorbis headers fill the pages
    // before it, so cutting 40 bytes into this one leaves them whole.
    size_t page = 0;
    for (int i = 0; i < 3 && page != std::string::npos; ++i)
        page = text.find("OggS", i == 0 ? 0 : page + 1);
    // Without this check a failed search would wrap round when 40 is added and cut the file at 39
    // bytes, testing another kind of damage.
    ASSERT_NE(page, std::string::npos);
    mFolder.Write("half.aud", text.substr(0, page + 40));
    mFolder.Write("empty.aud", "");

    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"empty.wav", "Sound \"empty.wav\" cannot play: "},
        {"cut.wav", "Sound \"cut.wav\" cannot play: the file is damaged or truncated"},
        {"half.aud", "Sound \"half.aud\" cannot play: the file holds no sound"},
        {"empty.aud", "empty.aud\" is not a meta stream file"},
    };
    Ptr<PlaybackController> controller = new PlaybackController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mConsole.Clear();
        Handle<SoundData> data;
        data.SetObjectByName(String(c.name));
        // If the cache refuses the file there is no object to play, so the refusal is checked by
        // the file's name and the rest is skipped.
        if (data.GetObject() == nullptr) {
            EXPECT_EQ(mConsole.Count(c.name), 1u) << "the cache refused it, naming it";
            continue;
        }
        // Each round hands the same data to a new sound, so the memory of having reported the
        // damage has to outlast a single sound.
        for (int round = 0; round < 2; ++round)
            Sound::PlayUnder(data, controller.Get(), true);
        // Asks the data directly, a third attempt after the two plays and before the messages are
        // counted.
        EXPECT_EQ(data.GetObject()->GetLibrarySound(), nullptr);
        EXPECT_EQ(mConsole.Count(c.line), 1u);
        // Counts the level 0 lines that name the file, whatever their wording, so a second report
        // phrased differently is caught too.
        size_t naming = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            naming += line.level == 0 && line.text.find(c.name) != std::string::npos ? 1 : 0;
        EXPECT_EQ(naming, 1u) << "said once";
    }
    controller->Kill();
    controller = nullptr;
    PlaybackController::PurgeUnreferenced();
}
