// The dialog graphs' line records: localized entries and their best match, the setters, the
// derived names and lengths, ".lang" names resolved through the databases, and a line performed
// in a chore.
#include "DialogLanguageEnv.h"

#include "animation/Animation.h"

#include "language/graph/LanguageDialogMeta.h"
#include "meta/MetaOperations.h"

namespace {

using languagetest::DialogLanguageEnv;
using languagetest::Language;

// Checks line records on their own, then inside a database, behind a handle and in a playing
// chore. A record keeps localized entries, chosen by a LocalizeInfo key, beside data shared by all
// languages such as its id, flags and length override. Names of derived resources come from the
// id, and a ".lang" name leads through the cache to the record in the database that owns it. Tests
// that need a sound file write it and rescan the folder before asking for it.
class LanguageResTest : public DialogLanguageEnv {};

LocalizeInfo WithLocalization(LocalizeInfo info, int index)
{
    info.SetLocalization(index, true);
    return info;
}

TEST_F(LanguageResTest, FindBestLocalTakesTheHighestScoreAndTheEarlierOnTies)
{
    const LocalizeInfo english = Language("english");
    const LocalizeInfo director = WithLocalization(english, 0);
    struct Case {
        std::vector<LocalizeInfo> entries;
        LocalizeInfo active;
        int best;  // -1: none
    };
    // The plain english entry scores 1 under both keys, the director entry 2 under the director
    // key. An entry whose bit is missing from the active key drops out, so the first pair gives
    // index 0 once plain english is active.
    const Case cases[] = {
        {{english, director}, director, 1},   // 2 against 1
        {{english, director}, english, 0},    // the second lacks its bit in the active key
        {{director, english}, director, 0},
        {{english, english}, english, 0},     // ties: the earlier
        {{Language("french")}, english, -1},  // another language never scores
        {{}, english, -1},
    };
    for (const Case& c : cases) {
        LanguageRes record;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            LanguageResLocal local;
            local.mLocalInfo = c.entries[i];
            // The text is the entry's index, so GetText shows which entry it picked.
            local.mText = String(std::to_string(i).c_str());
            record.mLocalData.AppendElement(local);
        }
        const LanguageResLocal* best = record.FindBestLocal(c.active);
        if (c.best < 0) {
            EXPECT_EQ(best, nullptr);
            EXPECT_TRUE(record.GetText(c.active, false).Empty());
        } else {
            EXPECT_EQ(best, &record.mLocalData[c.best]);
            EXPECT_EQ(record.GetText(c.active, false), String(std::to_string(c.best).c_str()));
        }
    }
}

TEST_F(LanguageResTest, SettersCleanTheTextsAndKeepWhatDidNotChange)
{
    const LocalizeInfo english = Language("english");
    LanguageRes record;
    EXPECT_EQ(record.GetLocal(english, false), nullptr);
    record.SetPrefix(String("  guide "), english);
    EXPECT_EQ(record.GetPrefix(english, true), String("GUIDE"));
    // This write goes past the setter and its capitals; if the next call stored anything, the
    // prefix would read GUIDE again.
    record.GetLocal(english, false)->mPrefix = String("Guide");
    record.SetPrefix(String(" guide  "), english);  // equal ignoring case: unchanged
    EXPECT_EQ(record.GetPrefix(english, true), String("Guide"));

    record.SetText(String("One\r\nTwo "), english);
    EXPECT_EQ(record.GetText(english, true), String("One\nTwo"));
    record.mLengthOverride = 3.5f;
    // A lone carriage return also becomes a line feed, so this equals the stored text and the
    // override of 3.5 stays. A real change, as in the next call, resets it to 0, so the length is
    // worked out anew.
    record.SetText(String("One\rTwo"), english);  // the same after normalising
    EXPECT_EQ(record.mLengthOverride, 3.5f);
    record.SetText(String("One"), english);
    EXPECT_EQ(record.mLengthOverride, 0.0f);

    // The exact entry only when asked for it.
    const LocalizeInfo director = WithLocalization(english, 0);
    // The director key differs from the english entry by one bit: the exact look-up answers empty,
    // the loose one falls back to english.
    EXPECT_TRUE(record.GetText(director, true).Empty());
    EXPECT_EQ(record.GetText(director, false), String("One"));
    EXPECT_TRUE(record.GetText(Language("french"), false).Empty());
    EXPECT_EQ(record.GetText(english, false), String("One"));
    // Removal goes by the exact key, so the director key must not take the english entry with it.
    EXPECT_FALSE(record.RemoveLocal(director));
    EXPECT_TRUE(record.RemoveLocal(english));
    EXPECT_TRUE(record.mLocalData.IsEmpty());
}

TEST_F(LanguageResTest, NamesCopiesAndDerivedResourcesFollowTheID)
{
    LanguageRes record;
    record.SetID(MakeLanguageResID(1, 0, 1));
    // The id packs 1, 0 and 1 as 1 * 2097152 + 0 * 4096 + 1 = 2097153. The name prints it
    // unsigned, so the highest id gives 4294967295 and not -1.
    EXPECT_EQ(record.GetName(), String("2097153.lang"));
    EXPECT_EQ(LanguageRes::NameForID(0xFFFFFFFFu), String("4294967295.lang"));
    EXPECT_EQ(record.GetLipsyncAnimation().GetObjectName(), String("2097153.anm"));
    LanguageRes unvoiced;
    unvoiced.SetID(MakeLanguageResID(1, 0, 2));
    // A voice name is derived from the id just when such a file is found, hence the rescan before
    // the next check. The lipsync name above is given although the test writes no such file.
    EXPECT_TRUE(unvoiced.GetVoiceSoundData().GetObjectName().Empty());
    WriteFile("2097153.wav", "RIFF");
    mDirectory->ScanSubFolders();
    EXPECT_EQ(record.GetVoiceSoundData().GetObjectName(), String("2097153.wav"));

    // An animation set on the record replaces the derived name, and eNoAnim overrides both, though
    // the set handle stays in place, as the copy below shows.
    record.SetAnimation(Handle<Animation>(String("wave.anm")));
    EXPECT_EQ(record.GetLipsyncAnimation().GetObjectName(), String("wave.anm"));
    record.SetFlags(LanguageRes::eNoAnim);
    EXPECT_TRUE(record.GetLipsyncAnimation().IsEmpty());

    record.SetPrefix(String("guide"), Language("english"));
    record.mLengthOverride = 2.0f;
    const LanguageRes copy(record);
    EXPECT_EQ(copy.GetID(), record.GetID());
    EXPECT_EQ(copy.GetFlags(), LanguageRes::eNoAnim);
    EXPECT_EQ(copy.mhAnimation.GetObjectName(), String("wave.anm"));
    EXPECT_EQ(copy.GetPrefix(Language("english"), true), String("GUIDE"));
    EXPECT_EQ(copy.mLengthOverride, 2.0f);
    EXPECT_EQ(copy.GetCacheEntry(), nullptr);

    record.Clear();
    EXPECT_EQ(record.GetID(), 0u);
    EXPECT_EQ(record.GetFlags(), 0u);
    EXPECT_TRUE(record.mhAnimation.IsEmpty());
    EXPECT_TRUE(record.mLocalData.IsEmpty());
    EXPECT_EQ(record.mLengthOverride, 0.0f);

    SetCurrentLanguageProjectID(1);
    EXPECT_TRUE(copy.IsCurrentProject());
    SetCurrentLanguageProjectID(2);
    EXPECT_FALSE(copy.IsCurrentProject());
}

TEST_F(LanguageResTest, LoadingDependenciesLoadsTheNamedVoice)
{
    WriteFile("hello.wav", "RIFF");
    mDirectory->ScanSubFolders();
    LanguageRes record;
    record.SetVoiceData(Handle<SoundData>(String("hello.wav")));
    record.SetAnimation(Handle<Animation>(String("missing.anm")));
    EXPECT_FALSE(record.mhVoiceData.IsLoaded());
    MetaClassDescription* type = GetMetaClassDescription<LanguageRes>();
    // A dependency that cannot be loaded does not fail the operation: it reports success while the
    // animation's entry is marked failed.
    EXPECT_EQ(Meta::PerformOperation(&record, type, nullptr, 2, nullptr), eMetaOp_Succeed);
    EXPECT_TRUE(record.mhVoiceData.IsLoaded());
    EXPECT_TRUE(record.mhAnimation.HasFailed());
    // A failed entry is not asked again.
    mCapture.Clear();
    EXPECT_EQ(Meta::PerformOperation(&record, type, nullptr, 2, nullptr), eMetaOp_Succeed);
    EXPECT_TRUE(Lines().empty());
    for (int id : {16, 18, 19})
        EXPECT_EQ(Meta::PerformOperation(&record, type, nullptr, id, nullptr), eMetaOp_Succeed) << id;
}

TEST_F(LanguageResTest, LengthIsTheOverrideThenTheVoiceThenTheEstimate)
{
    // The parser gets the command without its braces. Substr(10) drops the ten letters of
    // "linelength" and leaves the number with its leading space, which stof skips.
    mLanguageJoints->ParseActingLineLength = [](const String& command, const String&, float& seconds) {
        if (!command.StartsWith("linelength"))
            return false;
        seconds = std::stof(command.Substr(10).c_str());
        return true;
    };
    const LocalizeInfo english = Language("english");
    struct Case {
        const char* text;
        uint32_t flags;
        float stored;
        float length;
        float storedAfter;
    };
    // The estimate is 0.075 seconds per character with a minimum of 1: 10 characters give 0.75,
    // raised to 1, and 40 give 3. The last row counts all 33 characters, the command and its
    // braces included. A stored override wins, and the length found in a silent line's command is
    // written back to it.
    const Case cases[] = {
        {"0123456789", 0, 0.0f, 1.0f, 0.0f},                                    // below the minimum
        {"0123456789012345678901234567890123456789", 0, 0.0f, 3.0f, 0.0f},      // 40 letters
        {"Whatever the voice.", 0, 3.5f, 3.5f, 3.5f},                           // stored in the file
        {"{linelength 2} Hush.", LanguageRes::eIsSilent, 0.0f, 2.0f, 2.0f},     // found once, then kept
        {"{linelength 2} Loud line, really.", 0, 0.0f, 33 * 0.075f, 0.0f},     // only silent lines read it
    };
    for (const Case& c : cases) {
        LanguageRes record;
        record.SetID(77);
        record.SetText(String(c.text), english);
        record.SetFlags(c.flags);
        record.mLengthOverride = c.stored;
        EXPECT_NEAR(record.GetLength(english), c.length, 1e-4) << c.text;
        EXPECT_EQ(record.mLengthOverride, c.storedAfter) << c.text;
    }
    // No entry for the active language: the minimum.
    LanguageRes record;
    record.SetText(String("0123456789012345678901234567890123456789"), english);
    EXPECT_NEAR(record.EstimateLength(Language("french")), 1.0f, 1e-4);
}

TEST_F(LanguageResTest, LangNamesResolveThroughTheDatabases)
{
    const uint32_t id = MakeLanguageResID(1, 3, 2);
    const String name = LanguageRes::NameForID(id);
    Handle<LanguageRes> missing(LanguageRes::NameForID(id + 1));
    EXPECT_EQ(missing.GetObject(), nullptr);
    EXPECT_TRUE(Said("Warning, attempting to load non-existent language resource with id: " + std::to_string(id + 1)));
    // Held from before the database exists until after it is gone and not resolved in between, so
    // it sees what happens to the shared entry from outside.
    Handle<LanguageRes> early(name);
    {
        LanguageDB database;
        FillStandard(database);
        Handle<LanguageRes> line(name);
        ASSERT_EQ(line.GetObject(), database.GetRecord(id));
        HandleObjectInfo* entry = line.GetHandleObjectInfo();
        EXPECT_EQ(database.GetRecord(id)->GetCacheEntry(), entry);
        // The entry points at an object the database owns, not at a copy, so a purge must leave it
        // alone.
        EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eNonPurgable));
        mCache->PurgeAll();
        EXPECT_EQ(line.GetObject(), database.GetRecord(id));

        // Its length comes from the record's own database and its active localization.
        SetOpenLocalizations({"french"});
        float length = -1.0f;
        EXPECT_EQ(Meta::PerformOperation(line.GetObject(), GetMetaClassDescription<LanguageRes>(), nullptr,
                                         eMetaOp_GetLength, &length),
                  eMetaOp_Succeed);
        EXPECT_NEAR(length, 1.0f, 1e-4);  // "Au revoir." is below the minimum
    }
    // The database is gone: the entry needs a load again and finds nothing.
    EXPECT_EQ(early.GetHandleObjectInfo()->GetObject(), nullptr);
    // The end of the database has to clear the flag as well as the pointer, or the empty entry
    // would stay exempt from purging.
    EXPECT_FALSE(early.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    EXPECT_EQ(early.GetObject(), nullptr);

    // Ids past the signed range still resolve.
    LanguageDB high;
    // 2047, 511 and 4095 are the highest values of the 11, 9 and 12 bits the id is packed from;
    // together they set all 32 bits, 0xFFFFFFFF.
    Fill(high, 2047, 511, {{4095, "Top.", "Haut."}});
    Handle<LanguageRes> top(String("4294967295.lang"));
    EXPECT_EQ(top.GetObject(), high.GetRecord(0xFFFFFFFFu));
}

// Adds a controller and a chore binding to the environment. A test makes its controller first and
// then calls Bound, which points the binding at the current one.
class LinePerformedInAChore : public DialogLanguageEnv {
protected:
    struct Shown {
        std::string text;
        uint32_t flags;
        std::string key;
    };
    void SetUp() override
    {
        DialogLanguageEnv::SetUp();
        mBinding.mChoreName = String("talk.chore");
    }
    // The subtitles under the controller, each with its line's text read back through its record.
    std::vector<Shown> ShownUnderController() const
    {
        std::vector<Shown> shown;
        for (const Subtitle* subtitle : SubtitlesUnder(mController.Get())) {
            // FindRecord hands back the owning database, which supplies the active localization
            // the text is read in. A subtitle whose record cannot be found keeps the marker text.
            Ptr<LanguageDB> database;
            std::string text = "<none>";
            if (LanguageRes* found = subtitle->mhLanguageRes.GetObject();
                found != nullptr && LanguageDB::FindRecord(found->GetID(), database) != nullptr)
                text = found->GetText(*database->GetLocalizeInfo(), false).c_str();
            shown.push_back({text, subtitle->mFlags, subtitle->mSequenceName.c_str()});
        }
        return shown;
    }
    void TearDown() override
    {
        // The controller is let go and purged before the environment is taken down.
        mController = nullptr;
        PlaybackController::PurgeUnreferenced();
        DialogLanguageEnv::TearDown();
    }

    // The chore resource being bound, playing under mController.
    ChoreResourceBinding* Bound()
    {
        mBinding.mpController = mController.Get();
        return &mBinding;
    }

    FakeResourceBinding mBinding;
    Ptr<PlaybackController> mController;

};

TEST_F(LinePerformedInAChore, ShowsTheSubtitleAndStartsTheVoice)
{
    LanguageDB database;
    FillStandard(database);
    const uint32_t spoken = MakeLanguageResID(1, 3, 1), silent = MakeLanguageResID(1, 3, 3);
    // Both lines get a sound file, so a missing voice for the silent one comes from the record and
    // not from the folder.
    WriteFile(std::to_string(spoken) + ".wav", "RIFF");
    WriteFile(std::to_string(silent) + ".wav", "RIFF");
    mDirectory->ScanSubFolders();
    SetOpenLocalizations({"french"});

    struct Case {
        uint32_t id;
        uint32_t choreFlags;
        const char* text;
        uint32_t subtitleFlags;
        bool voice;
    };
    // Of the chore flags, 0x100 sets subtitle flag 1 and 0x200 sets 2, so 0x300 gives 3; 0x2 and
    // 0x400 change nothing in the subtitle.
    const Case cases[] = {
        {spoken, 0x0, "Bonjour.", 0, true},
        {spoken, 0x100 | 0x2, "Bonjour.", 1, true},
        {spoken, 0x200 | 0x400, "Bonjour.", 2, true},
        {silent, 0x300, "...", 3, false},
    };
    for (const Case& c : cases) {
        // A new controller for each case keeps earlier subtitles and sounds out of the counts.
        mController = new PlaybackController();
        mBinding.mFlags = int32_t(c.choreFlags);
        LanguageRes* record = database.GetRecord(c.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Meta::PerformOperation(record, GetMetaClassDescription<LanguageRes>(), nullptr,
                                         eMetaOp_AddToChoreInst, Bound()),
                  eMetaOp_Succeed);
        EXPECT_EQ(mController->mPriority, 10000);
        EXPECT_TRUE(mController->mFlags.Test(PlaybackController::eVoice));
        const std::vector<Shown> shown = ShownUnderController();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].flags, c.subtitleFlags);
        EXPECT_EQ(shown[0].key, "talk.chore");
        EXPECT_EQ(SoundsUnder(mController.Get()), c.voice ? std::vector<std::string>{std::to_string(c.id) + ".wav"}
                                   : std::vector<std::string>{});
    }

    // No controller is set on this binding, so there is nothing to play under. This, a null
    // binding and a null record all report eMetaOp_NothingDone and leave the new controller
    // without subtitles and at priority 0.
    FakeResourceBinding between;
    mController = new PlaybackController();
    EXPECT_EQ(database.GetRecord(spoken)->PerformInChore(&between), eMetaOp_NothingDone);
    EXPECT_EQ(database.GetRecord(spoken)->PerformInChore(nullptr), eMetaOp_NothingDone);
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<LanguageRes>(), nullptr, eMetaOp_AddToChoreInst,
                                     Bound()),
              eMetaOp_NothingDone);
    EXPECT_TRUE(ShownUnderController().empty());
    EXPECT_EQ(mController->mPriority, 0);
}

}  // namespace
