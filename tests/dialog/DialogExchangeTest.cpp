// Exchanges of the scripted dialogs: their lines and notes, copies, stored records, the chores
// they build from their lines, and the note collections they keep.
#include "ScriptedDialogTest.h"

#include "chore/ChoreAgent.h"
#include "dialog/NoteCollectionMeta.h"
#include "chore/ChoreResource.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Builds, copies, stores and reads exchanges, and turns them into chores. An exchange holds an
// ordered list of elements, each a type and an id; line ids resolve in mResource, note ids in the
// exchange's own mNotes. Chore tests lay down records, preferences and draws, attach a cached
// chore, and only then call GenerateChoreContents, so that start times come out as fixed numbers.
// The draws are globals because the random source is a plain function, so a test must rewind
// gNextDraw before it generates. The damaged-record tests patch a count inside bytes they have
// just written.
std::vector<int32_t> gDraws;
size_t gNextDraw = 0;
// Repeats the list from its start when it runs out: 0, 32767 gives 0, 32767, 0 and so on. With an
// empty list each draw is 0.
int32_t ScriptedDraw()
{
    return gDraws.empty() ? 0 : gDraws[gNextDraw++ % gDraws.size()];
}

class DialogExchangeTest : public ScriptedDialogTest {
protected:
    // The id is set before any line is added, so that lines added by the tests take 500 as their
    // parent id.
    DialogExchangeTest()
    {
        mResource.NewResExchange(mExchange);
        mExchange->mUID = 500;
    }

    // The chore goes into the cache under its name and the exchange's handle refers to it there.
    // The returned pointer is for looking at the result; the tests do not delete it. The name
    // matters too, since it comes back as the agent name in the actor binding.
    Chore* UseChore(const char* name = "talk.chore")
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = name;
        mExchange->mhChore = Handle<Chore>(mCache->AddCachedObject(String(name), chore));
        return chore;
    }
    // With no time per letter the minimum alone decides, so each line lasts the given seconds
    // whatever its text, and start times can be worked out by hand.
    void SetLineLengths(float seconds)
    {
        Prefs().SetKeyValue(Symbol("Timed Text Seconds Per Letter"), 0.0f);
        Prefs().SetKeyValue(Symbol("Timed Text Min Seconds"), seconds);
    }
    // The start of each chore resource, in the order they were added.
    static std::vector<float> Starts(const Chore& chore)
    {
        // A resource without a block is reported as -1, which stands apart from real starts, as
        // those begin at 0.
        std::vector<float> starts;
        for (const Ptr<ChoreResource>& resource : chore.mPtrResources)
            starts.push_back(resource->mBlocks.GetSize() > 0 ? resource->mBlocks[0].mStartTime : -1.0f);
        return starts;
    }

    Ptr<DialogExchange> mExchange;
};

TEST_F(DialogExchangeTest, LinesAndNotesKeepTheirPlayOrder)
{
    Ptr<DialogLine> first = AddLine(*mExchange, 1);
    Ptr<Note> note;
    const int32_t noteID = mExchange->AddNewNote(note);
    Ptr<DialogLine> second = AddLine(*mExchange, 2);
    ASSERT_NE(note, nullptr);
    // Notes are numbered by the exchange's own collection and lines by the store, so a note and a
    // line may carry the same number. The element's type is what tells them apart.
    EXPECT_EQ(noteID, 1);
    EXPECT_EQ(note->mWorkingText, String("Town.dlg"));
    EXPECT_EQ(note->mName, String());
    EXPECT_EQ(first->mParentUID, 500u);

    EXPECT_EQ(mExchange->GetNumLines(), 2);
    EXPECT_EQ(mExchange->GetLine(1), second);
    EXPECT_EQ(mExchange->GetLine(2), nullptr);
    EXPECT_EQ(mExchange->GetLine(-1), nullptr);
    EXPECT_TRUE(mExchange->HasLine(second->GetID()));
    EXPECT_FALSE(mExchange->HasLine(noteID + 100));
    // Parent ids reach the exchange's lines across the note, and no line it does not hold.
    Ptr<DialogLine> elsewhere;
    mResource.NewResLine(elsewhere);
    elsewhere->mParentUID = 9;
    mExchange->mUID = 777;
    mExchange->PropagateParentUIDs();
    EXPECT_EQ(first->mParentUID, 777u);
    EXPECT_EQ(second->mParentUID, 777u);
    EXPECT_EQ(elsewhere->mParentUID, 9u);
    // Takes the stray line out again, so that the store sizes checked below count the exchange's
    // lines alone.
    mResource.RemoveResLine(elsewhere->GetID());
    DArray<int32_t> ids;
    mExchange->CollectElemIDs(DialogExchange::eElemNote, ids);
    ASSERT_EQ(ids.GetSize(), 1);
    EXPECT_EQ(ids[0], noteID);

    // Indexes outside the lines are ignored, and the three elements stay.
    mExchange->RemoveLineAt(5);
    mExchange->RemoveLineAt(-1);
    EXPECT_EQ(mExchange->mElems.GetSize(), 3);
    // The list goes from line, note, line to note, line. The line is also deleted from the store,
    // which leaves one there.
    mExchange->RemoveLineAt(0);
    EXPECT_EQ(mExchange->mElems.GetSize(), 2);
    EXPECT_EQ(mExchange->mElems[0].mType, int32_t(DialogExchange::eElemNote));
    EXPECT_EQ(mResource.mResLines.size(), 1u);
    EXPECT_TRUE(mExchange->RemoveLastNote());
    EXPECT_FALSE(mExchange->RemoveLastNote());
    // Removing the last note drops both its element and the note in the collection.
    EXPECT_EQ(mExchange->mNotes.GetNumNotes(), 0);
    EXPECT_TRUE(mExchange->RemoveLastLine());
    EXPECT_FALSE(mExchange->RemoveLastLine());
    EXPECT_TRUE(mResource.mResLines.empty());
}

TEST_F(DialogExchangeTest, DisplayNameFallsBackToTheFirstLine)
{
    // The two records have different texts, so the answer shows its source: nothing at first, then
    // the first line's text, and finally the exchange's own proxy once it is set, although the
    // line is still there.
    UseRecords({{1, "BOB", "First words."}, {2, "ANN", "Pick me"}});
    EXPECT_EQ(mExchange->GetDisplayName(false), String());
    AddLine(*mExchange, 1);
    EXPECT_EQ(mExchange->GetDisplayName(false), String("First words."));
    mExchange->mDispTextProxy.SetLangID(2);
    EXPECT_EQ(mExchange->GetDisplayName(true), String("Pick me"));
}

TEST_F(DialogExchangeTest, CopiesGetNewLinesButShareNotesAndLeaveTheTexture)
{
    Ptr<DialogLine> line = AddLine(*mExchange, 1);
    Ptr<Note> note;
    mExchange->AddNewNote(note);
    note->AddEntry()->mCategory = "Staging";
    AddLine(*mExchange, 2);
    mExchange->mBranchLink = "yard";
    mExchange->mExitTrigger = 2;
    mExchange->mhTexture = Handle<ZarnTexture>(String("pick.d3dtx"));
    mExchange->mhChore = Handle<Chore>(String("talk.chore"));

    Ptr<DialogExchange> copy;
    mResource.AddResExchangeCopy(mExchange.Get(), &copy);
    copy->mUID = 600;
    copy->PropagateParentUIDs();
    ASSERT_EQ(copy->mElems.GetSize(), 3);
    EXPECT_EQ(copy->mElems[1].mType, int32_t(DialogExchange::eElemNote));
    // The note element keeps its id, which is valid because the copy has its own collection with a
    // note under the same id. The note object itself is another one, as the pointers show, while
    // lines get new ids in the shared store.
    EXPECT_EQ(copy->mElems[1].mID, mExchange->mElems[1].mID);
    ASSERT_NE(copy->mNotes.GetNote(1), nullptr);
    EXPECT_NE(copy->mNotes.GetNote(1), mExchange->mNotes.GetNote(1));
    EXPECT_TRUE(copy->mNotes.HasCategory(String("staging")));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->GetLine(i)->GetID(), mExchange->GetLine(i)->GetID());
        EXPECT_EQ(copy->GetLine(i)->mParentUID, 600u);
        EXPECT_EQ(copy->GetLine(i)->mLangResProxy.GetLangID(), i + 1);
    }
    EXPECT_EQ(copy->mBranchLink, String("yard"));
    EXPECT_EQ(copy->mExitTrigger, 2);
    EXPECT_EQ(copy->mhChore.GetObjectName(), String("talk.chore"));
    EXPECT_TRUE(copy->mhTexture.IsEmpty());
    // The cached id must follow the copy's new id; carried over from the source, it would name the
    // wrong exchange.
    EXPECT_EQ(copy->mCachedID, copy->GetID());
    EXPECT_EQ(mResource.mResLines.size(), 4u);
}

TEST_F(DialogExchangeTest, TakingElementsRecreatesTheLinesHereAndEmptiesTheSource)
{
    Ptr<DialogExchange> other;
    mResource.NewResExchange(other);
    AddLine(*other, 7);
    Ptr<Note> note;
    other->AddNewNote(note);
    // Gives the receiver a line of its own, so the test shows that taking elements replaces what
    // was there and does not append to it.
    AddLine(*mExchange, 1);
    mExchange->TakeElemsFrom(*other);
    EXPECT_EQ(mExchange->GetNumLines(), 1);
    EXPECT_EQ(mExchange->GetLine(0)->mLangResProxy.GetLangID(), 7);
    EXPECT_EQ(mExchange->mNotes.GetNumNotes(), 1);
    EXPECT_EQ(other->mElems.GetSize(), 0);
    EXPECT_EQ(mResource.mResLines.size(), 1u);
}

TEST_F(DialogExchangeTest, ExchangeRecordWritesReadsAndWritesTheSameBytes)
{
    AddLine(*mExchange, 1);
    Ptr<Note> note;
    mExchange->AddNewNote(note);
    note->mName = "staging";
    note->AddEntry()->mText = "walk in";
    note->AddEntry()->mCategory = "Sound";
    AddLine(*mExchange, 2);
    mExchange->mEnterScript = "print('in')";
    mExchange->mDispTextProxy.SetLangID(9);
    const Bytes bytes = Write(*mExchange);

    // Made without a resource, so the checks keep to ids, notes and the exchange's own fields and
    // look up no line.
    DialogExchange read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mDialogElemType, 1);
    ASSERT_EQ(read.mElems.GetSize(), 3);
    EXPECT_EQ(read.mElems[1].mType, int32_t(DialogExchange::eElemNote));
    ASSERT_NE(read.mNotes.GetNote(1), nullptr);
    EXPECT_EQ(read.mNotes.GetNote(1)->GetEntryCount(), 2);
    EXPECT_EQ(read.mEnterScript, String("print('in')"));
    EXPECT_EQ(read.mDispTextProxy.GetLangID(), 9);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(DialogExchangeTest, ElementListsLongerThanTheBytesLeftFailTheRead)
{
    AddLine(*mExchange, 1);
    Bytes bytes = Write(*mExchange);
    // The element count sits before the first element's id (the line's key, 1) and type (1).
    const Bytes pattern = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Only the iterator is const, so the bytes it points to can be patched in place.
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, bytes.end());
    *at = 0x7f;
    *(at + 3) = 0x7f;
    DialogExchange read;
    // The patched count has the bytes 7f 00 00 7f, lowest first, which is 0x7f00007f or
    // 2130706559, the number in the message. The read must fail with the list still empty.
    EXPECT_FALSE(Read(bytes, read));
    EXPECT_EQ(read.mElems.GetSize(), 0);
    EXPECT_EQ(Count("MetaStream: \"dialog.bin\": DArray: stored count 2130706559 exceeds the data left"), 1);
}

TEST_F(DialogExchangeTest, ChoresNeedAUsableHandle)
{
    AddLine(*mExchange, 1);
    // No chore was attached, so the handle is empty. The call reports exactly one line on its
    // channel and returns.
    mExchange->GenerateChoreContents(nullptr);
    ASSERT_EQ(mCapture.Lines().size(), 1u) << ::testing::PrintToString(Lines());
    EXPECT_EQ(mCapture.Lines()[0].text,
              "DialogExchange::GenerateChoreContentsError, GenerateChore called with invalid chore handle");
    EXPECT_EQ(mCapture.Lines()[0].channel, "Dialog System");
}

TEST_F(DialogExchangeTest, LinesFollowEachOtherWithASeededGap)
{
    UseRecords({{1, "BOB", "Hi."}, {2, "ANN", "Yes."}, {3, "BOB", "Bye."}});
    SetLineLengths(1.0f);
    // The two draws are the ends of the range used here. Each line lasts 1 s, so the second starts
    // at 0 + 1 + 0.25 = 1.25 and the third at 1.25 + 1 + 0.35 = 2.6: draw 0 gives a gap of 0.25 s
    // and 32767 one of 0.35 s.
    gDraws = {0, 32767};
    gNextDraw = 0;
    Random::SetSourceForTest(&ScriptedDraw);
    Chore* chore = UseChore();
    for (int32_t id : {1, 2, 3})
        AddLine(*mExchange, id);
    mExchange->GenerateChoreContents(nullptr);

    const std::vector<float> starts = Starts(*chore);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_FLOAT_EQ(starts[0], 0.0f);
    EXPECT_FLOAT_EQ(starts[1], 1.25f);
    EXPECT_FLOAT_EQ(starts[2], 2.6f);
    ASSERT_EQ(chore->GetNumAgents(), 2);
    Ptr<ChoreAgent> bob = chore->GetAgent(chore->FindAgent(String("bob")));
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(bob->mResources.GetSize(), 2);
    EXPECT_EQ(chore->GetResource(bob->mResources[1])->mResName, String("3.langres"));
    EXPECT_FLOAT_EQ(chore->GetResource(bob->mResources[1])->mResLength, 1.0f);
    EXPECT_EQ(bob->mAABinding.mActorName, Symbol("BOB"));
    EXPECT_EQ(bob->mAABinding.mAgentName, Symbol("talk.chore"));

    // Generating again replaces everything, and the same seed gives the same layout.
    gNextDraw = 0;
    mExchange->GenerateChoreContents(nullptr);
    EXPECT_EQ(Starts(*chore), starts);
    EXPECT_EQ(chore->GetNumAgents(), 2);
}

TEST_F(DialogExchangeTest, PausesWrittenInLinesHoldTheLinesBack)
{
    UseRecords({{1, "BOB", "Hi {pause}"},
                {2, "BOB", "{pause 2}Yo"},
                {3, "BOB", "{immediately}Ok"},
                {4, "BOB", "Sure"},
                {5, "BOB", "{look}x"}});
    SetLineLengths(1.0f);
    // The length of a "{pause}" that names no seconds. The single draw of 0 below makes every gap
    // 0.25 s.
    Prefs().SetKeyValue(Symbol("Acting-Command Pause Default Length"), 0.5f);
    gDraws = {0};
    gNextDraw = 0;
    Random::SetSourceForTest(&ScriptedDraw);
    Chore* chore = UseChore();
    for (int32_t id : {1, 2, 3, 4, 5})
        AddLine(*mExchange, id);
    mExchange->GenerateChoreContents(nullptr);
    // 1 carries a trail pause of the default 0.5 s; 2 waits for it and its own 2 s lead; 3 leads
    // with no wait; 4 has nothing and takes the gap; 5's command does not parse.
    const std::vector<float> expected = {0.0f, 3.5f, 4.5f, 5.75f, 7.0f};
    // With 1 s lines the sums are 0 + 1 + 0.5 + 2 = 3.5, then 3.5 + 1 = 4.5 without a gap, 4.5 + 1
    // + 0.25 = 5.75, and 5.75 + 1 + 0.25 = 7.
    const std::vector<float> starts = Starts(*chore);
    ASSERT_EQ(starts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(starts[i], expected[i], 1e-5f) << i;
}

TEST_F(DialogExchangeTest, LinesThatWaitStillStartAfterThePreviousStart)
{
    UseRecords({{1, "BOB", "Hi"}, {2, "BOB", "{immediately}Yo"}, {3, "ANN", "{immediately}Ok"}});
    // Lines of no length that also start at once would all land on 0. Each start is instead held
    // 0.011 s behind the one before, even when another actor speaks, so the play order stays
    // readable from the times.
    SetLineLengths(0.0f);
    Chore* chore = UseChore();
    for (int32_t id : {1, 2, 3})
        AddLine(*mExchange, id);
    mExchange->GenerateChoreContents(nullptr);
    const std::vector<float> starts = Starts(*chore);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 0.0f, 1e-6f);
    EXPECT_NEAR(starts[1], 0.011f, 1e-6f);
    EXPECT_NEAR(starts[2], 0.022f, 1e-6f);
}

TEST_F(DialogExchangeTest, LinesOfMappedActorsAddNothing)
{
    auto* map = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
    map->mActorAgentMap.SetKeyValue(Symbol("narrator"), String("Narr"));
    // The narrator is entered among the action actors as well as in the map; its line then leaves
    // neither a resource nor an agent in the chore.
    map->mActionActors.insert(String("narrator"));
    mCache->AddCachedObject(String("game.aam"), map);
    Prefs().SetKeyValue(Symbol("Actor to Agent Map"), String("game.aam"));
    UseRecords({{1, "NARRATOR", "Once."}, {2, "BOB", "Hi."}});
    Chore* chore = UseChore();
    AddLine(*mExchange, 1);
    AddLine(*mExchange, 2);
    mExchange->GenerateChoreContents(nullptr);
    ASSERT_EQ(chore->GetNumResources(), 1);
    EXPECT_EQ(chore->GetResource(0)->mResName, String("2.langres"));
    ASSERT_EQ(chore->GetNumAgents(), 1);
    EXPECT_EQ(chore->GetAgent(0)->mAgentName, String("bob"));
    // Bob is not in the map and has no style guide. Each is reported once, and his line is still
    // added under the agent "bob".
    EXPECT_EQ(Count("Warning: no actor to agent map set up for agent \"\""), 1);
    EXPECT_EQ(Count("DialogExchange::GenerateChoreContents: Error, Unable to locate style guide for actor bob."), 1);
}

TEST_F(DialogExchangeTest, NoteIdsRiseAndStartAgainAfterClearing)
{
    NoteCollection notes;
    // An id is not handed out again after its note is removed: with 1 gone, the next note is 3.
    // Only clearing restarts the count at 1. The expected value is used by the add steps alone.
    const struct {
        const char* step;
        int32_t expected;
    } steps[] = {{"add", 1}, {"add", 2}, {"remove 1", 1}, {"add", 3}, {"clear", 0}, {"add", 1}};
    for (const auto& s : steps) {
        const std::string step = s.step;
        if (step == "add")
            EXPECT_EQ(notes.AddNote(nullptr), s.expected);
        else if (step == "remove 1")
            EXPECT_TRUE(notes.RemoveNote(1));
        else
            notes.Clear();
    }
    EXPECT_EQ(notes.GetNote(1) != nullptr, true);
    EXPECT_EQ(notes.miNextUniqueID, 2);
}

TEST_F(DialogExchangeTest, AWrappedGeneratorNeverReplacesAStoredNote)
{
    NoteCollection notes;
    Ptr<Note> first;
    notes.AddNote(&first);
    first->mName = "kept";
    notes.AddNote(nullptr);
    // Puts the generator at its limit, so the next id has to start over. Ids 1 and 2 are in use
    // and are passed over, which gives 3.
    notes.miNextUniqueID = UID::kUniqueIDLimit;
    EXPECT_EQ(notes.AddNote(nullptr), 3);
    EXPECT_EQ(notes.GetNote(1)->mName, String("kept"));
    EXPECT_EQ(notes.GetNumNotes(), 3);
}

TEST_F(DialogExchangeTest, StoredCollectionsReadIntoTheirIdsAndReplaceHeldNotes)
{
    const struct {
        int notes;
    } cases[] = {{0}, {3}};
    for (const auto& c : cases) {
        NoteCollection notes;
        for (int i = 0; i < c.notes; ++i) {
            Ptr<Note> note;
            notes.AddNote(&note);
            note->mName = String::ConstructFromInt(i);
        }
        // An extra note is added and removed, so the stored next id is ahead of the notes: with
        // three notes the extra one is 4 and the next id 5; with none they are 1 and 2.
        notes.AddNote(nullptr);
        notes.RemoveNote(notes.miNextUniqueID - 1);
        const Bytes bytes = Write(notes);
        NoteCollection read;
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(read.GetNumNotes(), c.notes);
        EXPECT_EQ(read.miNextUniqueID, c.notes + 2);
        EXPECT_EQ(Write(read), bytes);
        // Reading into a collection that already holds those ids replaces its notes.
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(read.GetNumNotes(), c.notes);
        // The next id comes from the record and not from the highest note present, and reading a
        // second time does not advance it.
        EXPECT_EQ(read.AddNote(nullptr), c.notes + 2);
    }
}

TEST_F(DialogExchangeTest, NoteCountsLargerThanTheBytesLeftFailBeforeReserving)
{
    NoteCollection notes;
    notes.AddNote(nullptr);
    Bytes bytes = Write(notes);
    // The count follows the generator block (its size, 8, and the next id, 2): make it far
    // larger than what follows.
    const Bytes pattern = {8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    // Offset 11 from the match is the highest byte of the count, so 01 00 00 00 becomes 01 00 00
    // 40, which is 0x40000001 or 1073741825.
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, bytes.end());
    *(at + 11) = 0x40;
    NoteCollection read;
    // The count is held against the bytes that are left before any note is made, so the collection
    // stays empty.
    EXPECT_FALSE(Read(bytes, read));
    EXPECT_EQ(read.GetNumNotes(), 0);
    EXPECT_EQ(Count("MetaStream: \"dialog.bin\": NoteCollection: stored count 1073741825 exceeds the data left"), 1);
}

} // namespace
