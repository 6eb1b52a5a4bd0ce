// The dialog resource as a whole: its "dlg" file written and loaded through the object cache
// (round trips, damaged files, archives without section sizes or debug strings), the finds,
// imports, moves and removals of its editing operations, its language bookkeeping, its
// collections, the default sets of the element kinds and the tool's preference file.
#include "DialogResourceFixtures.h"
#include "ScriptedDialogTest.h"

#include "chore/StyleGuide.h"
#include "dialog/scripted/DialogResourceServices.h"
#include "resources/HandleMeta.h"
#include "meta/KZArchive.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// A value no stream takes: writing it always fails.
struct Unwritable {
    int32_t mValue = 0;
};

// Gives Unwritable a description whose serialize operation is Meta::MetaOperation_Return0.
// AFailedElementFailsTheSaveAndLeavesTheOldFile stores such a value in a rule, so that one element
// deep in a resource fails to write and the failure has to travel up to the save.
template <>
struct MetaType<Unwritable> {
    static const char* TypeInfoName() { return "struct Unwritable"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static, so the table is still there after InitMetaDescription has returned.
        static MetaOperationDescription sOperations[] = {
            {eMetaOp_Serialize, &Meta::MetaOperation_Return0, nullptr},
        };
        Meta::InstallOperations(d, sOperations);
    }
};

namespace {

using namespace dlgtest;
using streamtest::Bytes;

// Copies the keys into a plain vector, which can be compared with a braced list and printed by a
// failed expectation.
std::vector<int32_t> Keys(const DArray<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

class DialogResourceTest : public ScriptedDialogTest {
protected:
    // The file's bytes as the engine writes them under the name.
    Bytes WriteFile(DialogResource& resource, const char* name)
    {
        // Runs the resource's own serialize operation on a stream opened for writing and hands
        // back the finished bytes. A failed open or a failed operation gives empty bytes, so a
        // test must check for that before it compares two results: two failures would look equal.
        MetaStream out;
        if (!out.Open(String("c:\\save\\") + name, MetaStream::eMode_Write))
            return {};
        out.SetPlainBody();
        if (Meta::PerformOperation(&resource, GetMetaClassDescription<DialogResource>(), nullptr, eMetaOp_Serialize,
                                   &out) != eMetaOp_Succeed)
            return {};
        return streamtest::CloseIntoBytes(out);
    }
    // Replaces what an earlier call left under the name, so a test can put a second version of a
    // file in the place of the first.
    void PutHostFile(const char* name, const Bytes& bytes)
    {
        std::ofstream file(mFolder.Host(name), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The resource the cache loads from a file of the scratch folder holding the bytes.
    DialogResource* Load(const char* name, const Bytes& bytes)
    {
        PutHostFile(name, bytes);
        // The handle stays in mHandles, so the returned pointer can be used for as long as the
        // test leaves that list alone. A test that wants the same name read again clears mHandles
        // and purges the cache first.
        mHandles.emplace_back(String(name));
        return mHandles.back().GetObject();
    }
    // The body: what follows the magic and the version table.
    static Bytes Body(const Bytes& file)
    {
        // Eight bytes come first, with the number of version records at offset 4, and each record
        // takes 12 more. With 3 records the body starts at 8 + 36 = 44.
        const size_t start = 8 + 12 * size_t(streamtest::GetU32(file, 4));
        return Bytes(file.begin() + long(start), file.end());
    }
    // The same sum as in Body, as an offset into the whole file, for tests that change or cut
    // bytes in place.
    static size_t BodyStart(const Bytes& file) { return 8 + 12 * size_t(streamtest::GetU32(file, 4)); }

    std::vector<Handle<DialogResource>> mHandles;
};

// ---- The file ----

// The harbour with a rule and style guides on its solo item, an empty style guide list on its
// text and a rule on a line (which never reaches the file).
void BuildWithRules(DialogResource& r)
{
    dlgresfix::BuildHarbour(r);
    Ptr<DialogItem> gull = r.FindSoloItem(String("Gull"), false);
    // Two is an even count, and the check after the load expects the same two back, along with a
    // rule name made from the file's and the item's names.
    SetRuleItems(*gull->GetRule(), 2);
    gull->mpStyleGuides = new DCArray<StyleGuideRef>();
    StyleGuideRef ref;
    ref.mhStyleGuide = Handle<StyleGuide>(String("gull.style"));
    // The load gives back -1 for this index, so the first write holds a value that later writes do
    // not. This is one reason why the rules case is marked as not agreeing with its first write.
    ref.mPaletteClassIndex = 3;
    ref.mPaletteClassUID = 41;
    gull->mpStyleGuides->AppendElement(ref);
    r.FindText(String("Sign"))->mpStyleGuides = new DCArray<StyleGuideRef>();
    SetRuleItems(*(gull->GetExchange(0)->GetLine(0)->GetRule()), 4);
}

// One resource to take through the file twice. The check runs on the object loaded from the first
// write and again on the one loaded from the second, so it must state only what holds after any
// number of round trips.
struct RoundTrip {
    const char* name;
    std::function<void(DialogResource&)> build;
    // The first write holds what the load drops or converts, so only later writes agree.
    bool firstWriteAgrees;
    std::function<void(DialogResource&)> check;
};

// For each case: write, load, check, write again, then load that second file and check and write
// once more. The third write must equal the second even where the first differs, so whatever a
// load drops or converts is settled after one pass.
TEST_F(DialogResourceTest, EveryFixtureReadsBackToTheSameRecordsAndWritesTheSameBytesAgain)
{
    const RoundTrip cases[] = {
        {"empty.dlg", [](DialogResource& r) { r.miNextChoreID = 9; }, true,
         [](DialogResource& r) {
             EXPECT_EQ(r.miNextChoreID, 9);
             EXPECT_EQ(r.mProjectID, -1);
             EXPECT_TRUE(r.mResDialogs.empty() && r.mResTexts.empty() && r.mDialogs.GetSize() == 0);
         }},
        {"harbour.dlg", &dlgresfix::BuildHarbour, true,
         [](DialogResource& r) {
             EXPECT_EQ(r.mResourceName, String("harbour.dlg"));
             EXPECT_EQ(uint32_t(r.mTaskID), 5u);
             EXPECT_EQ(r.mProjectID, 12);
             EXPECT_EQ(r.mResourcePath, String("Dialogs\\harbour"));
             // The name is given in capitals on purpose; the find must ignore case on a loaded
             // resource too.
             Ptr<DialogDialog> dialog = r.FindDialog(String("HARBOUR"));
             ASSERT_NE(dialog, nullptr);
             Ptr<DialogBranch> start = dialog->GetStartBranch();
             ASSERT_NE(start, nullptr);
             EXPECT_EQ(uint32_t(start->mParentUID), uint32_t(dialog->mUID));
             EXPECT_EQ(start->mEnterScript, String("print('in')"));
             ASSERT_EQ(start->GetNumItems(), 2);
             Ptr<DialogItem> boats = start->GetItem(0);
             EXPECT_EQ(boats->mName, String("Boats"));
             EXPECT_EQ(boats->mPlaybackMode.mVal, 3);
             EXPECT_EQ(boats->mUserData, Symbol("boats"));
             EXPECT_EQ(uint32_t(boats->mParentUID), uint32_t(start->mUID));
             EXPECT_EQ(start->GetItem(1)->mExitTrigger, 2);
             EXPECT_EQ(start->GetEnterItem(0)->mName, String("Arrive"));
             EXPECT_EQ(start->GetExitItem(0)->mName, String("Depart"));
             Ptr<DialogExchange> exchange = boats->GetExchange(0);
             ASSERT_NE(exchange, nullptr);
             EXPECT_EQ(uint32_t(exchange->mParentUID), uint32_t(boats->mUID));
             // Three elements with a note in the middle: the lines are elements 0 and 2.
             // GetNumLines therefore gives 2, and GetLine(1) is the line at element 2, not the
             // note at element 1.
             ASSERT_EQ(exchange->mElems.GetSize(), 3);
             EXPECT_EQ(exchange->mElems[1].mType, int32_t(DialogExchange::eElemNote));
             EXPECT_EQ(exchange->mNotes.mNotes.size(), 1u);
             ASSERT_EQ(exchange->GetNumLines(), 2);
             EXPECT_EQ(exchange->GetLine(1)->mLangResProxy.GetLangID(), 4);
             EXPECT_EQ(uint32_t(exchange->GetLine(1)->mParentUID), uint32_t(exchange->mUID));
             ASSERT_NE(r.FindSoloItem(String("gull"), false), nullptr);
             EXPECT_EQ(r.FindText(String("sign"))->mLangResProxy.GetLangID(), 40);
             EXPECT_EQ(r.mResLines.size(), 10u);
         }},
        {"legacy.dlg", &dlgresfix::BuildLegacyEnter, false,
         [](DialogResource& r) {
             Ptr<DialogBranch> start = r.GetDialog(0)->GetStartBranch();
             // After the load the key stands in the enter list and the single id is 0. The second
             // write holds the list form, which is why it differs from the first.
             EXPECT_EQ(Keys(start->mEnterItems), std::vector<int32_t>{7});
             EXPECT_EQ(start->mEnterItemID, 0);
         }},
        {"rules.dlg",
         &BuildWithRules,
         false,
         [](DialogResource& r) {
             Ptr<DialogItem> gull = r.FindSoloItem(String("Gull"), false);
             ASSERT_TRUE(gull->HasRule());
             EXPECT_EQ(RuleItems(*gull->mpRule), 2);
             // The rule's name begins with the resource's name. Loading the second write under
             // another file name would change it and the bytes with it.
             EXPECT_EQ(gull->mpRule->mName, String("rules.dlg:Gull"));
             ASSERT_NE(gull->mpStyleGuides, nullptr);
             ASSERT_EQ(gull->mpStyleGuides->GetSize(), 1);
             EXPECT_EQ((*gull->mpStyleGuides)[0].mPaletteClassIndex, -1);
             EXPECT_EQ((*gull->mpStyleGuides)[0].mhStyleGuide.GetObjectName(), String("gull.style"));
             Ptr<DialogText> sign = r.FindText(String("Sign"));
             // An empty style guide list is not the same as none: the flag and a list of size 0
             // both have to survive the file.
             EXPECT_TRUE(sign->mbHasStyleGuides);
             ASSERT_NE(sign->mpStyleGuides, nullptr);
             EXPECT_EQ(sign->mpStyleGuides->GetSize(), 0);
             EXPECT_FALSE(gull->GetExchange(0)->GetLine(0)->HasRule());
         }},
        {"strays.dlg", &dlgresfix::BuildWithStrays, true,
         [](DialogResource& r) {
             EXPECT_EQ(r.mResBranches.size(), 1u);
             EXPECT_EQ(r.mResLines.size(), 10u);
         }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        DialogResource original;
        c.build(original);
        // Cleared after the build, so the counts below see only what the write itself logs.
        mCapture.Clear();
        const Bytes first = WriteFile(original, c.name);
        ASSERT_FALSE(first.empty());
        // The strays go before anything is written.
        const bool strays = std::string(c.name) == "strays.dlg";
        // The branch is reported by its name. The stray line has an empty name, which is why its
        // message has two spaces before "from".
        EXPECT_EQ(mCapture.Count("Removing unreferenced dialog branch Lost from resource"), strays ? 1 : 0);
        EXPECT_EQ(mCapture.Count("Removing unreferenced dialog line  from resource"), strays ? 1 : 0);
        // The builder of the empty case sets no name, so there the name can only come from the
        // write.
        EXPECT_EQ(original.mResourceName, String(c.name));
        DialogResource* loaded = Load(c.name, first);
        ASSERT_NE(loaded, nullptr);
        c.check(*loaded);
        const Bytes second = WriteFile(*loaded, c.name);
        if (c.firstWriteAgrees)
            EXPECT_EQ(second, first);
        else
            EXPECT_NE(second, first);
        // The same name again (rule names carry it), read afresh from the second write.
        mHandles.clear();
        // Handles first, then the purge. Without both, the next Load would find the resource
        // already in the cache and the second file would not be read.
        mCache->PurgeAll();
        DialogResource* reloaded = Load(c.name, second);
        ASSERT_NE(reloaded, nullptr);
        c.check(*reloaded);
        EXPECT_EQ(WriteFile(*reloaded, c.name), second);
    }
}

// The serializer's member plans against working out every member afresh: the same bytes read
// both ways must give objects that write the same bytes.
TEST_F(DialogResourceTest, MemberPlansReadWhatTheMemberByMemberWalkReads)
{
    // Adds 12 dialogs to the harbour, each with one start branch of 3 to 6 items. The sizes repeat
    // every four dialogs (3, 4, 5, 6), so 54 items are added. Alternating scripts, triggers, modes
    // and language ids keep neighbouring records from being alike, so a plan that reads a member
    // into the wrong place shows up in the bytes.
    const auto generated = [](DialogResource& r) {
        dlgresfix::BuildHarbour(r);
        uint32_t uid = 1000;
        for (int d = 0; d < 12; ++d) {
            Ptr<DialogDialog> dialog = r.AddNewDialog();
            dialog->mUID = uid++;
            Ptr<DialogBranch> start = dialog->GetStartBranch();
            start->mUID = uid++;
            start->mEnterScript = d % 2 ? "" : "go()";
            for (int i = 0; i < 3 + d % 4; ++i) {
                Ptr<DialogItem> item = dlgresfix::Named(start->AddNewItem(), i % 2 ? "Odd" : "Even", uid);
                item->mExitTrigger = i;
                item->mPlaybackMode.mVal = i % 3;
                item->mDispTextProxy.SetLangID(500 + i);
                dlgresfix::AddExchange(*item, 200 + 2 * i, uid);
            }
        }
    };
    const std::pair<const char*, std::function<void(DialogResource&)>> cases[] = {
        {"harbour.dlg", &dlgresfix::BuildHarbour},
        {"rules.dlg", &BuildWithRules},
        {"legacy.dlg", &dlgresfix::BuildLegacyEnter},
        {"strays.dlg", &dlgresfix::BuildWithStrays},
        {"many.dlg", generated},
    };
    for (const auto& [name, build] : cases) {
        SCOPED_TRACE(name);
        DialogResource original;
        build(original);
        const Bytes file = WriteFile(original, name);
        ASSERT_FALSE(file.empty());
        // Index 0 holds the bytes after a load with member plans off, index 1 those after a load
        // with them on.
        Bytes written[2];
        for (int planned = 0; planned < 2; ++planned) {
            Meta::SetMemberPlansUsed(planned == 1);
            // The same name is loaded in both rounds, so the first round's object has to leave the
            // cache or the second round would compare it with itself.
            mHandles.clear();
            mCache->PurgeAll();
            DialogResource* loaded = Load(name, file);
            // Turned on again right after the load and before the assertion. A failed assertion
            // leaves the test at once and would otherwise leave the plans off for later tests. It
            // also means that both objects are written in the same way, so a difference can only
            // come from the reading.
            Meta::SetMemberPlansUsed(true);
            ASSERT_NE(loaded, nullptr);
            written[planned] = WriteFile(*loaded, name);
        }
        // Two failed writes would both be empty and pass the comparison below.
        EXPECT_FALSE(written[0].empty());
        EXPECT_EQ(written[1], written[0]);
    }
}

// Spells out the body of a resource with no elements, number by number. The fields take 28 bytes
// of counters, 24 of lists, 4 of project id, 8 of path and 4 of task id, 68 in all; the six group
// sizes add 24. The damage tests below count their offsets from this 68.
TEST_F(DialogResourceTest, AnEmptyResourceWritesItsThirteenFieldsAndSixZeroSizes)
{
    DialogResource empty;
    // A value unlike the other counters' 1 shows at which place among the seven this counter is
    // written.
    empty.miNextLineID = 4;
    const Bytes body = Body(WriteFile(empty, "empty.dlg"));
    Bytes expected;
    for (int32_t counter : {1, 1, 1, 1, 4, 1, 1})
        streamtest::PutU32(expected, uint32_t(counter));
    for (int list = 0; list < 3; ++list) {
        streamtest::PutU32(expected, 8);  // the block's size counts itself and the count
        streamtest::PutU32(expected, 0);
    }
    streamtest::PutU32(expected, uint32_t(-1));  // mProjectID
    // A string's block is built like a list's: the size 8 covers itself and the length, and an
    // empty path adds no characters.
    streamtest::PutU32(expected, 8);             // mResourcePath's block
    streamtest::PutU32(expected, 0);
    streamtest::PutU32(expected, 0);  // mTaskID
    for (int group = 0; group < 6; ++group)
        streamtest::PutU32(expected, 0);
    EXPECT_EQ(body, expected);
}

// Writes one good file and damages copies of it, one fault each, so that a load can stop at many
// different places. Whatever the fault, the outcome must be the same: no object, one line in the
// log and an entry marked as failed.
TEST_F(DialogResourceTest, ADamagedFileFailsWithOneLineAndLeavesTheCacheEntryEmpty)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    const Bytes whole = WriteFile(harbour, "harbour.dlg");
    const size_t body = BodyStart(whole);
    // Where the group sizes start: the 13 fields take 68 bytes with empty lists and path; each
    // top-level list holds one key here.
    const size_t sizes = body + 68 + 3 * 4 + harbour.mResourcePath.Length();
    // These three assertions guard the arithmetic. If the fields before the sizes change, the test
    // stops here instead of damaging bytes other than the ones it means to.
    ASSERT_EQ(streamtest::GetU32(whole, sizes), 1u);       // one dialog
    ASSERT_EQ(streamtest::GetU32(whole, sizes + 4), 1u);   // one branch
    ASSERT_EQ(streamtest::GetU32(whole, sizes + 8), 5u);   // five items

    struct Damage {
        const char* name;
        Bytes bytes;
    };
    std::vector<Damage> cases;
    // The six sizes take 24 bytes and the dialog's key the next 4. A cut at 26 therefore falls
    // inside that key and one at 40 inside the dialog's own record; the later cuts fall further
    // on, down to a file that lacks just its last byte.
    for (size_t cut : {sizes + 26, sizes + 40, sizes + 200, whole.size() / 2, whole.size() - 7, whole.size() - 1})
        cases.push_back({"cut", Bytes(whole.begin(), whole.begin() + long(cut))});
    Bytes huge = whole;
    // The third size, the items', in little-endian order. It is the largest positive count an int
    // can hold, far more than the file has bytes for.
    huge[sizes + 8] = 0xff, huge[sizes + 9] = 0xff, huge[sizes + 10] = 0xff, huge[sizes + 11] = 0x7f;
    cases.push_back({"group size 0x7fffffff", huge});
    Bytes negative = whole;
    // Offset 23 is the top byte of the sixth size, so this sets the sign bit: the single text's 1
    // becomes 0x80000001.
    negative[sizes + 23] = 0x80;
    cases.push_back({"negative group size", negative});
    Bytes pastEnd = whole;
    // mDialogs' block size, past the end of the file.
    pastEnd[body + 28] = 0xff, pastEnd[body + 29] = 0xff, pastEnd[body + 30] = 0xff, pastEnd[body + 31] = 0x0f;
    cases.push_back({"block size past the end", pastEnd});
    Bytes unversioned = whole;
    // Sets the record count to 0 and takes the records out as well, so the body follows directly
    // on the eight leading bytes and the file is damaged in this one respect only.
    unversioned[4] = 0, unversioned[5] = 0, unversioned[6] = 0, unversioned[7] = 0;
    unversioned.erase(unversioned.begin() + 8, unversioned.begin() + long(body));
    cases.push_back({"no version records", unversioned});
    // Two texts and nothing else: their keys follow the sizes directly.
    DialogResource texts;
    texts.AddNewText();
    texts.AddNewText();
    Bytes repeated = WriteFile(texts, "texts.dlg");
    // The path is empty and only the text list has keys, so the keys start at body + 68 + 8 + 24 =
    // body + 100. The five groups before the texts are empty and put nothing in between.
    const size_t textKeys = BodyStart(repeated) + 68 + 2 * 4 + 24;
    ASSERT_EQ(streamtest::GetU32(repeated, textKeys + 4), 2u);
    // The second text's key goes from 2 to 1, so two records claim the same key.
    repeated[textKeys + 4] = 1;
    cases.push_back({"repeated key", repeated});

    int n = 0;
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(n));
        // A new name for each case, so the failed entry that the cache keeps for one file has no
        // part in the next.
        const std::string name = "bad" + std::to_string(n++) + ".dlg";
        mCapture.Clear();
        Handle<DialogResource> handle(String(name.c_str()));
        PutHostFile(name.c_str(), c.bytes);
        // The load happens inside this call. The log is counted right after it, and the later call
        // on the same handle checks that the failed entry goes on giving null.
        EXPECT_EQ(handle.GetObject(), nullptr);
        EXPECT_EQ(mCapture.Count("Dialog resource \"" + name + "\" not loaded"), 1) << ::testing::PrintToString(Lines());
        EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoadFailed));
        EXPECT_EQ(handle.GetObject(), nullptr);  // not tried again
    }
}

TEST_F(DialogResourceTest, AFailedElementFailsTheSaveAndLeavesTheOldFile)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    // The first save succeeds and leaves a good file under the name. The second goes to the same
    // name, so a save that emptied or replaced the file before it knew the outcome would show in
    // the comparison at the end.
    ASSERT_TRUE(harbour.SaveToFile(String("c:\\save\\harbour.dlg")));
    const Bytes before = streamtest::ReadHostFile(mFolder.Host("harbour.dlg"));
    ASSERT_FALSE(before.empty());

    // A rule that tests a value no stream takes cannot be written.
    Ptr<DialogItem> gull = harbour.FindSoloItem(String("Gull"), false);
    ::Rule* rule = gull->GetRule();
    ASSERT_NE(rule, nullptr);
    // Indexing the map makes the item if the rule has none under this name yet, and the next line
    // then sets its name to match its key.
    LogicGroup::LogicItem& item = rule->mConditions.mItems[String(LogicGroup::kGameLogicName)];
    item.mName = LogicGroup::kGameLogicName;
    item.SetKeyValue(Symbol("Unwritable"), Unwritable{});
    mCapture.Clear();
    EXPECT_FALSE(harbour.SaveToFile(String("c:\\save\\harbour.dlg")));
    EXPECT_EQ(mCapture.Count("Dialog resource \"harbour.dlg\" not written"), 1);
    // Compared byte for byte: a failed save must leave the file as it was, neither shortened nor
    // partly rewritten.
    EXPECT_EQ(streamtest::ReadHostFile(mFolder.Host("harbour.dlg")), before);
}

// Copies a stored body by a layout written from the file format, leaving out the section sizes
// and the symbols' debug strings when asked, as archives built without them hold the records.
class BodyStripper {
public:
    // Keeps a reference to the body, not a copy, so the bytes must outlive the stripper.
    // StripHarbourBody meets this by using the stripper only within its own call.
    BodyStripper(const Bytes& body, bool sections, bool debugStrings)
        : mIn(body), mbSections(sections), mbDebugStrings(debugStrings)
    {
    }
    // Layout letters: i an int, b a bool, s a string, y a symbol, a an int array, e an array of
    // exchange elements, n a note count and its notes, [ ] a section.
    bool Copy(const std::string& layout)
    {
        // Each letter moves the read position over one stored value and copies it or leaves it
        // out. The result is false for a letter it does not know and once the position has passed
        // the end. Bracket pairs are not matched; ']' has no bytes of its own and only makes a
        // layout readable.
        for (char c : layout) {
            if (mAt > mIn.size())
                return false;
            switch (c) {
            case 'i': Take(4); break;
            case 'b': Take(1); break;
            // Count looks at the length without moving, so the length and the characters are taken
            // in one step. For "Gull" that is 4 + 4 = 8 bytes.
            case 's': Take(4 + Count()); break;
            case 'y':
                // The symbol's eight bytes are always kept. What may go is the debug string behind
                // them, and then its length goes with its characters.
                Take(8);
                if (mbDebugStrings)
                    Take(4 + Count());
                else
                    mAt += 4 + Count();
                break;
            case 'a': Take(4 + 4 * Count()); break;
            // Each exchange element takes 8 bytes, its key and its type.
            case 'e': Take(4 + 8 * Count()); break;
            case 'n': {
                // Read before Take moves the position past the count; afterwards Count would see
                // the first note's bytes.
                const size_t notes = Count();
                Take(4);
                for (size_t i = 0; i < notes; ++i)
                    Copy("[i][i][s]i");
                break;
            }
            case '[':
                // Leaving out a section size still moves the read position, so the input stays in
                // step while the output becomes 4 bytes shorter.
                if (mbSections)
                    Take(4);
                else
                    mAt += 4;
                break;
            case ']': break;
            default: return false;
            }
        }
        return mAt <= mIn.size();
    }
    // Gives the number at the read position without using it up. Near the end, where four bytes no
    // longer fit, it gives 0, and the Take that follows then runs past the end and is noticed by
    // Copy.
    size_t Count() const { return mAt + 4 <= mIn.size() ? streamtest::GetU32(mIn, mAt) : 0; }
    size_t At() const { return mAt; }
    const Bytes& Out() const { return mOut; }

private:
    void Take(size_t n)
    {
        // When fewer than n bytes are left nothing is copied, yet the position still moves. It
        // then lies past the end, and that is how Copy and StripHarbourBody learn of an overrun.
        if (mAt + n <= mIn.size())
            mOut.insert(mOut.end(), mIn.begin() + long(mAt), mIn.begin() + long(mAt + n));
        mAt += n;
    }
    const Bytes& mIn;
    bool mbSections;
    bool mbDebugStrings;
    size_t mAt = 0;
    Bytes mOut;
};

// The harbour's body without section sizes and/or debug strings (its elements have no rules or
// style guides).
Bytes StripHarbourBody(const Bytes& body, bool sections, bool debugStrings)
{
    // The part that the records of all six kinds begin with; each layout adds the fields of its
    // own kind behind it.
    const std::string base = "[ii[s]b[s][s]ii]";
    const std::string layouts[6] = {
        base + "[s][a]",
        base + "[s][a]ii[a][a][s][s]b",
        base + "[a][s][i][i][s][s]i[s]bbibbb[s]y",
        base + "[e][s][s][s][i]i[s][s][[i]n]",
        base + "[i]",
        base + "[s][i]",
    };
    BodyStripper stripper(body, sections, debugStrings);
    // The thirteen fields before the group sizes: seven counters, three key lists, the project id,
    // the path and the task id.
    stripper.Copy("iiiiiii[a][a][a]i[s]i");
    size_t counts[6];
    for (size_t& count : counts) {
        // Count has to come before Copy, which moves on to the next size.
        count = stripper.Count();
        stripper.Copy("i");
    }
    for (int group = 0; group < 6; ++group) {
        // A group holds all its keys first and then all its records, in the same order. With the
        // harbour's five items that is five keys in a row, then five item records.
        for (size_t k = 0; k < counts[group]; ++k)
            stripper.Copy("i");
        for (size_t k = 0; k < counts[group]; ++k)
            stripper.Copy(layouts[group]);
    }
    // The position counts bytes that were left out as well as those copied, so it must land
    // exactly on the end of the input whatever was stripped. Anything else means that a layout no
    // longer fits the file, and the empty result makes the caller's assertion fail.
    return stripper.At() == body.size() ? stripper.Out() : Bytes();
}

// Takes the engine's own file, strips its body by the layouts above, packs it into an archive
// whose options say what is left out, and loads it from there. The proof is the last comparison:
// the loaded resource, written again, must give the full file.
TEST_F(DialogResourceTest, ArchivesWithoutSectionSizesOrDebugStringsReadTheSameResource)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    const Bytes whole = WriteFile(harbour, "harbour.dlg");
    const size_t start = BodyStart(whole);
    const Bytes header(whole.begin(), whole.begin() + long(start));
    // The layout above reads the engine's own file back byte for byte.
    ASSERT_EQ(StripHarbourBody(Body(whole), true, true), Body(whole));

    const struct {
        const char* archive;
        const char* entry;
        bool sections;
        bool debugStrings;
    } cases[] = {{"nosections.kzarch", "nosections.dlg", false, true},
                 {"nodebug.kzarch", "nodebug.dlg", true, false},
                 {"bare.kzarch", "bare.dlg", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The leading bytes and version records go in unchanged; only the body is stripped.
        Bytes file = header;
        const Bytes body = StripHarbourBody(Body(whole), c.sections, c.debugStrings);
        ASSERT_FALSE(body.empty());
        // Makes sure that something was left out, or the archive would merely hold the ordinary
        // file again.
        ASSERT_LT(body.size(), whole.size() - start);
        file.insert(file.end(), body.begin(), body.end());

        KZArchive builder;
        builder.SetArchivePath(String(mFolder.Host(c.archive).c_str()));
        // Both flags are turned round, because the options are true for what is missing while the
        // cases name what is kept.
        builder.SetOptions(!c.debugStrings, !c.sections);
        FileMemory entry;
        entry.SetName(String(c.entry));
        entry.Write(file.data(), int(file.size()));
        ASSERT_TRUE(builder.QueueOpenFile(&entry, false));
        ASSERT_TRUE(builder.BuildArchive(nullptr));
        auto* archive = new KZArchive();
        archive->Open(String(mFolder.Host(c.archive).c_str()));
        ASSERT_TRUE(archive->IsOpen());
        // From here on the file system looks into the archive too, so the entry's name alone is
        // enough for the handle below.
        mFolder.FileSys().AddDirectory(archive, true);
        {
            Handle<DialogResource> handle(String(c.entry));
            DialogResource* loaded = handle.GetObject();
            ASSERT_NE(loaded, nullptr);
            // A symbol is the value whose debug string may be missing; it has to compare equal
            // without it.
            EXPECT_EQ(loaded->FindDialog(String("Harbour"))->GetStartBranch()->GetItem(0)->mUserData, Symbol("boats"));
            // Written again, it is the engine's own file.
            EXPECT_EQ(WriteFile(*loaded, "harbour.dlg"), whole);
        }
        // The order matters. The block above ends first so that its handle is gone, then the cache
        // drops the resource, then the file system lets go of the archive, and only then is it
        // deleted.
        mCache->PurgeAll();
        mFolder.FileSys().RemoveDirectoryA(archive);
        delete archive;
    }
}

// ---- Finds, names, moves ----

TEST_F(DialogResourceTest, LookupsIgnoreCaseAndSkipWhatIsMissingOrInactive)
{
    // Two solo items whose names differ only in case, so that which one a find returns depends on
    // the order and on the rules alone.
    Ptr<DialogItem> first = mResource.AddNewSoloItem();
    Ptr<DialogItem> second = mResource.AddNewSoloItem();
    first->mName = "Hint";
    second->mName = "HINT";
    // A rule with an odd count fails.
    SetRuleItems(*first->GetRule(), 1);
    Ptr<DialogDialog> dialog = mResource.AddNewDialog();
    dialog->mName = "Intro";
    // A list key whose element is gone.
    mResource.mDialogs.Add(99);
    mResource.mTexts.Add(5);

    EXPECT_EQ(mResource.FindSoloItem(String("hint"), false), first);
    // With the flag set the find tests rules: the first item's rule fails, so the second, which
    // has none, is returned. With the flag false, as above, the failing rule is not looked at and
    // the first one wins.
    EXPECT_EQ(mResource.FindSoloItem(String("hint"), true), second);
    EXPECT_EQ(mResource.FindSoloItem(String("hin"), false), nullptr);
    EXPECT_EQ(mResource.FindDialog(String("INTRO")), dialog);
    EXPECT_EQ(mResource.FindDialog(String("gone")), nullptr);
    EXPECT_EQ(mResource.FindText(String("anything")), nullptr);
    // The dialog list holds keys 1 and 99. Index 0 finds the dialog, index 1 names a key without
    // an element, and -1 and 2 lie outside the list; the last three give null alike.
    const struct {
        int32_t index;
        bool found;
    } indices[] = {{-1, false}, {0, true}, {1, false}, {2, false}};
    for (const auto& c : indices)
        EXPECT_EQ(mResource.GetDialog(c.index) != nullptr, c.found) << c.index;
    EXPECT_EQ(mResource.GetSoloItem(1), second);
    EXPECT_EQ(mResource.GetSoloItem(2), nullptr);
    EXPECT_EQ(mResource.GetText(0), nullptr);
    EXPECT_EQ(mResource.GetResDialogID(dialog.Get()), 1);
    EXPECT_EQ(mResource.GetResItemID(second.Get()), 2);
    // Keys start at 1, as the first dialog's shows, so 0 can stand for no element.
    EXPECT_EQ(mResource.GetResTextID(nullptr), 0);
}

TEST_F(DialogResourceTest, NewAndImportedElementsTakeTheFirstFreeName)
{
    Ptr<DialogDialog> one = mResource.AddNewDialog();
    EXPECT_EQ(one->mName, String("dialog 1"));
    one->mName = "dialog 1";
    // Written in capitals, the name still counts as taken, so the next new dialog becomes "dialog
    // 3".
    mResource.AddNewDialog()->mName = "DIALOG 2";
    EXPECT_EQ(mResource.AddNewDialog()->mName, String("dialog 3"));
    EXPECT_EQ(mResource.AddNewSoloItem()->mName, String("item 1"));
    EXPECT_EQ(mResource.AddNewText()->mName, String("text 1"));
    EXPECT_EQ(Keys(mResource.mDialogs), (std::vector<int32_t>{1, 2, 3}));

    DialogResource source;
    Ptr<DialogDialog> intro = source.AddNewDialog();
    intro->mName = "intro";
    Ptr<DialogItem> item = source.AddNewSoloItem();
    item->mName = "item 1";
    Ptr<DialogText> text = source.AddNewText();
    text->mName = "Text 1";
    // Together with the next line this takes both "intro" and "intro1" before the import, so the
    // imported dialog has to go on to "intro2".
    mResource.AddNewDialog()->mName = "Intro";
    mResource.AddNewDialog()->mName = "intro1";

    Ptr<DialogDialog> copy = mResource.ImportDialog(intro.Get());
    EXPECT_EQ(copy->mName, String("intro2"));
    // The copy's key goes to the end of the dialog list.
    EXPECT_EQ(mResource.mDialogs[mResource.mDialogs.GetSize() - 1], mResource.GetResDialogID(copy.Get()));
    ASSERT_NE(copy->GetStartBranch(), nullptr);
    // The copy has a start branch of its own. Sharing the source's would tie two resources to one
    // element.
    EXPECT_NE(copy->GetStartBranch(), intro->GetStartBranch());
    EXPECT_EQ(mResource.ImportDialog(nullptr), nullptr);

    const struct {
        bool postfix;
        const char* item;
        const char* text;
    } cases[] = {{true, "item 11", "Text 11"}, {false, "item 1", "Text 1"}};
    for (const auto& c : cases) {
        Prefs().SetKeyValue(Symbol("Dialog - Postfix Solo Items"), c.postfix);
        Prefs().SetKeyValue(Symbol("Dialog - Postfix Text Items"), c.postfix);
        EXPECT_EQ(mResource.ImportSoloItem(item.Get())->mName, String(c.item));
        EXPECT_EQ(mResource.ImportText(text.Get())->mName, String(c.text));
    }
    // The older one of two of the same name is found first.
    EXPECT_EQ(mResource.FindSoloItem(String("item 1"), false), mResource.GetSoloItem(0));
    // The item made here at the start and one import per case: 1 + 2 = 3.
    EXPECT_EQ(mResource.mSoloItems.GetSize(), 3);
}

TEST_F(DialogResourceTest, MovesStopAtTheEndsOfTheirList)
{
    Ptr<DialogDialog> a = mResource.AddNewDialog();
    Ptr<DialogDialog> b = mResource.AddNewDialog();
    Ptr<DialogText> t = mResource.AddNewText();
    a->mUID = 11;
    b->mUID = 12;
    t->mUID = 13;
    // The cases run in order on the same resource, so each expected list is also the next one's
    // starting point. Moving the first dialog down gives {2, 1}, and moving it up by its uid 11
    // brings back {1, 2}. The list holds keys, not uids.
    const struct {
        const char* what;
        std::function<bool()> move;
        bool moved;
        std::vector<int32_t> dialogs;
    } cases[] = {
        {"first up", [&] { return mResource.MoveDialog(a.Get(), true); }, false, {1, 2}},
        {"last down", [&] { return mResource.MoveDialog(b.Get(), false); }, false, {1, 2}},
        {"first down", [&] { return mResource.MoveDialog(a.Get(), false); }, true, {2, 1}},
        {"by uid up", [&] { return mResource.MoveTopLevel(11, true); }, true, {1, 2}},
        {"text alone", [&] { return mResource.MoveTopLevel(13, true); }, false, {1, 2}},
        {"unknown uid", [&] { return mResource.MoveTopLevel(77, true); }, false, {1, 2}},
        {"not listed", [&] { return mResource.MoveDialog(nullptr, true); }, false, {1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.move(), c.moved) << c.what;
        EXPECT_EQ(Keys(mResource.mDialogs), c.dialogs) << c.what;
    }
}

// ---- Removing ----

TEST_F(DialogResourceTest, RemovingWhatNothingListsReportsEachTopElementAndTakesItsSubtree)
{
    dlgresfix::BuildHarbour(mResource);
    Ptr<DialogDialog> harbour = mResource.FindDialog(String("Harbour"));
    Ptr<DialogBranch> start = harbour->GetStartBranch();
    // The branch leaves its dialog's list but stays in the resource.
    harbour->mBranches.Clear();
    Ptr<DialogItem> gull = mResource.FindSoloItem(String("Gull"), false);
    Ptr<DialogExchange> loose;
    // The NewRes calls make an element in the resource without entering it in any list, which is
    // just what an unreferenced element is. The AddNew calls used elsewhere list it too.
    mResource.NewResExchange(loose);
    Ptr<DialogText> note;
    mResource.NewResText(note, String("Scrap"));
    Ptr<DialogDialog> unlisted;
    mResource.NewResDialog(unlisted);
    unlisted->mName = "Draft";

    mCapture.Clear();
    mResource.RemoveUnreferenced();
    // The reports go by kind, from dialogs down to texts, and name only the top of each removed
    // tree. The branch's items, exchanges and lines go with it without lines of their own.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Removing unreferenced dialog Draft from resource Town.dlg",
                           "Removing unreferenced dialog branch START from resource Town.dlg",
                           "Removing unreferenced dialog exchange from resource Town.dlg",
                           "Removing unreferenced text Scrap from resource Town.dlg",
                       }));
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        EXPECT_EQ(line.channel, "Dialog System");
    // The START branch took its items, exchanges and lines; the solo item and its own stay.
    EXPECT_EQ(mResource.mResDialogs.size(), 1u);
    EXPECT_TRUE(mResource.mResBranches.empty());
    EXPECT_EQ(mResource.mResItems.size(), 1u);
    EXPECT_EQ(mResource.mResExchanges.size(), 1u);
    EXPECT_EQ(mResource.mResLines.size(), 2u);
    EXPECT_EQ(mResource.GetSoloItem(0), gull);
    EXPECT_EQ(mResource.mResTexts.size(), 1u);

    mCapture.Clear();
    // A second run finds nothing, so the first left no child behind whose parent it had removed.
    mResource.RemoveUnreferenced();
    EXPECT_TRUE(Lines().empty());
}

// A file may hold elements that only an unlisted element names (our writer never leaves them,
// other tools may): the load removes the unlisted one and what hangs below it, as
// RemoveUnreferenced does, and only that.
TEST_F(DialogResourceTest, LoadingRemovesAnUnlistedDialogWithItsSubtree)
{
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    Bytes bytes = WriteFile(harbour, "harbour.dlg");
    // The dialog list's one key, after the seven counters and the list's block size and count.
    const size_t listed = BodyStart(bytes) + 7 * 4 + 2 * 4;
    ASSERT_EQ(streamtest::GetU32(bytes, listed), uint32_t(harbour.mDialogs[0]));
    // The list now names key 99, which no dialog has, while the dialog's record still stands in
    // its group under its own key. The dialog is thus present but unlisted.
    bytes[listed] = 99;
    mCapture.Clear();
    DialogResource* loaded = Load("harbour.dlg", bytes);
    ASSERT_NE(loaded, nullptr);
    // Just one report in all: what hung below the dialog goes without being named.
    EXPECT_EQ(mCapture.Count("Removing unreferenced"), 1);
    EXPECT_EQ(mCapture.Count("Removing unreferenced dialog Harbour from resource harbour.dlg"), 1);
    EXPECT_TRUE(loaded->mResDialogs.empty());
    EXPECT_TRUE(loaded->mResBranches.empty());
    // The solo item, its exchange and lines, and the text stay.
    EXPECT_EQ(loaded->mResItems.size(), 1u);
    EXPECT_EQ(loaded->mResExchanges.size(), 1u);
    EXPECT_EQ(loaded->mResLines.size(), 2u);
    EXPECT_EQ(loaded->mResTexts.size(), 1u);
}

// Keys in a short run, with gaps, and spread far apart; lists naming a key twice or a key no
// element has must not make an unlisted element look listed.
TEST_F(DialogResourceTest, RemovingWhatNothingListsWhateverTheKeysLookLike)
{
    // keys are the texts that exist, listed what the resource's text list names, and kept what
    // must be left. In the second case the list has three entries for three texts, but {1, 1, 2}
    // names only two of them, so text 3 has to go; comparing the two sizes would miss it. {1, 2,
    // 4} sets the same trap with a key that no text has.
    const struct {
        const char* what;
        std::vector<int32_t> keys, listed, kept;
    } cases[] = {
        {"a run, all listed", {1, 2, 3}, {3, 1, 2}, {1, 2, 3}},
        {"a run, one listed twice", {1, 2, 3}, {1, 1, 2}, {1, 2}},
        {"a run, one listed past it", {1, 2, 3}, {1, 2, 4}, {1, 2}},
        {"gaps", {2, 5, 9}, {9, 2, 7}, {2, 9}},
        {"spread far", {1, 40000, 2000000}, {2000000, 1, 1}, {1, 2000000}},
        {"spread far, all listed", {1, 40000, 2000000}, {40000, 2000000, 1}, {1, 40000, 2000000}},
        {"none listed", {4, 5}, {}, {}},
    };
    for (const auto& c : cases) {
        DialogResource resource;
        for (int32_t key : c.keys) {
            // A new text takes the counter's value as its key, so setting the counter first places
            // the text exactly where the case wants it. The assertion below confirms it.
            resource.miNextTextID = key;
            Ptr<DialogText> text;
            ASSERT_EQ(resource.NewResText(text, String(("t" + std::to_string(key)).c_str())), key) << c.what;
        }
        for (int32_t key : c.listed)
            resource.mTexts.Add(key);
        mCapture.Clear();
        resource.RemoveUnreferenced();
        // The map goes through its keys in rising order, so the kept lists above are written in
        // rising order whatever the order of listing.
        std::vector<int32_t> kept;
        for (const auto& [key, text] : resource.mResTexts)
            kept.push_back(key);
        EXPECT_EQ(kept, c.kept) << c.what;
        // Each removed text gives one line. For "gaps" that is 3 - 2 = 1, the line for text 5.
        EXPECT_EQ(Lines().size(), c.keys.size() - c.kept.size()) << c.what;
    }
}

// Where nothing is named twice a load gives each child its parent's id while reading it; that
// must be exactly what the walk from the dialogs and solo items gives, keys in any order.
TEST_F(DialogResourceTest, ParentIdsGivenWhileReadingAreTheWalks)
{
    DialogResource built;
    dlgresfix::BuildHarbour(built);
    uint32_t uid = 900;
    Ptr<DialogDialog> second = built.AddNewDialog();
    second->mUID = uid++;
    Ptr<DialogBranch> early = second->GetStartBranch();
    Ptr<DialogBranch> late = second->AddNewBranch();
    early->mUID = uid++;
    late->mUID = uid++;
    // The later branch's items and exchanges take the smaller keys.
    for (Ptr<DialogBranch> branch : {late, early}) {
        for (int i = 0; i < 3; ++i)
            dlgresfix::AddExchange(*dlgresfix::Named(branch->AddNewItem(), "x", uid), 50, uid);
    }
    DialogResource* loaded = Load("walked.dlg", WriteFile(built, "walked.dlg"));
    ASSERT_NE(loaded, nullptr);

    // Collects the ids kind by kind and by key within each kind, so two calls on the same resource
    // can be compared place by place.
    auto parents = [](DialogResource& r) {
        std::vector<uint32_t> ids;
        auto add = [&](const auto& map) {
            for (const auto& [key, element] : map)
                ids.push_back(element->mParentUID);
        };
        add(r.mResBranches);
        add(r.mResItems);
        add(r.mResExchanges);
        add(r.mResLines);
        return ids;
    };
    const std::vector<uint32_t> read = parents(*loaded);
    EXPECT_EQ(std::count(read.begin(), read.end(), 0u), 1) << "only the solo item has no parent";
    // The ids are wiped before the walk. Otherwise a walk that did nothing would leave the loaded
    // values standing and pass.
    auto clear = [](auto& map) {
        for (auto& [key, element] : map)
            element->mParentUID = 0;
    };
    clear(loaded->mResBranches);
    clear(loaded->mResItems);
    clear(loaded->mResExchanges);
    clear(loaded->mResLines);
    // Dialogs before solo items, the order in which a child reached from both would keep the solo
    // item as its parent.
    for (int32_t key : loaded->mDialogs)
        loaded->GetResDialog(key)->PropagateParentUIDs();
    for (int32_t key : loaded->mSoloItems)
        loaded->GetResItem(key)->PropagateParentUIDs();
    EXPECT_EQ(parents(*loaded), read);
}

// Parent ids down a tree whose keys go back, jump far ahead, name missing elements and share
// children: a child reached twice keeps the parent that reached it last, dialogs before solo
// items; the same whether asked for by hand or done by a load.
TEST_F(DialogResourceTest, ParentIdsFollowTheTreeWhateverOrderItsKeysComeIn)
{
    DialogResource built;
    // Makes one element under a chosen key: the counter is set first, create takes the key from
    // it, and the map must then hold the new element there. The parent id starts as 1, which is no
    // element's uid, so an id that nobody has set stands out later.
    auto make = [&](auto& map, int32_t& next, int32_t key, uint32_t uid, auto create) {
        next = key;
        auto element = create();
        EXPECT_EQ(map.find(key)->second, element);
        element->mUID = uid;
        element->mParentUID = 1;
        return element;
    };
    auto dialog = make(built.mResDialogs, built.miNextDialogID, 1, 100, [&] {
        Ptr<DialogDialog> d;
        built.NewResDialog(d);
        return d;
    });
    auto branch = [&](int32_t key, uint32_t uid) {
        return make(built.mResBranches, built.miNextBranchID, key, uid, [&] {
            Ptr<DialogBranch> b;
            built.NewResBranch(b);
            return b;
        });
    };
    auto item = [&](int32_t key, uint32_t uid) {
        return make(built.mResItems, built.miNextItemID, key, uid, [&] {
            Ptr<DialogItem> i;
            built.NewResItem(i, String(("i" + std::to_string(key)).c_str()));
            return i;
        });
    };
    auto exchange = [&](int32_t key, uint32_t uid, std::vector<int32_t> lines) {
        auto e = make(built.mResExchanges, built.miNextExchangeID, key, uid, [&] {
            Ptr<DialogExchange> x;
            built.NewResExchange(x);
            return x;
        });
        // Keys go in as given, with or without a line behind them; the cases below need exchanges
        // that name missing lines.
        for (int32_t line : lines)
            e->mElems.Add(DialogExchange::ExchangeElem{line, DialogExchange::eElemLine});
        return e;
    };
    for (int32_t key : {2, 3, 10, 11, 12, 13, 14, 15, 30}) {
        make(built.mResLines, built.miNextLineID, key, 1000 + uint32_t(key), [&] {
            Ptr<DialogLine> l;
            built.NewResLine(l);
            return l;
        });
    }
    built.mDialogs.Add(1);
    // Branches named backwards; item 20 under both, exchange 4 under item 1 and solo item 2.
    dialog->mBranches.Add(5);
    // Branch 5 comes before branch 2 in the list, so branch 2 reaches the shared item 20 last and
    // its uid 200 must stay.
    dialog->mBranches.Add(2);
    branch(5, 500)->mItems.Add(1);
    built.GetResBranch(5)->mItems.Add(20);
    built.GetResBranch(5)->mEnterItems.Add(3);
    branch(2, 200)->mItems.Add(20);
    item(1, 11)->mExchanges.Add(4);
    built.GetResItem(1)->mExchanges.Add(9);  // no such exchange, between two that exist
    item(2, 12)->mExchanges.Add(4);
    built.mSoloItems.Add(2);
    item(3, 13)->mExchanges.Add(1);  // no such exchange, below every key
    built.GetResItem(3)->mExchanges.Add(12);
    item(20, 30)->mExchanges.Add(7);
    // Line 2 lies behind line 10; line 14 is exchange 12's too; no line 16, the next is 30.
    exchange(4, 44, {10, 2, 14, 16});
    // Line 30 lies past five others; line 50 past every key.
    exchange(7, 47, {3, 30, 50});
    exchange(12, 52, {11, 12, 13, 14, 15});

    auto check = [](DialogResource& r, const char* how) {
        const struct {
            const char* what;
            uint32_t parent;
            uint32_t want;
        } cases[] = {
            {"branch 5", uint32_t(r.GetResBranch(5)->mParentUID), 100},
            {"branch 2", uint32_t(r.GetResBranch(2)->mParentUID), 100},
            {"item 1", uint32_t(r.GetResItem(1)->mParentUID), 500},
            {"enter item 3", uint32_t(r.GetResItem(3)->mParentUID), 500},
            {"item 20, under both branches", uint32_t(r.GetResItem(20)->mParentUID), 200},
            {"exchange 4, under item 1 and solo item 2", uint32_t(r.GetResExchange(4)->mParentUID), 12},
            {"exchange 7", uint32_t(r.GetResExchange(7)->mParentUID), 30},
            {"exchange 12", uint32_t(r.GetResExchange(12)->mParentUID), 13},
            {"line 10", uint32_t(r.GetResLine(10)->mParentUID), 44},
            {"line 2", uint32_t(r.GetResLine(2)->mParentUID), 44},
            {"line 3", uint32_t(r.GetResLine(3)->mParentUID), 47},
            {"line 30", uint32_t(r.GetResLine(30)->mParentUID), 47},
            {"line 11", uint32_t(r.GetResLine(11)->mParentUID), 52},
            {"line 15", uint32_t(r.GetResLine(15)->mParentUID), 52},
            {"line 14, under exchanges 12 and 4", uint32_t(r.GetResLine(14)->mParentUID), 44},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.parent, c.want) << how << ": " << c.what;
    };

    // Written before anything is walked by hand, so the elements still carry the made-up parent 1
    // and the right ids must come from the load.
    const Bytes file = WriteFile(built, "parents.dlg");
    ASSERT_FALSE(file.empty());
    DialogResource* loaded = Load("parents.dlg", file);
    ASSERT_NE(loaded, nullptr);
    check(*loaded, "loaded");

    built.GetResDialog(1)->PropagateParentUIDs();
    built.GetResItem(2)->PropagateParentUIDs();
    check(built, "by hand");
    // The walk sets the ids of what lies below an element and leaves the element's own alone, so
    // the solo item still has the 1 it was made with.
    EXPECT_EQ(uint32_t(built.GetResItem(2)->mParentUID), 1u);
}

TEST_F(DialogResourceTest, RemovalsByNameAndIdAndDeletingEverything)
{
    dlgresfix::BuildHarbour(mResource);
    // The cases build on one another and the counts are what is left after each. Five items become
    // four without Gull and three without item 2; the dialog then takes the last three with it.
    const struct {
        const char* what;
        std::function<void()> remove;
        size_t dialogs, items, texts;
    } cases[] = {
        {"unknown dialog", [&] { mResource.RemoveDialog(String("nowhere")); }, 1, 5, 1},
        {"solo item by name", [&] { mResource.RemoveSoloItem(String("GULL")); }, 1, 4, 1},
        {"text by name", [&] { mResource.RemoveText(String("sign")); }, 1, 4, 0},
        {"item by uid", [&] { mResource.RemoveItemByUID(mResource.GetResItem(2)->mUID); }, 1, 3, 0},
        {"dialog by uid", [&] { mResource.RemoveDialogByUID(100); }, 0, 0, 0},
    };
    for (const auto& c : cases) {
        c.remove();
        EXPECT_EQ(mResource.mResDialogs.size(), c.dialogs) << c.what;
        EXPECT_EQ(mResource.mResItems.size(), c.items) << c.what;
        EXPECT_EQ(mResource.mResTexts.size(), c.texts) << c.what;
    }
    EXPECT_EQ(mResource.mDialogs.GetSize(), 0);
    EXPECT_EQ(mResource.mSoloItems.GetSize(), 0);

    dlgresfix::BuildHarbour(mResource);
    mResource.DeleteAllElements();
    EXPECT_TRUE(mResource.mResLines.empty() && mResource.mResExchanges.empty());
    EXPECT_EQ(mResource.mDialogs.GetSize() + mResource.mSoloItems.GetSize() + mResource.mTexts.GetSize(), 0);
    EXPECT_EQ(mResource.FindDialog(String("Harbour")), nullptr);
}

// Elements made through their type's description and elements a resource made go back the same
// way, whichever of the two frees them; a freed element's place is taken by the next one of its
// kind. (Under the sanitizers a mismatch or a use of a freed element is reported.)
TEST_F(DialogResourceTest, ElementsFreedByTheResourceOrTheirDescriptionAlike)
{
    MetaClassDescription* lineType = GetMetaClassDescription<DialogLine>();
    auto* made = static_cast<DialogLine*>(lineType->New());
    ASSERT_NE(made, nullptr);
    // The description makes a line that belongs to no resource yet, so the owner has to be set by
    // hand before the line goes into the resource's map.
    made->mpResource = &mResource;
    mResource.mResLines[7] = made;
    EXPECT_TRUE(mResource.RemoveResLine(7));

    Ptr<DialogLine> kept;
    mResource.NewResLine(kept);
    // The other way round: the resource makes the line and the description frees it. The plain
    // pointer is taken before the map and the Ptr let go, because it is the last way to reach the
    // line; letting go does not free it.
    DialogLine* own = kept.Get();
    mResource.mResLines.clear();
    kept = nullptr;
    lineType->Delete(own);

    // Every kind, made and freed by turns, each a whole object of its own.
    DialogResource other;
    dlgresfix::BuildHarbour(other);
    dlgresfix::BuildHarbour(mResource);
    other.DeleteAllElements();
    // The copy gets a free name of its own, so the removal of "Harbour" below takes the original
    // and leaves the copy.
    Ptr<DialogDialog> copy = mResource.ImportDialog(mResource.FindDialog(String("Harbour")).Get());
    ASSERT_NE(copy, nullptr);
    mResource.RemoveDialog(String("Harbour"));
    dlgresfix::BuildHarbour(other);
    EXPECT_EQ(mResource.mResDialogs.size(), 1u);
    EXPECT_EQ(other.mResDialogs.size(), 1u);
    // Both have ten lines: in mResource eight belong to the copied dialog and two to the solo
    // item, in other all come from a fresh harbour.
    EXPECT_EQ(other.mResLines.size(), mResource.mResLines.size());
    // A line made in a freed one's place must point to the resource that made it, not to the one
    // that used the place before.
    for (const auto& [key, line] : other.mResLines)
        EXPECT_EQ(line->mpResource, &other);
    for (const auto& [key, line] : mResource.mResLines)
        EXPECT_EQ(line->mpResource, &mResource);
}

// ---- Language records ----

TEST_F(DialogResourceTest, LanguageRecordsAreCollectedCountedReplacedAndShared)
{
    dlgresfix::BuildHarbour(mResource);
    mCapture.Clear();
    // No records have been set up yet in this test, so there is no database to open and the call
    // must fail with one error line.
    EXPECT_FALSE(mResource.ShareAllLanguageResources());
    EXPECT_EQ(mCapture.Count("DialogResource::ShareAllLanguageResources Error, unable to open language database"), 1);

    // Only ids whose records exist count.
    UseRecords({{1, "A", "arrive"}, {4, "B", "boats"}, {20, "", "Boats?"}, {31, "G", "gull"}, {40, "", "Harbour Office"}});
    DArray<int32_t> ids;
    ids.Add(40);
    mResource.CollectLangResIDs(ids, false);
    // Kept once, in the order of the elements: items, then lines, then texts, each by key.
    EXPECT_EQ(Keys(ids), (std::vector<int32_t>{40, 20, 1, 4, 31}));
    EXPECT_EQ(mResource.CountLangResIDUses(4), 1);
    EXPECT_EQ(mResource.CountLangResIDUses(999), 0);

    // Afterwards two elements name 31, the one that did so before and the one that named 4.
    mResource.ReplaceLangResID(4, 31);
    EXPECT_EQ(mResource.CountLangResIDUses(31), 2);
    EXPECT_EQ(mResource.CountLangResIDUses(4), 0);

    mCapture.Clear();
    EXPECT_TRUE(mResource.ShareAllLanguageResources());
    LanguageDatabase* database = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    for (int32_t id : {1, 20, 31, 40})
        EXPECT_TRUE(database->FindResource(id)->GetShared()) << id;
    // Record 4 still exists, but since the replacement no element names it, so sharing passes it
    // by.
    EXPECT_FALSE(database->FindResource(4)->GetShared());
    // Ids without a record, such as 30, are passed over without a warning.
    EXPECT_EQ(mCapture.Count("Warning, bad Language Resource ID"), 0);

    mResource.DetachAllLanguageResources();
    EXPECT_EQ(mResource.FindText(String("Sign"))->mLangResProxy.GetLangID(), -1);
    // Detaching drops the id but leaves the text with the element, so it can still be read without
    // the record.
    EXPECT_EQ(mResource.FindText(String("Sign"))->mLangResProxy.GetText(false), String("Harbour Office"));
    EXPECT_EQ(mResource.CountLangResIDUses(20), 0);
}

TEST_F(DialogResourceTest, TheClassOperationsReadEveryDialogFileThatLoads)
{
    DialogResource harbour, legacy;
    dlgresfix::BuildHarbour(harbour);
    dlgresfix::BuildLegacyEnter(legacy);
    PutHostFile("harbour.dlg", WriteFile(harbour, "harbour.dlg"));
    // The extension in capitals must be recognised too, while the .prop file must not be taken for
    // a dialog file.
    PutHostFile("legacy.DLG", WriteFile(legacy, "legacy.DLG"));
    PutHostFile("broken.dlg", Bytes{1, 2, 3});
    PutHostFile("other.prop", Bytes{1, 2, 3});
    UseRecords({{1, "A", "arrive"}, {30, "G", "gull"}});

    Map<String, DArray<int32_t>> byName;
    byName[String("harbour.dlg")].Add(999);
    DialogResource::CollectLangResIDsByResource(byName, false);
    // The broken file is left out altogether, and only files that load get an entry.
    ASSERT_EQ(byName.size(), 2u);
    for (const auto& [name, ids] : byName) {
        if (name.EqualsNoCase("harbour.dlg")) {
            // The entry there before is emptied first.
            EXPECT_EQ(Keys(ids), (std::vector<int32_t>{1, 30}));
        } else {
            EXPECT_TRUE(name.EqualsNoCase("legacy.dlg")) << name.c_str();
            // None of this file's ids has a record, but the file loads, so it keeps an entry with
            // an empty list.
            EXPECT_EQ(ids.GetSize(), 0);
        }
    }

    DArray<int32_t> all;
    DialogResource::CollectAllLangResIDs(all, false);
    EXPECT_EQ(Keys(all), (std::vector<int32_t>{1, 30}));
    Map<int32_t, int32_t> counts;
    DialogResource::CountAllLangResIDs(counts);
    EXPECT_EQ(counts[30], 1);
}

// ---- Collections ----

TEST_F(DialogResourceTest, ScriptRowsAreNumberedByTensInPlayOrder)
{
    dlgresfix::BuildHarbour(mResource);
    UseRecords({{1, "A", "arrive"}, {5, "N", "nets"}, {7, "D", "depart"}, {30, "G", "gull"}});
    for (auto& [key, line] : mResource.mResLines)
        line->mLangResProxy.Initialize(Handle<LanguageDatabase>());
    DCArray<String> rows;
    mResource.CollectScriptRows(rows, nullptr);
    ASSERT_EQ(rows.GetSize(), 10);
    const struct {
        int row;
        const char* starts;
        // Row r carries the number (r + 1) * 10 in six digits, so row 4 has 000050. Rows 8 and 9
        // are the solo item's two lines, which come after the dialog's eight.
        const char* number;
    } cases[] = {{0, "1\t", "\t000010\t"}, {1, "2\t", "\t000020\t"}, {4, "5\t", "\t000050\t"},
                 {6, "7\t", "\t000070\t"}, {8, "30\t", "\t000090\t"}, {9, "31\t", "\t000100\t"}};
    for (const auto& c : cases) {
        const std::string row = rows[c.row].c_str();
        // rfind with position 0 can only match at the very start, so this tests what the row
        // begins with.
        EXPECT_EQ(row.rfind(c.starts, 0), 0u) << row;
        EXPECT_NE(row.find(c.number), std::string::npos) << row;
    }

    mResource.FindDialog(String("Harbour"))->GetStartBranch()->GetItem(0)->GetExchange(0)->mhChore =
        Handle<Chore>(String("boats.chore"));
    Set<String> chores;
    mResource.CollectExchangeChoreNames(chores);
    // Nine or more exchanges are not needed to see it: the others name no chore, and they must not
    // add an empty name to the set.
    EXPECT_EQ(chores.size(), 1u);
    EXPECT_EQ(chores.count(String("boats.chore")), 1u);

    MetaCollectTyped collector = StdSet::NewVoidPtrSet(GetMetaClassDescription<LanguageResourceProxy>());
    mResource.CollectObjectsOfType(collector);
    // The display texts of five items and five exchanges, ten lines, one text.
    EXPECT_EQ(collector.mpObjects->size(), 21u);
    // The set was made by NewVoidPtrSet for this collector and has to be given back here; the
    // objects it points to belong to the resource.
    StdSet::DeleteVoidPtrSet(collector);
    EXPECT_TRUE(DialogResource::SanityCheck());
}

TEST_F(DialogResourceTest, ReplaceFirstReplacesOnlyTheFirstOccurrence)
{
    const struct {
        const char* text;
        const char* what;
        const char* with;
        const char* result;
    } cases[] = {{"a.dlg.dlg", ".dlg", ".bak", "a.bak.dlg"},
                 {"abc", "x", "y", "abc"},
                 {"abc", "abc", "", ""},
                 {"", "a", "b", ""}};
    for (const auto& c : cases) {
        String text(c.text);
        // The call changes the string handed in and also returns the result, so both are compared.
        // A search string that does not occur leaves the text as it is.
        EXPECT_EQ(DialogResource::ReplaceFirst(text, String(c.what), String(c.with)), String(c.result));
        EXPECT_EQ(text, String(c.result));
    }
}

// ---- Start-up and the tools ----

TEST_F(DialogResourceTest, TheElementDefaultsAndTheToolPreferenceFile)
{
    DialogResource::LoadDialogElementDefaults();
    for (const char* name : {"Default_Dialog_Dialog.prop", "Default_Dialog_Branch.prop", "Default_Dialog_Item.prop",
                             "Default_Dialog_Exchange.prop", "Default_Dialog_Line.prop"})
        EXPECT_NE(mCache->FindCachedObject(String(name)), nullptr) << name;
    Handle<PropertySet> item(String("Default_Dialog_Item.prop"));
    bool visible = false;
    EXPECT_TRUE(item.GetObject()->GetKeyValue(Symbol("dlg visible"), visible));
    EXPECT_TRUE(visible);

    mFolder.FileSys().SetSpecialDirectory(3, &mFolder.Directory());
    ASSERT_TRUE(DialogResource::WriteDefaultToolPrefs());
    // Taken back at once, so the file system does not keep a pointer to this test's folder.
    mFolder.FileSys().SetSpecialDirectory(3, nullptr);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\save\\Preferences\\tool_dialog.prop"), MetaStream::eMode_Read));
    PropertySet written;
    ASSERT_NE(PropertySet::MetaOperation_Serialize(&written, GetMetaClassDescription<PropertySet>(), nullptr, &in),
              eMetaOp_Fail);
    const struct {
        const char* key;
        bool value;
    } flags[] = {{"Default Branch Background Chore Persist Across Jumps", true},
                 {"Dialog - Postfix Solo Items", true},
                 {"Dialog - Postfix Text Items", true},
                 {"Cut/Paste Between Editors Warning On", true},
                 {"Suppress post-localization edit warning", false}};
    for (const auto& f : flags) {
        // Starts as the opposite of the expected value, so a key that is found but not copied out
        // is noticed. The playback mode below starts at 5 for the same reason.
        bool value = !f.value;
        EXPECT_TRUE(written.GetKeyValue(Symbol(f.key), value)) << f.key;
        EXPECT_EQ(value, f.value) << f.key;
    }
    DialogItem::EnumPlaybackMode mode{{}, 5};
    EXPECT_TRUE(written.GetKeyValue(Symbol("Default Item Playback Mode"), mode));
    EXPECT_EQ(mode.mVal, 0);
    // The five flags and the playback mode make six; a key added to the defaults must be added
    // here as well.
    EXPECT_EQ(written.GetOwnKeyCount(), 6);
}

TEST_F(DialogResourceTest, TextObjectsFindADialogFilesTextByNameWithoutItsMarkup)
{
    // The stored text has a part in square brackets and one in braces. Both go, and so does the
    // space that the first would leave in front, which gives "Harbour Office".
    UseRecords({{40, "", "[painted] Harbour {squint}Office"}});
    DialogResource harbour;
    dlgresfix::BuildHarbour(harbour);
    PutHostFile("harbour.dlg", WriteFile(harbour, "harbour.dlg"));
    Handle<DialogResource> file(String("harbour.dlg"));
    Handle<DialogResource> missing(String("missing.dlg"));
    // Text objects hold the file untyped: a resource of another type is not read as a dialog file.
    Handle<PropertySet> otherType(String("harbour.prop"));
    const HandleBase empty;
    // "Gull" exists in the file, but as a solo item, so a search for texts must not find it. The
    // remaining misses are a file that is not there, a resource of another type and an empty
    // handle; each must leave the text empty.
    const struct {
        const HandleBase* file;
        const char* name;
        bool found;
        const char* text;
    } cases[] = {{&file, "SIGN", true, "Harbour Office"}, {&file, "Gull", false, ""}, {&missing, "Sign", false, ""},
                 {&otherType, "Sign", false, ""},      {&empty, "Sign", false, ""}};
    mCapture.Clear();
    for (const auto& c : cases) {
        String text;
        EXPECT_EQ(DialogResourceServices::LookUpText(*c.file, String(c.name), text), c.found) << c.name;
        EXPECT_EQ(text, String(c.text)) << c.name;
    }
    // The other resource is named as no dialog file, not loaded as one.
    EXPECT_EQ(mCapture.Count("\"harbour.prop\" is no dialog file"), 1u);
}

}  // namespace
