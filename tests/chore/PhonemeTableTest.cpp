// Phoneme tables: the constructor's entries, the "ptable" file (order, pairs over the defaults,
// damaged files refused whole), the queries and edits, and what each phoneme plays.
#include "LipSyncFixtures.h"

#include "animation/PhonemeNameTable.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "foundation/StreamNumbers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace choretest {
namespace {

using PhonemeTableTest = LipSyncTest;

// The constructor's entries are checked by name, and the map's size rules out extra ones. Neutral
// is treated as optional: no entry exists for it, yet asking for its name or length still answers
// with an empty string and zero.
TEST_F(PhonemeTableTest, ANewTableHoldsTwelveEmptyEntriesAndNoNeutral)
{
    PhonemeTable table;
    ASSERT_EQ(table.mAnimations.size(), 12u);
    // kNeutral is the exclusive end of the loop, so the looked-up names stop just before Neutral,
    // which gets its own checks below.
    for (int index = 0; index < PhonemeNameTable::kNeutral; ++index) {
        SCOPED_TRACE(PhonemeNameTable::GetName(index));
        auto it = table.mAnimations.find(Symbol(PhonemeNameTable::GetName(index)));
        ASSERT_NE(it, table.mAnimations.end());
        EXPECT_TRUE(it->second.mAnimation.mhAnim.IsEmpty());
        EXPECT_TRUE(it->second.mAnimation.mhChore.IsEmpty());
        EXPECT_EQ(it->second.mRelativePriority, 0);
    }
    EXPECT_EQ(table.mAnimations.count(Symbol("Neutral")), 0u);
    EXPECT_EQ(table.GetAnimationName(Symbol("Neutral")), String());
    EXPECT_EQ(table.GetPhonemeLength(Symbol("Neutral")), 0.0f);
}

TEST_F(PhonemeTableTest, TheFileKeepsEveryPairInAscendingOrderAndReadsOverTheDefaults)
{
    PhonemeTable table;
    table.mName = String("stored.ptable");
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
    table.SetChore(Symbol("MM"), Handle<Chore>(String("mm.chore")));
    // The subscript creates the Neutral entry, the thirteenth. A priority of 7 differs from the
    // constructor's 0, so a reader that dropped the field would be noticed.
    table.mAnimations[Symbol("Neutral")].mRelativePriority = 7;
    table.mAnimations[Symbol("Neutral")].mAnimation.SetAnimation(Handle<Animation>(String("rest.anm")).GetHandleObjectInfo());
    const Bytes bytes = WritePhonemeTable(table);
    ASSERT_FALSE(bytes.empty());

    // Ascending by the keys' unsigned values.
    std::vector<size_t> offsets;
    // The keys are gathered in the map's own iteration order and held unsigned. The sort check
    // below would fail if the map compared them as signed numbers, since keys with the top bit set
    // would then come first.
    std::vector<uint64_t> keys;
    for (const auto& [key, entry] : table.mAnimations)
        keys.push_back(key.GetCRC());
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (uint64_t key : keys) {
        // Searches for the raw eight bytes of the key, which works only because WritePhonemeTable
        // asks for a plain body.
        offsets.push_back(Find(bytes, &key, sizeof key));
        ASSERT_NE(offsets.back(), std::string::npos);
    }
    // Offsets that rise in the same order as the keys show that the writer put the pairs down in
    // ascending key order.
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));

    WriteFile("stored.ptable", bytes);
    Handle<PhonemeTable> handle(String("stored.ptable"));
    const PhonemeTable* read = handle.GetObject();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mName, String("stored.ptable"));
    // Twelve constructor entries plus Neutral make 13. AA and MM were in the file as well, but
    // they replace their defaults instead of adding entries.
    EXPECT_EQ(read->mAnimations.size(), 13u);
    EXPECT_EQ(read->GetAnimationName(Symbol("AA")), String("aa.anm"));
    EXPECT_EQ(read->GetAnimationName(Symbol("MM")), String("mm.chore"));
    // GetAnimationName answers for animations and chores alike, so this check is what shows that
    // MM came back as a chore.
    EXPECT_FALSE(read->mAnimations.at(Symbol("MM")).mAnimation.mhChore.IsEmpty());
    EXPECT_EQ(read->GetAnimationName(Symbol("Neutral")), String("rest.anm"));
    EXPECT_EQ(read->mAnimations.at(Symbol("Neutral")).mRelativePriority, 7);
    EXPECT_EQ(mCapture.Count("MetaStream"), 0u);
}

// The pair count is read as a signed number, and anything below one means an empty map in the
// file. Such a file still loads: it yields the constructor's defaults without a complaint on the
// console.
TEST_F(PhonemeTableTest, ACountBelowOneReadsNoPairs)
{
    PhonemeTable table;
    table.mName = String("counted.ptable");
    // Gives one stored pair visible content, so reading even that pair by mistake would show up as
    // aa.anm at the end.
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
    Bytes stored = WritePhonemeTable(table);
    const size_t count = PhonemeTableCountOffset(stored, "counted.ptable", 12);
    ASSERT_NE(count, std::string::npos);
    // Covers zero, minus one and the lowest 32-bit value. Taken as unsigned, -1 would be
    // 4294967295 pairs and the load would run off the end of the file.
    for (int32_t value : {0, -1, int32_t(0x80000000)}) {
        SCOPED_TRACE(value);
        Bytes bytes = stored;
        std::memcpy(bytes.data() + count, &value, 4);
        // The pairs that follow are left unread.
        const std::string name = "counted" + std::to_string(uint32_t(value)) + ".ptable";
        // Each value gets a file name of its own, such as counted0.ptable and
        // counted4294967295.ptable, so the cache cannot answer with the table loaded in the
        // previous round.
        WriteFile(name, bytes);
        const PhonemeTable* read = Handle<PhonemeTable>(String(name.c_str())).GetObject();
        EXPECT_EQ(mCapture.Count("MetaStream"), 0u);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->mAnimations.size(), 12u);
        EXPECT_EQ(read->GetAnimationName(Symbol("AA")), String());
    }
}

// Each fixture is written once, then damaged in six ways: five cuts and one oversized count. Every
// copy must give a null object rather than a partly filled table.
TEST_F(PhonemeTableTest, ADamagedFileFailsItsLoadWithOneLineAboutIt)
{
    // The fixtures: the constructor's table with "AA" and "MM" animated, one with "Neutral", one
    // whose "MM" is a chore.
    struct Fixture {
        const char* mName;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*mFill)(PhonemeTable& table);
    };
    const Fixture fixtures[] = {
        {"mouth.ptable",
         [](PhonemeTable& t) {
             t.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
             t.SetAnimation(Symbol("MM"), Handle<Animation>(String("mm.anm")));
         }},
        {"neutral.ptable", [](PhonemeTable& t) { t.SetAnimation(Symbol("Neutral"), Handle<Animation>(String("rest.anm"))); }},
        {"chore.ptable", [](PhonemeTable& t) { t.SetChore(Symbol("MM"), Handle<Chore>(String("mm.chore"))); }},
    };
    // Counts on across the fixtures, so the three times six copies are named damaged1 to damaged18
    // and none meets an earlier cache entry.
    int made = 0;
    for (const Fixture& fixture : fixtures) {
        PhonemeTable table;
        table.mName = String(fixture.mName);
        fixture.mFill(table);
        const Bytes whole = WritePhonemeTable(table);
        // The expected count is 12 for the mouth and chore tables, whose phonemes are already
        // among the defaults, and 13 for the one that adds Neutral.
        const size_t count = PhonemeTableCountOffset(whole, fixture.mName, uint32_t(table.mAnimations.size()));
        ASSERT_NE(count, std::string::npos);
        std::vector<std::pair<std::string, Bytes>> damaged;
        // The cuts fall in the middle of the four-byte count, right after it, 6 and 26 bytes
        // further on, and one byte before the end of the file.
        for (size_t cut : {count + 2, count + 4, count + 10, count + 30, whole.size() - 1}) {
            Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            damaged.emplace_back("cut at " + std::to_string(cut), bytes);
        }
        // The file keeps its length and only claims 2147483647 pairs, so the reader has to give up
        // when the data runs out. Being positive, this count does not fall under the rule for
        // counts below one.
        Bytes huge = whole;
        const int32_t big = 0x7FFFFFFF;
        std::memcpy(huge.data() + count, &big, 4);
        damaged.emplace_back("count 0x7FFFFFFF", huge);
        for (const auto& [what, bytes] : damaged) {
            SCOPED_TRACE(std::string(fixture.mName) + ", " + what);
            // Empties the capture for each copy, so the counts of exactly one line below refer to
            // this load alone.
            mCapture.Clear();
            const std::string name = "damaged" + std::to_string(++made) + ".ptable";
            WriteFile(name, bytes);
            Handle<PhonemeTable> handle(String(name.c_str()));
            EXPECT_EQ(handle.GetObject(), nullptr);
            // One line says what is wrong with the file; the cache adds its own about the load.
            EXPECT_EQ(mCapture.Count("MetaStream: \"" + name + "\""), 1u);
            EXPECT_EQ(mCapture.Count("Failed to load: " + name), 1u);
        }
    }
}

// Only content that is in the cache has a length and counts as playable, while the name is
// reported even when the content cannot be found.
TEST_F(PhonemeTableTest, QueriesAndEditsByPhoneme)
{
    CachedAnimation("aa.anm", 0.75f);
    Chore* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    chore->mName = String("mm.chore");
    chore->mLength = 2.5f;
    mCache->AddCachedObject<Chore>(String("mm.chore"), chore);

    PhonemeTable table;
    // Set before the animation is assigned, to prove that SetAnimation changes the content of an
    // existing entry and leaves its priority alone.
    table.mAnimations[Symbol("EE")].mRelativePriority = 4;
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
    table.SetChore(Symbol("MM"), Handle<Chore>(String("mm.chore")));
    // No such animation was cached or written, so EE keeps a name but has length 0 and is not
    // collected.
    table.SetAnimation(Symbol("EE"), Handle<Animation>(String("missing.anm")));
    table.SetChore(Symbol("Neutral"), Handle<Chore>(String("mm.chore")));
    EXPECT_EQ(table.mAnimations.size(), 13u);
    EXPECT_EQ(table.mAnimations.at(Symbol("EE")).mRelativePriority, 4);

    struct Row {
        const char* mPhoneme;
        const char* mName;
        float mLength;
        bool mbPlayable;
    };
    // O and ZZ were given no content in this test. Both answer with an empty name and zero length,
    // the same as a phoneme that is not in the table.
    const Row rows[] = {
        {"AA", "aa.anm", 0.75f, true},      {"MM", "mm.chore", 2.5f, true}, {"Neutral", "mm.chore", 2.5f, true},
        {"EE", "missing.anm", 0.0f, false}, {"O", "", 0.0f, false},        {"ZZ", "", 0.0f, false},
    };
    Set<Symbol> playable;
    mCapture.Clear();
    table.CollectPhonemes(playable);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mPhoneme);
        EXPECT_EQ(table.GetAnimationName(Symbol(row.mPhoneme)), String(row.mName));
        EXPECT_FLOAT_EQ(table.GetPhonemeLength(Symbol(row.mPhoneme)), row.mLength);
        EXPECT_EQ(playable.count(Symbol(row.mPhoneme)), row.mbPlayable ? 1u : 0u);
    }
    // The rows check only the phonemes they list. The total of three, for AA, MM and Neutral,
    // shows that nothing else was collected.
    EXPECT_EQ(playable.size(), 3u);

    // Switching a phoneme between animation and chore keeps only the newer.
    table.SetAnimation(Symbol("MM"), Handle<Animation>(String("aa.anm")));
    // If the old chore stayed beside the new animation, the entry would hold two contents and it
    // would be unclear which one plays.
    EXPECT_TRUE(table.mAnimations.at(Symbol("MM")).mAnimation.mhChore.IsEmpty());
    EXPECT_EQ(table.GetAnimationName(Symbol("MM")), String("aa.anm"));
}

// GetPhonemeAnimation has three outcomes: the cached animation itself, the speaker's agent
// instance inside a chore instance, or null.
TEST_F(PhonemeTableTest, APhonemePlaysItsAnimationOrItsChoreForTheSpeaker)
{
    Animation* aa = CachedAnimation("aa.anm");
    for (const char* name : {"speaker.chore", "others.chore"}) {
        Chore* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = String(name);
        // The two chores differ only in the name of their single agent, and that name decides
        // whether the speaker finds a part in them.
        chore->AddAgent()->mAgentName = String(std::string(name) == "speaker.chore" ? "Speaker" : "Someone Else");
        mCache->AddCachedObject<Chore>(String(name), chore);
    }
    PhonemeTable table;
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
    table.SetChore(Symbol("MM"), Handle<Chore>(String("speaker.chore")));
    table.SetChore(Symbol("EE"), Handle<Chore>(String("others.chore")));
    Ptr<Agent> speaker = Speaker("Speaker", false);

    // An animation: the controller locks it for as long as it lives.
    Ptr<PlaybackController> controller = new PlaybackController();
    HandleObjectInfo* aaEntry = aa->GetHandleObjectInfo().Get();
    ASSERT_NE(aaEntry, nullptr);
    // Taken before the call because the entry may already be locked by others; the test looks only
    // for an increase of one.
    const int locks = aaEntry->GetLockCount();
    EXPECT_EQ(table.GetPhonemeAnimation(Symbol("AA"), *speaker, *controller), aa);
    EXPECT_EQ(aaEntry->GetLockCount(), locks + 1);

    // A chore with an agent named like the speaker: its agent instance's animation, through a
    // chore instance the controller owns.
    Ptr<PlaybackController> choreController = new PlaybackController();
    Animation* own = table.GetPhonemeAnimation(Symbol("MM"), *speaker, *choreController);
    // Asks the controller, not the table, for the chore instance, which shows that the instance
    // was attached to this controller.
    ChoreInst* inst = choreController->GetObject<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(own, nullptr);
    // An agent instance is itself an Animation, so the returned pointer must be the very instance
    // the chore made for the speaker.
    EXPECT_EQ(own, static_cast<Animation*>(inst->FindAgentInstanceOfAgent(speaker).Get()));
    EXPECT_EQ(inst->mhChore.GetObjectName(), String("speaker.chore"));
    EXPECT_EQ(inst->mpController.Get(), choreController.Get());

    // A chore without such an agent, and phonemes without content, play nothing.
    Ptr<PlaybackController> other = new PlaybackController();
    EXPECT_EQ(table.GetPhonemeAnimation(Symbol("EE"), *speaker, *other), nullptr);
    EXPECT_EQ(table.GetPhonemeAnimation(Symbol("O"), *speaker, *other), nullptr);
    EXPECT_EQ(table.GetPhonemeAnimation(Symbol("Neutral"), *speaker, *other), nullptr);
}

TEST_F(PhonemeTableTest, TheDescriptionStoresTheNameAndTheEntriesEachInABlock)
{
    MetaClassDescription* type = GetMetaClassDescription<PhonemeTable>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("ptable"), type);
    MetaMemberDescription* name = type->mpFirstMember;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->mpName, "mName");
    // The type-resolved flag is masked out, so the check does not depend on whether the member's
    // type was resolved earlier in the run.
    EXPECT_EQ(name->mFlags & ~uint32_t(MemberFlag_TypeResolved), 0x20u);
    ASSERT_NE(name->mpNextMember, nullptr);
    EXPECT_STREQ(name->mpNextMember->mpName, "mAnimations");
    // The description ends here: two members, name first, which is also why the name precedes the
    // pair count in a written file.
    EXPECT_EQ(name->mpNextMember->mpNextMember, nullptr);
    std::vector<int> installed;  // each newly installed operation heads the list
    for (const MetaOperationDescription* op = type->mMetaOperationsList; op != nullptr; op = op->mpNext)
        installed.insert(installed.begin(), op->mId);
    // The list runs from newest to oldest and reads 22, 20. Inserting each id at the front turns
    // it back into the order of installation.
    EXPECT_EQ(installed, (std::vector<int>{20, 22}));
    ASSERT_NE(type->mpVTable, nullptr);
    EXPECT_EQ(type->mpVTable->CastToConcreteObject, nullptr);

    // Writing answers 1, whatever the member-wise writer said; the name is in the file.
    PhonemeTable table;
    table.mName = String("named.ptable");
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\named.ptable"), MetaStream::eMode_Write));
    EXPECT_EQ(Meta::PerformOperation(&table, type, nullptr, eMetaOp_Serialize, &out), eMetaOp_Succeed);
    // This stream was opened only for the return value. The bytes searched below come from a
    // second write with a plain body, where the name can be found as text.
    out.Discard();
    const Bytes bytes = WritePhonemeTable(table);
    EXPECT_NE(Find(bytes, "named.ptable", 12), std::string::npos);
}

TEST_F(PhonemeTableTest, AFileHoldingOnlyOnePhonemeKeepsEveryOtherDefault)
{
    PhonemeTable table;
    // Removes the constructor's entries, so SetAnimation has to create AA and the file holds
    // exactly one pair.
    table.mAnimations.clear();
    table.mName = String("only-aa.ptable");
    table.SetAnimation(Symbol("AA"), Handle<Animation>(String("aa.anm")));
    const Bytes bytes = WritePhonemeTable(table);
    ASSERT_NE(PhonemeTableCountOffset(bytes, "only-aa.ptable", 1), std::string::npos);
    WriteFile("only-aa.ptable", bytes);
    const PhonemeTable* read = Handle<PhonemeTable>(String("only-aa.ptable")).GetObject();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mName, String("only-aa.ptable"));
    // One pair read over twelve defaults still gives 12, because AA replaces the entry of the same
    // key.
    EXPECT_EQ(read->mAnimations.size(), 12u);
    EXPECT_EQ(read->GetAnimationName(Symbol("AA")), String("aa.anm"));
    for (int index = 0; index < PhonemeNameTable::kNeutral; ++index) {
        // AA was checked above. The others were not in the file, so they can only come from the
        // constructor of the loaded table.
        if (Symbol(PhonemeNameTable::GetName(index)) != Symbol("AA")) {
            EXPECT_EQ(read->mAnimations.count(Symbol(PhonemeNameTable::GetName(index))), 1u)
                << PhonemeNameTable::GetName(index);
        }
    }
}

TEST_F(PhonemeTableTest, ALoadedTableTakesTheNameOfItsEntryWhateverItsFileHolds)
{
    PhonemeTable table;
    // The stored name deliberately disagrees with the file name, so the two sources of the loaded
    // name can be told apart.
    table.mName = String("someone-else.ptable");
    WriteFile("mouth.ptable", WritePhonemeTable(table));
    table.mName = String("third.ptable");
    table.SetAnimation(Symbol("EE"), Handle<Animation>(String("ee.anm")));
    WriteFile("other-mouth.ptable", WritePhonemeTable(table));

    Handle<PhonemeTable> handle(String("mouth.ptable"));
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_EQ(handle->mName, String("mouth.ptable"));

    // Reloading from another file replaces the content but not the identity: EE comes from
    // other-mouth.ptable, while neither that file's name nor the third.ptable stored in it reaches
    // mName.
    ASSERT_TRUE(handle.Reload(String("other-mouth.ptable")));
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_EQ(handle->GetAnimationName(Symbol("EE")), String("ee.anm")) << "read from the other file";
    EXPECT_EQ(handle->mName, String("mouth.ptable"));
}

} // namespace
} // namespace choretest
