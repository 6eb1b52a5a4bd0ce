// A line record of the older dialogs: its setters, copies, derived names, length, checksum, its
// load through the game's database, and what it sets up when a chore performs it (the chore's
// side and the subtitle hook are recorders here).
#include "LegacyLanguageEnv.h"

#include "foundation/Crc.h"
#include "language/scripted/DialogInstanceID.h"

#include <string>
#include <vector>

namespace {

using languagetest::LegacyLanguageEnv;

// Checks a dialog line record first on its own, then in the roles other code gives it: resolved by
// name through the game's database, and performed under a playback controller. The early tests
// build records on the stack; the later ones write databases and voice files and look them up by
// names derived from the id. Expected values depend on state outside the record, namely the
// preferences, the replaceable hooks in mLanguageJoints and the chosen game database, so a test
// sets these before it asks.
class LanguageResourceTest : public LegacyLanguageEnv {};

TEST_F(LanguageResourceTest, SettersNormaliseAndMarkTheRecordModified)
{
    LanguageResource record;
    EXPECT_TRUE(record.GetAllowSharing());
    EXPECT_EQ(record.mCachedLength, -1.0f);
    // Set by hand so that the next setter can be seen to clear it. An edit has to drop the
    // computed length, since the length depends on the text and flags.
    record.mbLengthComputed = true;
    record.SetId(5);
    EXPECT_EQ(record.GetName(), String("5.langres"));
    EXPECT_EQ(record.GetModifiedBits(), 1u);
    EXPECT_FALSE(record.mbLengthComputed);

    // Both ends are trimmed, and "\r\n" as well as a lone "\r" becomes one "\n", so a Windows line
    // end does not turn into two breaks.
    record.SetText(String("  one\r\ntwo\rthree \n"));
    EXPECT_EQ(record.GetText(), String("one\ntwo\nthree"));
    record.SetPrefix(String("\t GUIDE \r\n"));
    EXPECT_EQ(record.GetPrefix(), String("GUIDE"));

    // Clearing the mark leaves the computed length valid, because nothing in the record changed;
    // setting it drops the length just as an edit does.
    record.mbLengthComputed = true;
    record.SetModified(false);
    EXPECT_EQ(record.GetModifiedBits(), 0u);
    EXPECT_TRUE(record.mbLengthComputed);
    record.SetModified(true);
    EXPECT_EQ(record.GetModifiedBits(), 1u);
    EXPECT_FALSE(record.mbLengthComputed);
}

TEST_F(LanguageResourceTest, CopyFieldsFromTakesOnlyTheMaskedFields)
{
    // The source differs from a new record in each compared field. A field left at its default
    // would compare equal in the target and look copied under every mask.
    LanguageResource source;
    source.SetPrefix(String("BOY"));
    source.SetText(String("Hi"));
    source.SetAnimation(String("boy.anm"));
    source.SetVoiceData(Handle<SoundData>(String("boy.wav")));
    source.SetFlags(LanguageResource::eIsSilent);
    source.SetShared(true);
    source.SetAllowSharing(false);

    struct Case {
        uint32_t mask;
        bool prefix, text, animation, voice, flags, shared, allow;
    };
    // 0x1 selects the prefix and 0x2 the text. The other bits are tried in groups, 0x4 with 0x8
    // and 0x10 with 0x20 and 0x40, so a row shows what the group copies, not which bit carries
    // which field.
    const Case cases[] = {
        {0x1, true, false, false, false, false, false, false},
        {0x2, false, true, false, false, false, false, false},
        {0x4 | 0x8, false, false, true, true, false, false, false},
        {0x10 | 0x20 | 0x40, false, false, false, false, true, true, true},
        {0x7f, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        LanguageResource target;
        target.CopyFieldsFrom(source, c.mask);
        EXPECT_EQ(target.GetPrefix() == source.GetPrefix(), c.prefix) << c.mask;
        EXPECT_EQ(target.GetText() == source.GetText(), c.text) << c.mask;
        EXPECT_EQ(target.GetAnimation() == source.GetAnimation(), c.animation) << c.mask;
        EXPECT_EQ(target.GetVoiceData() == source.GetVoiceData(), c.voice) << c.mask;
        EXPECT_EQ(target.GetFlags() == source.GetFlags(), c.flags) << c.mask;
        EXPECT_EQ(target.GetShared() == source.GetShared(), c.shared) << c.mask;
        EXPECT_EQ(target.GetAllowSharing() == source.GetAllowSharing(), c.allow) << c.mask;
        // The target counts as modified whichever fields the mask picked.
        EXPECT_EQ(target.GetModifiedBits(), 1u);
    }
    LanguageResource copy(source);
    EXPECT_TRUE(copy.Equals(source));
    // One differing field is enough to make the records unequal, here the flags alone.
    copy.SetFlags(0);
    EXPECT_FALSE(copy.Equals(source));
}

TEST_F(LanguageResourceTest, CopiesStartWithoutTheEditingState)
{
    LanguageResource record;
    // The editing block is made on the first request; asking again with false returns the same
    // one, contents kept.
    LanguageResource::ModRes* first = record.GetModRes(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record.GetModRes(false), first);
    first->mWords[0] = 7;
    // Passing true gives zeroed words, so the 7 is gone. The test leaves open whether the block is
    // reused or replaced, which is why first is not read again.
    EXPECT_EQ(record.GetModRes(true)->mWords[0], 0u);
    LanguageResource copy(record);
    // Had the copy taken the pointer, two records would share one editing block.
    EXPECT_EQ(copy.mpModRes, nullptr);
}

TEST_F(LanguageResourceTest, LipSyncAndVoiceNamesComeFromTheIdWhenNotGiven)
{
    LanguageResource record;
    record.SetId(42);
    EXPECT_EQ(record.GetLipsyncAnimation(), String("42.anm"));
    record.SetAnimation(String("wave.anm"));
    EXPECT_EQ(record.GetLipsyncAnimation(), String("wave.anm"));
    // This setting beats even an animation named by hand, and the result is an empty name rather
    // than "42.anm".
    record.SetNoAnim(true);
    EXPECT_EQ(record.GetLipsyncAnimation(), String());

    // The derived voice counts only when it loads.
    WriteFile("42.wav", "RIFF");
    mDirectory->ScanSubFolders();
    EXPECT_EQ(record.GetVoiceSoundData().GetObjectName(), String("42.wav"));
    // No 41.wav was written, so the name derived from id 41 is dropped instead of being handed out
    // as a voice that cannot play.
    LanguageResource silent;
    silent.SetId(41);
    EXPECT_TRUE(silent.GetVoiceSoundData().GetObjectName().Empty());
    // other.wav does not exist either, yet it is returned: the loading condition applies to the
    // derived name, not to one set explicitly.
    record.SetVoiceData(Handle<SoundData>(String("other.wav")));
    EXPECT_EQ(record.GetVoiceSoundData().GetObjectName(), String("other.wav"));
}

TEST_F(LanguageResourceTest, LengthFollowsSilenceLineLengthThenTheTextEstimate)
{
    // "{linelength N}" parses as a command of type 3 with that length; "{look}" as another type.
    mLanguageJoints->ParseActingLineLength = [](const String& command, const String&, float& seconds) {
        // Returning false lets the search go on to the next command in the text, which is how
        // "{look}" is passed over.
        if (!command.StartsWith("linelength"))
            return false;
        // "linelength" has ten letters, so "linelength 2.5" leaves " 2.5", and stof skips the
        // blank. A command without a number would make stof throw.
        seconds = std::stof(command.Substr(10).c_str());
        return true;
    };
    struct Case {
        const char* text;
        uint32_t flags;
        float length;
    };
    // The estimate is 0.075 s per character, never below 1 s: 10 characters give 0.75 and are
    // raised to 1.0, 40 give 3.0. Commands and blanks count too, so the row with two commands has
    // 14 + 1 + 14 + 1 + 5 = 35 characters. Its zero length parses but is unusable, and the 4
    // behind it is never reached.
    const Case cases[] = {
        {"0123456789", 0, 1.0f},                                   // 0.75 s is below the minimum
        {"0123456789012345678901234567890123456789", 0, 3.0f},     // 40 letters
        {"{linelength 2.5} Hush.", LanguageResource::eIsSilent, 2.5f},
        {"{look} {linelength 2.5} Hush.", LanguageResource::eIsSilent, 2.5f},
        // The first command that parses ends the search, usable or not; then the estimate.
        {"{linelength 0} {linelength 4} Hush.", LanguageResource::eIsSilent, 35 * 0.075f},
        // Only silent lines read it.
        {"{linelength 2.5} Loud line, really.", 0, 35 * 0.075f},
        {"Nothing to parse here at all.", LanguageResource::eIsSilent, 29 * 0.075f},
    };
    for (const Case& c : cases) {
        LanguageResource record;
        record.SetText(String(c.text));
        record.SetFlags(c.flags);
        EXPECT_NEAR(record.GetLength(), c.length, 1e-4) << c.text;
    }
    // With these preferences 10 letters give 5 s, raised to the minimum of 10, while 22 letters
    // give 11 s and stand as they are.
    Prefs().SetKeyValue(Symbol("Timed Text Seconds Per Letter"), 0.5f);
    Prefs().SetKeyValue(Symbol("Timed Text Min Seconds"), 10.0f);
    LanguageResource record;
    record.SetText(String("0123456789"));
    EXPECT_NEAR(record.GetLength(), 10.0f, 1e-4);
    // The same record is used again on purpose: the new text must replace the 10 s already worked
    // out.
    record.SetText(String("0123456789012345678901"));
    EXPECT_NEAR(record.GetLength(), 11.0f, 1e-4);
}

TEST_F(LanguageResourceTest, ContentChecksumCoversTextsThenLittleEndianFields)
{
    LanguageResource record;
    record.SetId(0x01020304);
    record.SetPrefix(String("P"));
    record.SetText(String("T"));
    record.SetAnimation(String("a.anm"));
    record.SetFlags(0x10);
    // The texts follow each other without separators or terminators: text, prefix, animation. Then
    // come the id with its low byte first, three single bytes, and the flags as four bytes. The
    // data holds zero bytes, so its size is taken with sizeof, less one for the literal's own
    // terminator.
    const char bytes[] = "TPa.anm\x04\x03\x02\x01\x00\x01\x00\x10\x00\x00\x00";
    EXPECT_EQ(record.ComputeContentCRC(), CRC32(0, bytes, sizeof(bytes) - 1));
    EXPECT_EQ(record.GetContentCRC(), CRC32(0, bytes, sizeof(bytes) - 1));
}

TEST_F(LanguageResourceTest, LangresNamesResolveInTheGameDatabaseOnly)
{
    WriteStandard("english.langdb");
    // Without a game database nothing loads and nothing is said; the name resolves again once
    // there is one.
    Handle<LanguageResource> early(String("42.langres"));
    EXPECT_EQ(early.GetObject(), nullptr);
    for (const std::string& text : Lines())
        EXPECT_EQ(text.find("non-existent"), std::string::npos);

    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    ASSERT_NE(Game(), nullptr);
    Handle<LanguageResource> line(String("42.langres"));
    ASSERT_NE(line.GetObject(), nullptr);
    // The handle leads to the database's own record, not to a copy of it.
    EXPECT_EQ(line.GetObject(), Game()->FindResource(42).Get());
    EXPECT_EQ(line->GetText(), String("The answer."));

    Handle<LanguageResource> missing(String("77.langres"));
    EXPECT_EQ(missing.GetObject(), nullptr);
    bool warned = false;
    // Other lines may have been logged as well, so one exact match anywhere is enough.
    for (const std::string& text : Lines())
        warned |= text == "Warning, attempting to load non-existent language resource with id: 77";
    EXPECT_TRUE(warned);

    EXPECT_EQ(early.GetObject(), line.GetObject());

    // The cache never frees a record: it belongs to the database.
    mCache->PurgeAll();
    EXPECT_EQ(Game()->FindResource(42)->GetText(), String("The answer."));

    // Another game database: the same name reaches that database's record, never the old one.
    WriteStandard("french.langdb");
    LanguageDatabase::SetGameLangDB(String("french.langdb"));
    ASSERT_NE(line.GetObject(), nullptr);
    // The two WriteStandard calls differ only in the file name, so addresses are compared here;
    // equal texts would not tell the databases apart.
    EXPECT_EQ(line.GetObject(), Game()->FindResource(42).Get());
}

// Fixture for performing a record under a controller. It supplies a chore binding, a dialog
// instance number that each test can change, and a 42.wav, so that a record with id 42 has a
// derived voice that loads.
class PerformInChore : public LegacyLanguageEnv {
protected:
    // Holds plain copies of the compared values, so a test keeps no pointer to a live subtitle.
    struct Subtitle {
        std::string record;
        uint32_t flags;
        std::string key;
    };
    void SetUp() override
    {
        LegacyLanguageEnv::SetUp();
        mController = new PlaybackController();
        sTest = this;
        mBinding.mChoreName = String("talk.chore");
        // The lambda captures nothing and reaches the fixture through sTest. It reads mInstance
        // when called, so a test may change the number between two performances.
        mLanguageJoints->GetCurrentDialogInstanceID = [] { return sTest->mInstance; };
        WriteFile("42.wav", "RIFF");
        mDirectory->ScanSubFolders();
    }
    void TearDown() override
    {
        // Our reference has to go before the purge, which drops only controllers that nobody holds
        // any more.
        mController = nullptr;
        PlaybackController::PurgeUnreferenced();
        LegacyLanguageEnv::TearDown();
    }

    static inline PerformInChore* sTest = nullptr;

    // The chore resource being bound, playing under mController.
    ChoreResourceBinding* Bound()
    {
        // Bound anew on each call, because a test may have replaced mController since the last
        // one.
        mBinding.mpController = mController.Get();
        return &mBinding;
    }

    FakeResourceBinding mBinding;
    Ptr<PlaybackController> mController;
    // -1 means that no dialog instance is current.
    int32_t mInstance = -1;
    // The subtitles under the controller: their record, flags and sequence.
    std::vector<Subtitle> SubtitlesShown() const
    {
        std::vector<Subtitle> shown;
        // The leading colons pick the engine's class; without them the name would mean the struct
        // above.
        for (const ::Subtitle* subtitle : SubtitlesUnder(mController.Get()))
            shown.push_back({subtitle->mhLanguageResource.GetObjectName().c_str(), subtitle->mFlags,
                             subtitle->mSequenceName.c_str()});
        return shown;
    }
};

TEST_F(PerformInChore, SetsUpTheControllerSubtitleAndVoice)
{
    struct Case {
        uint32_t choreFlags;
        uint32_t recordFlags;
        int32_t instance;
        uint32_t subtitleFlags;
        bool voice;
    };
    // Chore flag 0x100 becomes subtitle flag 1 and 0x200 becomes 2, so 0x300 gives 3, and the
    // extra 0x2 has no effect. A silent record still shows its subtitle but starts no voice.
    const Case cases[] = {
        {0x0, 0, -1, 0, true},
        {0x100, 0, 7, 1, true},
        {0x200, 0, -1, 2, true},
        {0x300 | 0x2, 0, 3, 3, true},
        {0x0, LanguageResource::eIsSilent, -1, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh controller for each case, or the subtitles and sounds of earlier cases would be
        // counted again.
        mController = new PlaybackController();
        mBinding.mFlags = int32_t(c.choreFlags);
        mInstance = c.instance;
        LanguageResource record;
        record.SetId(42);
        record.SetFlags(c.recordFlags);
        // Goes through the class description rather than calling the method, so the test also
        // fails if the operation is not registered there.
        EXPECT_EQ(Meta::PerformOperation(&record, GetMetaClassDescription<LanguageResource>(), nullptr,
                                         eMetaOp_AddToChoreInst, Bound()),
                  eMetaOp_Succeed);
        EXPECT_EQ(mController->mPriority, 10000);
        EXPECT_TRUE(mController->mFlags.Test(PlaybackController::eVoice));
        const std::vector<Subtitle> subtitles = SubtitlesShown();
        ASSERT_EQ(subtitles.size(), 1u);
        // The subtitle refers to the record by its derived name, which works although this record
        // lives on the stack.
        EXPECT_EQ(subtitles[0].record, "42.langres");
        EXPECT_EQ(subtitles[0].flags, c.subtitleFlags) << c.choreFlags;
        EXPECT_EQ(subtitles[0].key, "talk.chore");
        EXPECT_EQ(SoundsUnder(mController.Get()), c.voice ? std::vector<std::string>{"42.wav"} : std::vector<std::string>{});
        auto* id = mController->GetObject<DialogInstanceID>(Symbol("dialog_instance"), false);
        // Without an instance the controller carries no id object at all, rather than one holding
        // -1.
        if (c.instance == -1) {
            EXPECT_EQ(id, nullptr);
        } else {
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->mID, c.instance);
        }
    }
}

TEST_F(PerformInChore, WithoutAControllerNothingHappens)
{
    LanguageResource record;
    record.SetId(42);
    // This binding was never given a controller; the next call has no binding at all.
    FakeResourceBinding between;
    EXPECT_EQ(record.PerformInChore(&between), eMetaOp_NothingDone);
    EXPECT_EQ(record.PerformInChore(nullptr), eMetaOp_NothingDone);
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<LanguageResource>(), nullptr,
                                     eMetaOp_AddToChoreInst, Bound()),
              eMetaOp_NothingDone);
    // The last call did have a bound controller and lacked only the record, so these checks show
    // that nothing was half set up on it.
    EXPECT_TRUE(SubtitlesShown().empty());
    EXPECT_TRUE(SoundsUnder(mController.Get()).empty());
    EXPECT_EQ(mController->mPriority, 0);
}

}  // namespace
