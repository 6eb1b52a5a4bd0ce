// The base of the scripted-dialog elements, lines and texts, and the keyed store of the resource:
// kinds, rules, copies, inherited chores, dependent branches, actor style guides, stored records,
// language ids, acting-command reports and recording-script rows.
#include "ScriptedDialogTest.h"

#include "chore/Chore.h"
#include "dialog/NoteCollectionMeta.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

class ScriptedElementTest : public ScriptedDialogTest {
protected:
    // Places a default-made chore in the cache under the given name, so tests can tell chores
    // apart by GetObjectName alone.
    Handle<Chore> CachedChore(const char* name)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    // Appends a style guide reference, making the array on first use. The palette class UID is set
    // to the index the reference lands on (0, 1, 2 and so on), which lets a test see from a merged
    // map which reference was chosen.
    static void AddGuide(DialogBase& element, const char* name)
    {
        if (element.mpStyleGuides == nullptr)
            element.mpStyleGuides = new DCArray<StyleGuideRef>();
        StyleGuideRef ref;
        ref.mhStyleGuide = Handle<StyleGuide>(String(name));
        ref.mPaletteClassUID = int32_t(element.mpStyleGuides->GetSize());
        element.mpStyleGuides->AppendElement(ref);
    }
    // Goes through AddNewItem, not AddNewEnterItem, so the item counts as plain unless fallback is
    // set. dependsOn names the branch that this item in turn depends on, which is how the tests
    // chain branches together.
    Ptr<DialogItem> PlainItem(DialogBranch& branch, bool fallback, const char* dependsOn = "")
    {
        Ptr<DialogItem> item = branch.AddNewItem();
        item->mbFallbackModeOn = fallback;
        item->mDependentVisBranch = dependsOn;
        return item;
    }
};

TEST_F(ScriptedElementTest, EveryKindIsSetByItsConstructor)
{
    Ptr<DialogDialog> dialog;
    Ptr<DialogItem> item;
    Ptr<DialogExchange> exchange;
    Ptr<DialogLine> line;
    Ptr<DialogText> text;
    mResource.NewResDialog(dialog);
    mResource.NewResItem(item, String("solo"));
    mResource.NewResExchange(exchange);
    mResource.NewResLine(line);
    mResource.NewResText(text, String("sign"));
    // Each element is paired with the kind number its record stores. The branch is the start
    // branch the new dialog already has, so kinds 0 to 5 are covered without adding one. Changing
    // a number here would mean that existing records no longer match.
    const struct {
        DialogBase* element;
        int32_t kind;
    } cases[] = {{line.Get(), 0},   {exchange.Get(), 1}, {item.Get(), 2},
                 {dialog->GetStartBranch().Get(), 3}, {dialog.Get(), 4}, {text.Get(), 5}};
    for (const auto& c : cases) {
        ASSERT_NE(c.element, nullptr);
        EXPECT_EQ(c.element->mDialogElemType, c.kind);
        EXPECT_EQ(c.element->mpResource, &mResource);
    }
}

TEST_F(ScriptedElementTest, RulesAreMadeOnRequestAndNamedAfterTheElement)
{
    Ptr<DialogText> text;
    mResource.NewResText(text, String("Hello"));
    // The rule is absent until GetRule is called. That call makes it, marks it with flag 0x4 and
    // sets kHasRule on the element; a second call returns the same rule, so callers may ask
    // repeatedly.
    EXPECT_EQ(text->mpRule, nullptr);
    ::Rule* rule = text->GetRule();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(text->GetRule(), rule);
    EXPECT_EQ(rule->mFlags.mFlags & 0x4, 0x4);
    EXPECT_EQ(text->mFlags.mFlags & DialogBase::kHasRule, DialogBase::kHasRule);

    // The name depends on whether the rule holds anything. With two items it becomes the resource
    // name, a colon and the element's name, here "Town.dlg" and "Hello"; with none, UpdateRuleName
    // clears it again.
    SetRuleItems(*rule, 2);
    text->UpdateRuleName();
    EXPECT_EQ(rule->mName, String("Town.dlg:Hello"));
    SetRuleItems(*rule, 0);
    text->UpdateRuleName();
    EXPECT_EQ(rule->mName, String());
}

TEST_F(ScriptedElementTest, BaseCopiesTakeOnlyKindRuleChoreAndDependentBranch)
{
    Ptr<DialogLine> source, target;
    mResource.NewResLine(source);
    mResource.NewResLine(target);
    // The fields that must not be copied get values that differ from a new line's, so copying one
    // by accident would show in the checks below.
    source->mUID = 11;
    source->mParentUID = 12;
    source->mDescriptiveName = "described";
    source->mTaskID = 13;
    source->mDependentVisBranch = "inn";
    source->mhBackgroundChore = CachedChore("music.chore");
    SetRuleItems(*source->GetRule(), 3);
    AddGuide(*source, "Bob.style");
    // A line is built with kind 0, so the source is given 5 to prove that the kind is copied and
    // not merely left as the target's constructor set it.
    source->mDialogElemType = 5;

    target->CopyBaseFrom(*source);
    EXPECT_EQ(target->mDialogElemType, 5);
    ASSERT_NE(target->mpRule, nullptr);
    // The rule is duplicated, not shared: the pointers differ while the item count of 3 carries
    // over. Sharing it would let a change to one element's rule reach the other.
    EXPECT_NE(target->mpRule, source->mpRule);
    EXPECT_EQ(RuleItems(*target->mpRule), 3);
    EXPECT_EQ(target->mhBackgroundChore.GetObjectName(), String("music.chore"));
    EXPECT_EQ(target->mDependentVisBranch, String("inn"));
    EXPECT_EQ(target->mUID, 0u);
    EXPECT_EQ(target->mParentUID, 0u);
    EXPECT_EQ(target->mDescriptiveName, String());
    EXPECT_EQ(target->mTaskID, 0u);
    EXPECT_EQ(target->mpStyleGuides, nullptr);
}

TEST_F(ScriptedElementTest, BackgroundChoresAreInheritedFromTheDirectParentOnly)
{
    Ptr<DialogItem> item;
    mResource.NewResItem(item, String("solo"));
    item->mUID = 1;
    Ptr<DialogExchange> exchange = item->AddNewExchange();
    exchange->mUID = 2;
    Ptr<DialogLine> line;
    exchange->AddNewLine(line);
    item->mhBackgroundChore = CachedChore("item.chore");

    // The argument decides whether the parent is consulted. The exchange has no chore of its own,
    // so true yields the item's and false yields an empty handle.
    EXPECT_EQ(exchange->GetBackgroundChore(true).GetObjectName(), String("item.chore"));
    EXPECT_TRUE(exchange->GetBackgroundChore(false).IsEmpty());
    // The line's parent has none of its own, and the grandparent's is not reached.
    EXPECT_TRUE(line->GetBackgroundChore(true).IsEmpty());
    line->mhBackgroundChore = CachedChore("line.chore");
    EXPECT_EQ(line->GetBackgroundChore(true).GetObjectName(), String("line.chore"));
}

TEST_F(ScriptedElementTest, DependentBranchesAreVisibleThroughTheirPlainItems)
{
    // An item is available when an instance of it could play it now, which starts from the item
    // defaults.
    CreateItemDefaults();
    Ptr<DialogDialog> dialog;
    mResource.NewResDialog(dialog);
    Ptr<DialogBranch> shop = dialog->AddNewBranch();
    shop->mName = "Shop";
    Ptr<DialogBranch> hall = dialog->AddNewBranch();
    hall->mName = "Hall";
    // Hall gets one enter item and one fallback item and no other, so the branch has items but
    // none that can make it visible.
    hall->AddNewEnterItem();
    PlainItem(*hall, true);
    Ptr<DialogBranch> yard = dialog->AddNewBranch();
    yard->mName = "Yard";
    Ptr<DialogItem> closed = PlainItem(*yard, false);
    // The rule with one entry is what makes yard's item unavailable. Shop's item below has no rule
    // and no dependency, so it is available and makes its branch visible.
    SetRuleItems(*closed->GetRule(), 1);
    PlainItem(*shop, false);
    Ptr<DialogItem> probe;
    mResource.NewResItem(probe, String("probe"));

    const struct {
        const char* branch;
        bool visible;
    } cases[] = {
        {"", true},         // no dependency
        {"SHOP", true},     // an available plain item, name ignoring case
        {"hall", false},    // only an enter item and a fallback item
        {"yard", false},    // its one plain item is not available
        {"cellar", false},  // nobody has that branch
    };
    for (const auto& c : cases) {
        probe->mDependentVisBranch = c.branch;
        EXPECT_EQ(probe->IsDependentVisBranchVisible(), c.visible) << c.branch;
    }
    // None of these lookups may log, including the one for a branch that does not exist; an
    // unknown name is simply not visible.
    EXPECT_TRUE(Lines().empty()) << ::testing::PrintToString(Lines());
}

TEST_F(ScriptedElementTest, BranchesThatDependOnEachOtherAreNotVisible)
{
    // An item is available when an instance of it could play it now, which starts from the item
    // defaults.
    CreateItemDefaults();
    Ptr<DialogDialog> dialog;
    mResource.NewResDialog(dialog);
    Ptr<DialogBranch> north = dialog->AddNewBranch();
    north->mName = "north";
    Ptr<DialogBranch> south = dialog->AddNewBranch();
    south->mName = "south";
    // The items close a loop: north needs south, and south needs "North", which is the same branch
    // because names ignore case. Without a guard the visibility check would recurse from one to
    // the other without end.
    PlainItem(*north, false, "south");
    PlainItem(*north, false, "south");
    PlainItem(*south, false, "North");
    Ptr<DialogItem> probe;
    mResource.NewResItem(probe, String("probe"));
    probe->mDependentVisBranch = "north";

    EXPECT_FALSE(probe->IsDependentVisBranchVisible());
    // North has two items that both lead into the loop, yet one query logs a single line. The text
    // is lowered before the search because the message may spell the branch as "north" or "North".
    ASSERT_EQ(Lines().size(), 1u) << ::testing::PrintToString(Lines());
    EXPECT_NE(String(Lines()[0].c_str()).ToLowerCopy().Find("\"north\""), String::npos) << Lines()[0];
    // The guard lasts for one query only. Asking again gives the same answer and logs again,
    // bringing the total to 2.
    EXPECT_FALSE(probe->IsDependentVisBranchVisible());
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(ScriptedElementTest, OwnStyleGuidesWinAndDuplicateActorsAreReported)
{
    Ptr<DialogText> text;
    mResource.NewResText(text, String("Greeting"));
    // The helper numbers these references 0, 1 and 2. The first two name the same actor in
    // different case, which is the duplicate to be reported.
    AddGuide(*text, "Bob.style");
    AddGuide(*text, "bob.style");
    AddGuide(*text, "Ann.style");
    ActorStyleMap inherited;
    inherited[String("ann")].mPaletteClassUID = 99;
    inherited[String("cid")].mPaletteClassUID = 98;
    ActorStyleMap out;
    text->UpdateActorStyleOverrides(inherited, out);

    // The actor is the guide's name without its extension, compared without case. Bob keeps 0, the
    // first of his two references; Ann's own 2 beats the inherited 99; Cid has no reference here,
    // so the inherited 98 passes through.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[String("bob")].mPaletteClassUID, 0);
    EXPECT_EQ(out[String("ann")].mPaletteClassUID, 2);
    EXPECT_EQ(out[String("cid")].mPaletteClassUID, 98);
    ASSERT_EQ(mCapture.Lines().size(), 1u) << ::testing::PrintToString(Lines());
    EXPECT_EQ(mCapture.Lines()[0].text, "DialogBase::UpdateActorStyleOverrides Warning: dialog element \"Greeting\" has "
                                        "> 1 style guide reference for actor \"bob\"");
    EXPECT_EQ(mCapture.Lines()[0].channel, "Dialog System");
}

TEST_F(ScriptedElementTest, RecordsDropEmptyRulesAndKeepEmptyStyleGuideArrays)
{
    DialogLine line(&mResource);
    line.GetRule();
    line.mpStyleGuides = new DCArray<StyleGuideRef>();
    const Bytes bytes = Write(line);
    // Writing alters the line itself: the rule has no items, so it is deleted and its flag cleared
    // before the record is stored. A pointer taken from GetRule earlier must not be used after a
    // write.
    EXPECT_EQ(line.mpRule, nullptr);
    EXPECT_EQ(line.mFlags.mFlags, 0);

    DialogLine read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mpRule, nullptr);
    // The empty array is different from no array. The stored flag says that one exists, so reading
    // makes an array of size 0, and the second write can then match the first byte for byte.
    EXPECT_TRUE(read.mbHasStyleGuides);
    ASSERT_NE(read.mpStyleGuides, nullptr);
    EXPECT_EQ(read.mpStyleGuides->GetSize(), 0);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(ScriptedElementTest, LineWithRuleAndStyleGuidesWritesReadsAndWritesTheSameBytes)
{
    DialogLine line(&mResource);
    // Four different bytes, so a value read short or with its bytes out of order would not compare
    // equal.
    line.mUID = 0x01020304;
    line.mDescriptiveName = "the greeting";
    line.mDependentVisBranch = "inn";
    line.mTaskID = 77;
    line.mLangResProxy.SetLangID(42);
    SetRuleItems(*line.GetRule(), 2);
    line.GetRule()->mName = "Town.dlg:";
    // Both spellings are kept as separate references. Duplicate actors matter only when overrides
    // are merged, so storing must neither drop the second nor change its case.
    AddGuide(line, "Bob.style");
    AddGuide(line, "bob.style");
    const Bytes bytes = Write(line);

    DialogLine read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mDialogElemType, 0);
    EXPECT_EQ(read.mUID, 0x01020304u);
    EXPECT_EQ(read.mTaskID, 77u);
    EXPECT_EQ(read.mDescriptiveName, String("the greeting"));
    EXPECT_EQ(read.mLangResProxy.GetLangID(), 42);
    ASSERT_NE(read.mpRule, nullptr);
    EXPECT_EQ(RuleItems(*read.mpRule), 2);
    ASSERT_NE(read.mpStyleGuides, nullptr);
    ASSERT_EQ(read.mpStyleGuides->GetSize(), 2);
    EXPECT_EQ((*read.mpStyleGuides)[1].mhStyleGuide.GetObjectName(), String("bob.style"));
    EXPECT_EQ(Write(read), bytes);

    // Cut anywhere, the record fails to read, with a console line, and nothing is left half-made.
    for (size_t keep : {size_t(8), bytes.size() / 2, bytes.size() - 1}) {
        // keep is the number of leading bytes that survive: 8, half the record, and all but the
        // last byte. The last case shows that even one missing byte makes the read fail.
        Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        // A new line for each cut, destroyed at the end of the pass, so the destructor also runs
        // on whatever a failed read left behind.
        DialogLine damaged;
        mCapture.Clear();
        EXPECT_FALSE(Read(cut, damaged)) << keep;
        EXPECT_FALSE(mCapture.Lines().empty()) << keep;
    }
}

TEST_F(ScriptedElementTest, TextRecordWritesReadsAndWritesTheSameBytes)
{
    DialogText text(&mResource, String("sign"));
    text.mUID = 5;
    text.mLangResProxy.SetLangID(17);
    const Bytes bytes = Write(text);
    DialogText read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mDialogElemType, 5);
    EXPECT_EQ(read.mName, String("sign"));
    EXPECT_EQ(read.mLangResProxy.GetLangID(), 17);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(ScriptedElementTest, LinesIgnoreTheLanguageIdFlagsAndTextsHonourSkipSelf)
{
    // The records must exist before anything is collected, since an id is reported only when the
    // database has it.
    UseRecords({{1, "BOB", "Hi."}});
    DialogLine line(&mResource);
    DialogText text(&mResource, String("t"));
    line.mLangResProxy.SetLangID(1);
    text.mLangResProxy.SetLangID(1);
    // A line gives 1 id whether or not skipSelf is set, while a text gives 1 without it and 0 with
    // it.
    const struct {
        bool skipSelf;
        int lineIDs;
        int textIDs;
    } cases[] = {{false, 1, 1}, {true, 1, 0}};
    for (const auto& c : cases) {
        DArray<int32_t> lineIDs, textIDs;
        LangResIDCounts lineCounts, textCounts;
        // The last flag is passed with opposite values to the collecting and the counting call of
        // each element. Both are held to the same expected number, so the flag must make no
        // difference here.
        line.CollectLangResIDs(lineIDs, c.skipSelf, false);
        text.CollectLangResIDs(textIDs, c.skipSelf, true);
        line.CountLangResIDs(lineCounts, c.skipSelf, true);
        text.CountLangResIDs(textCounts, c.skipSelf, false);
        EXPECT_EQ(lineIDs.GetSize(), c.lineIDs);
        EXPECT_EQ(textIDs.GetSize(), c.textIDs);
        EXPECT_EQ(int(lineCounts.size()), c.lineIDs);
        EXPECT_EQ(int(textCounts.size()), c.textIDs);
    }
    // A record the database lacks is not reported.
    line.mLangResProxy.SetLangID(5);
    DArray<int32_t> ids;
    line.CollectLangResIDs(ids, false, false);
    EXPECT_EQ(ids.GetSize(), 0);
}

TEST_F(ScriptedElementTest, SwappingALanguageIdReportsTheOldOne)
{
    DialogLine line(&mResource);
    // The return value is the id held before the call, whether or not it was replaced. Holding 4
    // and swapping 4 for 9 returns 4 and leaves 9; holding 4 and swapping 5 for 9 returns 4 and
    // leaves 4. The value -1 gets no special treatment and can be swapped like another id.
    const struct {
        int32_t current, oldID, newID, returned, after;
    } cases[] = {{4, 4, 9, 4, 9}, {4, 5, 9, 4, 4}, {-1, -1, 3, -1, 3}};
    for (const auto& c : cases) {
        mCapture.Clear();
        line.mLangResProxy.SetLangID(c.current);
        EXPECT_EQ(line.SwapLangResID(c.oldID, c.newID), c.returned);
        EXPECT_EQ(line.mLangResProxy.GetLangID(), c.after);
        // The "Swap" line is logged on each call, even when the ids differ and nothing changes.
        EXPECT_EQ(Lines(), std::vector<std::string>{"Swap"});
    }
}

TEST_F(ScriptedElementTest, ActingCommandReportsListEachCommandThatFails)
{
    const char* const kHeading = "The following acting commands failed to parse:\n"
                                 "-----------------------------------------------------\n";
    // In the last text {look} and {dance} fail while {stop look} between them parses. The report
    // lists just the two failures, in text order and without their braces.
    const struct {
        const char* text;
        bool ok;
        std::string report;
    } cases[] = {
        {"No commands at all.", true, ""},
        {"{look at cam} Hello {stop act}.", true, ""},
        {"{look} Hi {stop look} {dance}", false, std::string(kHeading) + "- look\n- dance\n"},
    };
    // Record ids 1 to 3 follow the order of the cases, which is what lets the loop pick each text
    // by counting id up.
    UseRecords({{1, "BOB", cases[0].text}, {2, "BOB", cases[1].text}, {3, "BOB", cases[2].text}});
    int32_t id = 1;
    for (const auto& c : cases) {
        DialogLine line(&mResource);
        line.mLangResProxy.SetLangID(id++);
        // Starts out non-empty to show that the report is replaced, and that it ends up empty when
        // all commands parse.
        String report("stale");
        EXPECT_EQ(line.CheckActingCommands(report), c.ok) << c.text;
        EXPECT_EQ(std::string(report.c_str()), c.report) << c.text;
    }
}

TEST_F(ScriptedElementTest, ScriptRowsListAndStripMarkupAsAsked)
{
    UseRecords({{42, "BOB", "[softly] Hi {stop act} there {look at cam} {stop} now [pause]"}});
    DialogLine line(&mResource);
    line.mLangResProxy.SetLangID(42);
    // Each row opens with the language id, the resource name and the record's prefix, separated by
    // tabs. The text, the padded number and a true/false column come after it.
    const std::string head = "42\tTown.dlg\tBOB\t";
    ScriptRowOptions none;
    ScriptRowOptions listAll;
    listAll.mbListComments = listAll.mbListActCommands = listAll.mbListLookCommands = true;
    ScriptRowOptions stripAct;
    stripAct.mbStripActCommands = true;
    ScriptRowOptions stripBoth;
    stripBoth.mbStripActCommands = stripBoth.mbStripLookCommands = true;
    stripBoth.mbStripComments = true;
    ScriptRowOptions voice;
    voice.mbCheckVoice = true;
    // The number is zero-padded to the width, so 10 at width 6 gives 000010 and 20 at width 3
    // gives 020. Null options act like default ones. The list options append a column each for
    // comments, acting and look commands and leave the text alone. Stripping removes only the
    // markup, so the spaces around it stay and can double up. A bare {stop} is in neither command
    // list; it survives when only acting commands are stripped and goes when look commands are
    // stripped too. Asking for the voice check adds a last column, empty here.
    const struct {
        const ScriptRowOptions* options;
        int32_t number, width;
        std::string row;
    } cases[] = {
        {nullptr, 10, 6, head + "[softly] Hi {stop act} there {look at cam} {stop} now [pause]\t000010\tfalse"},
        {&none, 10, 6, head + "[softly] Hi {stop act} there {look at cam} {stop} now [pause]\t000010\tfalse"},
        {&listAll, 20, 3,
         head + "[softly] Hi {stop act} there {look at cam} {stop} now [pause]\t020\tfalse\t[softly], [pause]\t{stop "
                "act}\t{look at cam}"},
        {&stripAct, 30, 6, head + "[softly] Hi  there {look at cam} {stop} now [pause]\t000030\tfalse"},
        {&stripBoth, 40, 6, head + " Hi  there   now \t000040\tfalse"},
        // A number wider than the column is written as it is.
        {&voice, 1234567, 6, head + "[softly] Hi {stop act} there {look at cam} {stop} now [pause]\t1234567\tfalse\t"},
    };
    for (const auto& c : cases) {
        String row("stale");
        line.MakeScriptRow(row, c.number, c.width, c.options);
        EXPECT_EQ(std::string(row.c_str()), c.row);
    }
}

TEST_F(ScriptedElementTest, ScriptRowsOfUnknownActorsAreLeftOutWhenAsked)
{
    UseRecords({{3, "NOBODY", "Hi."}});
    DialogLine line(&mResource);
    line.mLangResProxy.SetLangID(3);
    ScriptRowOptions known;
    known.mbOnlyKnownActors = true;
    String row("stale");
    // The row is cleared, not left as it was, so a caller can recognise a left-out line by the
    // empty string.
    line.MakeScriptRow(row, 10, 6, &known);
    EXPECT_EQ(row, String());
}

TEST_F(ScriptedElementTest, KeysStartAtOneSkipUsedOnesAndWrap)
{
    // Asking for a key does not reserve it. The two lines made below still get 1 and 2, so once
    // the counter is set back to 1 the next free key is 3.
    EXPECT_EQ(mResource.NextLineID(), 1);
    EXPECT_EQ(mResource.NextDialogID(), 1);
    // Chore keys work differently: the counter moves on before it answers, so a new resource gives
    // 2 and a counter at the top key wraps to 1.
    EXPECT_EQ(mResource.NextChoreID(), 2);
    Ptr<DialogLine> line;
    mResource.NewResLine(line);
    mResource.NewResLine(line);
    mResource.miNextLineID = 1;
    EXPECT_EQ(mResource.NextLineID(), 3);

    Ptr<DialogText> text;
    // The highest key can still be handed out. After it the search wraps to 1 and not to 0,
    // because 0 is what a failed AddResItemCopy returns and is never a usable key.
    mResource.miNextTextID = DialogResource::kMaxKey;
    EXPECT_EQ(mResource.NewResText(text, String("last")), DialogResource::kMaxKey);
    EXPECT_EQ(mResource.NextTextID(), 1);
    mResource.NewResText(text, String("first"));
    EXPECT_EQ(mResource.GetResTextID(text.Get()), 1);
    mResource.miNextChoreID = DialogResource::kMaxKey;
    EXPECT_EQ(mResource.NextChoreID(), 1);
}

TEST_F(ScriptedElementTest, ElementsAreFoundByUIDInKindOrder)
{
    Ptr<DialogLine> line;
    Ptr<DialogText> text;
    Ptr<DialogItem> item, second;
    mResource.NewResLine(line);
    mResource.NewResText(text, String("t"));
    mResource.NewResItem(item, String("a"));
    mResource.NewResItem(second, String("b"));
    line->mUID = 7;
    text->mUID = 8;
    // The item shares UID 7 with the line, which was made first. The lookup returns the item, so
    // the order of kinds decides and not the order of creation.
    item->mUID = 7;
    second->mUID = 9;
    EXPECT_EQ(mResource.FindElementByUID(7).Get(), static_cast<DialogBase*>(item.Get()));
    EXPECT_EQ(mResource.FindElementByUID(8).Get(), static_cast<DialogBase*>(text.Get()));
    EXPECT_EQ(mResource.FindElementByUID(9).Get(), static_cast<DialogBase*>(second.Get()));
    EXPECT_EQ(mResource.FindElementByUID(10), nullptr);
    // GetID is the key within the element's own kind, not the UID: the line is 1 although its UID
    // is 7, and the second item is 2 although its UID is 9.
    EXPECT_EQ(line->GetID(), 1);
    EXPECT_EQ(second->GetID(), 2);
}

TEST_F(ScriptedElementTest, RemovalCascadesAndMissingKeysAreRefused)
{
    Ptr<DialogItem> item;
    const int32_t itemKey = mResource.NewResItem(item, String("solo"));
    // The solo list holds the bare key, so removing the item has to take it out of here as well or
    // the list would name an element that is gone.
    mResource.mSoloItems.Add(itemKey);
    Ptr<DialogExchange> exchange = item->AddNewExchange();
    Ptr<DialogLine> line;
    exchange->AddNewLine(line);
    exchange->AddNewLine(line);
    // A child key whose element is already gone is skipped.
    item->mExchanges.Add(99);
    // The count includes the dangling key 99, so an index below GetNumExchanges can still give
    // null and callers must check for it.
    EXPECT_EQ(item->GetNumExchanges(), 2);
    EXPECT_EQ(item->GetExchange(1), nullptr);

    // Neither 55 nor 0 is a key in use, and both are refused with false. The removal that follows
    // also empties the exchange and line stores, and repeating it fails because the key is gone.
    EXPECT_FALSE(mResource.RemoveResLine(55));
    EXPECT_FALSE(mResource.RemoveResItem(0));
    EXPECT_TRUE(mResource.RemoveResItem(itemKey));
    EXPECT_TRUE(mResource.mResItems.empty());
    EXPECT_TRUE(mResource.mResExchanges.empty());
    EXPECT_TRUE(mResource.mResLines.empty());
    EXPECT_EQ(mResource.mSoloItems.GetSize(), 0);
    EXPECT_FALSE(mResource.RemoveResItem(itemKey));
}

TEST_F(ScriptedElementTest, CopiesFromAnotherResourceBringNewKeysForTheirSubtree)
{
    DialogResource other;
    Ptr<DialogItem> source;
    other.NewResItem(source, String("source"));
    source->mUID = 3;
    for (int i = 0; i < 2; ++i) {
        Ptr<DialogExchange> exchange = source->AddNewExchange();
        Ptr<DialogLine> line;
        exchange->AddNewLine(line);
        line->mLangResProxy.SetLangID(10 + i);
    }
    // Keys already taken here push the copies to other keys.
    Ptr<DialogLine> taken;
    // These two lines occupy keys 1 and 2, so the copied lines must take 3 and 4.
    mResource.NewResLine(taken);
    mResource.NewResLine(taken);

    Ptr<DialogItem> copy;
    const int32_t key = mResource.AddResItemCopy(source.Get(), &copy);
    ASSERT_NE(key, 0);
    // The copy is given its UID by hand, and PropagateParentUIDs then hands it down, which is why
    // each copied exchange is expected to hold 30 as its parent UID.
    copy->mUID = 30;
    copy->PropagateParentUIDs();
    ASSERT_EQ(copy->GetNumExchanges(), 2);
    EXPECT_EQ(mResource.mResLines.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        Ptr<DialogExchange> exchange = copy->GetExchange(i);
        ASSERT_NE(exchange, nullptr);
        EXPECT_NE(exchange.Get(), source->GetExchange(i).Get());
        EXPECT_EQ(exchange->mpResource, &mResource);
        EXPECT_EQ(exchange->mParentUID, 30u);
        Ptr<DialogLine> line = exchange->GetLine(0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetID(), 3 + i);
        // The language ids 10 and 11 are carried over unchanged, so the copied lines still name
        // the same records; only the keys are new.
        EXPECT_EQ(line->mLangResProxy.GetLangID(), 10 + i);
    }
    // The source keeps both its lines, so the subtree was copied and not moved. A null source adds
    // nothing and gives key 0.
    EXPECT_EQ(other.mResLines.size(), 2u);
    EXPECT_EQ(mResource.AddResItemCopy(nullptr), 0);
}

// Member order and framing of every stored element: "+" marks a member written in a block.
TEST_F(ScriptedElementTest, DescriptionsListTheStoredMembersInOrder)
{
    // Walks the type's member list in its linked order, leaves out members flagged as not
    // serialized, and puts a space after each name. A member is in a block unless its type or the
    // member itself carries the no-block flag, so either one is enough to drop the "+".
    auto layout = [](MetaClassDescription* type) {
        std::string out;
        for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
            if ((m->mFlags & MemberFlag_NotSerialized) != 0)
                continue;
            MetaClassDescription* memberType = m->GetMemberClassDescription();
            const bool blocked = (memberType->mFlags & MetaFlag_NoBlock) == 0 && (m->mFlags & MemberFlag_NoBlock) == 0;
            out += std::string(blocked ? "+" : "") + m->mpName + " ";
        }
        return out;
    };
    // These strings pin the stored format: reordering, adding or reframing a member changes what
    // existing records mean. The DialogBase row has no mpRule or mpStyleGuides; mFlags and
    // mbHasStyleGuides are the stored marks that say whether an element has them.
    const struct {
        MetaClassDescription* type;
        const char* members;
    } cases[] = {
        {GetMetaClassDescription<DialogBase>(),
         "mDialogElemType mUID +mhBackgroundChore mbHasStyleGuides +mDependentVisBranch +mDescriptiveName mFlags "
         "mTaskID "},
        {GetMetaClassDescription<DialogLine>(), "+Baseclass_DialogBase +mLangResProxy "},
        {GetMetaClassDescription<DialogText>(), "+Baseclass_DialogBase +mName +mLangResProxy "},
        {GetMetaClassDescription<DialogExchange>(),
         "+Baseclass_DialogBase +mElems +mBranchLink +mEnterScript +mExitScript +mDispTextProxy mExitTrigger +mhChore "
         "+mhTexture +mNotes "},
        {GetMetaClassDescription<DialogItem>(),
         "+Baseclass_DialogBase +mExchanges +mName +mDispTextProxy +mPlaybackMode +mEnterScript +mExitScript "
         "mExitTrigger +mBranchLink mbSpoken mbFallbackModeOn mFallbackInput mbResetCurExchangeOnBranchReEntry "
         "mbAllowAutoActing mbCutscene +mhTexture mUserData "},
        {GetMetaClassDescription<DialogBranch>(),
         "+Baseclass_DialogBase +mName +mItems mEnterItemID mExitItemID +mEnterItems +mExitItems +mEnterScript "
         "+mExitScript mPersistBGChore "},
        {GetMetaClassDescription<DialogDialog>(), "+Baseclass_DialogBase +mName +mBranches "},
        {GetMetaClassDescription<DialogExchange::ExchangeElem>(), "mID mType "},
        {GetMetaClassDescription<NoteCollection>(), "+Baseclass_UID::Generator "},
        {GetMetaClassDescription<LanguageResourceProxy>(), "mLangID "},
        {GetMetaClassDescription<StyleGuideRef>(),
         "+mhStyleGuide mPaletteClassUID mPaletteClassGroupUID mOverridden mPaletteClassIndex +mPalettesUsed "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout(c.type), c.members) << c.type->GetTypeName().c_str();
    EXPECT_EQ(GetMetaClassDescription<DialogExchange::ExchangeElem>()->mClassSize, 8);
    // The registered name stays "unsigned long" while the size must be 4 bytes, even on platforms
    // where the language's own unsigned long takes 8.
    EXPECT_STREQ(GetMetaClassDescription<ULong32>()->mpTypeInfoName, "unsigned long");
    EXPECT_EQ(GetMetaClassDescription<ULong32>()->mClassSize, 4);
    EXPECT_NE(GetMetaClassDescription<DialogExchange::ExchangeElem>()->mFlags & MetaFlag_NoBlock, 0u);
}

} // namespace
