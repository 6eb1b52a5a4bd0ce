// Exchange nodes: entries and collection bits, removing and purging, clearing, the stored form
// with empty collections dropped, damaged streams, copies, collecting and the dump.
#include "DlgNodesTest.h"

#include "meta/MetaOperations.h"

namespace {

using namespace dlgtest;
using Entry = DlgNodeExchange::Entry;

// Exercises exchange nodes, which keep lines and notes in separate collections and an entry list
// that gives their common order. The tests change a node through its methods or behind the
// entries' back, then compare the list, as pairs of type and id, with the order expected. Types 1
// and 2 are lines and notes; type 3 stands in for an entry belonging to neither. Stored bytes
// serve as the measure of equality for reloading and copying, and writing a node may itself tidy
// its entries and collections.
std::vector<std::pair<int32_t, int32_t>> Entries(const DlgNodeExchange& node)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Entry& entry : node.mEntries)
        out.emplace_back(entry.mType, entry.mID);
    return out;
}

class DlgNodeExchangeTest : public DlgNodesTest {};

TEST_F(DlgNodeExchangeTest, AddingMakesCollectionsAndAppendsEntries)
{
    DlgNodeExchange node;
    EXPECT_FALSE(node.HasNoteCollection());
    EXPECT_FALSE(node.HasLineCollection());
    EXPECT_EQ(node.mFlags.mFlags, 0);
    Ptr<DlgLine> first = node.AddLine();
    EXPECT_EQ(node.mFlags.mFlags, DlgNode::kHasLines);
    Ptr<Note> note = node.AddNote();
    Ptr<DlgLine> second = node.AddLine();
    EXPECT_EQ(node.mFlags.mFlags, DlgNode::kHasLines | DlgNode::kHasNotes);
    EXPECT_EQ(first->miUniqueID, 1);
    EXPECT_EQ(second->miUniqueID, 2);
    EXPECT_EQ(note->miUniqueID, 1);
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {1, 2}}));
    EXPECT_EQ(node.GetLine(2), second);
    EXPECT_EQ(node.GetNote(1), note);
    EXPECT_EQ(node.GetLine(7), nullptr);
    EXPECT_EQ(node.GetNote(7), nullptr);
    DCArray<int32_t> ids;
    EXPECT_EQ(node.GetEntryIDsOfType(Entry::eLine, ids), 2);
    // The array is appended to, not replaced, while the return value counts just the ids this call
    // added: 2 and then 1, for 3 in all.
    EXPECT_EQ(node.GetEntryIDsOfType(Entry::eNote, ids), 1);
    ASSERT_EQ(ids.GetSize(), 3);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 1);
}

TEST_F(DlgNodeExchangeTest, RemovingAndPurgingKeepTheOrderOfTheRest)
{
    DlgNodeExchange node;
    node.AddLine();
    node.AddNote();
    node.AddLine();
    node.AddLine();
    // Entry takes the id first and the type second, the reverse of the pairs from Entries, so this
    // one shows up as {3, 5}.
    node.mEntries.AppendElement(Entry{5, 3});
    node.RemoveEntry(Entry::eLine, 2);
    EXPECT_EQ(node.GetLine(2), nullptr);
    node.RemoveEntry(Entry::eNote, 9);  // no such entry: nothing changes
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {1, 3}, {3, 5}}));

    // A line that went away behind the entries' back is purged; the entry of type 3 stays.
    node.GetLineCollection().RemoveLine(1);
    node.PurgeEntries();
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 3}, {3, 5}}));

    // The argument says whether the collection itself goes too. With false the lines and their
    // entries vanish but the collection and its flag bit remain; the true passed to ClearNotes
    // below removes those as well.
    node.ClearLines(false);
    EXPECT_TRUE(node.HasLineCollection());
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {3, 5}}));
    node.ClearNotes(true);
    EXPECT_FALSE(node.HasNoteCollection());
    EXPECT_EQ(node.mFlags.mFlags, DlgNode::kHasLines);
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{3, 5}}));
    EXPECT_EQ(node.AddLine()->miUniqueID, 1) << "an emptied collection numbers from 1 again";
}

TEST_F(DlgNodeExchangeTest, FixturesReloadByteForByte)
{
    DlgNodeExchange full;
    FillExchange(full);
    DlgNodeExchange linesOnly;
    linesOnly.AddLine()->mLangResProxy.SetID(RecordID(2));
    DlgNodeExchange bare;
    bare.mhChore = Handle<Chore>(String("quiet.chore"));
    // The three sources cover both collections, lines alone and none, so a reader that expects a
    // collection the flags do not announce would fail here.
    for (DlgNodeExchange* source : {&full, &linesOnly, &bare}) {
        const Bytes bytes = Write(*source);
        ASSERT_FALSE(bytes.empty());
        DlgNodeExchange read;
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(Write(read), bytes);
        EXPECT_EQ(Entries(read), Entries(*source));
        EXPECT_EQ(read.mFlags.mFlags, source->mFlags.mFlags);
    }
    DlgNodeExchange read;
    ASSERT_TRUE(Read(Write(full), read));
    ASSERT_NE(read.GetLine(2), nullptr);
    EXPECT_EQ(read.GetLine(2)->mLangResProxy.GetID(), RecordID(2));
    EXPECT_EQ(read.GetNote(1)->mName, String("staging"));
    EXPECT_EQ(read.mhChore.GetObjectName(), String("talk.chore"));
}

TEST_F(DlgNodeExchangeTest, AnEmptyNoteCollectionIsDroppedBeforeSaving)
{
    DlgNodeExchange node;
    node.AddLine()->mLangResProxy.SetID(RecordID(1));
    node.AddNote();
    node.GetNoteCollection().Clear();  // the note entry now names nothing
    node.mEntries.AppendElement(Entry{9, Entry::eLine});  // nor does this one
    const Bytes bytes = Write(node);
    // The checks look at the node that was written, not a reloaded one: saving changes its source,
    // dropping the empty note collection, its flag bit and both entries that name nothing.
    EXPECT_FALSE(node.HasNoteCollection());
    EXPECT_EQ(node.mFlags.mFlags, DlgNode::kHasLines);
    EXPECT_EQ(Entries(node), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));

    DlgNodeExchange read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_FALSE(read.HasNoteCollection());
    EXPECT_EQ(read.GetLine(1)->mLangResProxy.GetID(), RecordID(1));

    // Bits without collections (copied from another node) announce nothing.
    DlgNodeExchange stale;
    stale.mFlags.Set(DlgNode::kHasNotes | DlgNode::kHasLines);
    DlgNodeExchange reread;
    ASSERT_TRUE(Read(Write(stale), reread));
    EXPECT_FALSE(reread.HasNoteCollection());
    EXPECT_FALSE(reread.HasLineCollection());
    EXPECT_EQ(reread.mFlags.mFlags, 0);
}

// Every cut of a stored exchange fails with a console line and leaves no half-read lines or notes.
TEST_F(DlgNodeExchangeTest, CutStreamsFailAndLeaveTheCollectionsEmpty)
{
    DlgNodeExchange full;
    FillExchange(full);
    const Bytes bytes = Write(full);
    // Guarantees that the loop below has work to do: with 41 bytes it would try cuts of 40, 37 and
    // so on down to 22, seven in all.
    ASSERT_GT(bytes.size(), 40u);
    int failures = 0;
    // The index is unsigned, and stopping above 20 with a step of 3 keeps it from wrapping below
    // zero.
    for (size_t cut = bytes.size() - 1; cut > 20; cut -= 3) {
        mCapture.Clear();
        DlgNodeExchange read;
        const bool ok = Read(Bytes(bytes.begin(), bytes.begin() + long(cut)), read);
        EXPECT_FALSE(ok) << cut;
        if (ok)
            continue;
        ++failures;
        // A failed read may leave a collection in place, but it must be empty, and no line or note
        // entry may remain to point into it.
        if (read.HasLineCollection()) {
            EXPECT_EQ(read.GetLineCollection().GetNumLines(), 0) << cut;
        }
        if (read.HasNoteCollection()) {
            EXPECT_EQ(read.GetNoteCollection().GetNumNotes(), 0) << cut;
        }
        for (const Entry& entry : read.mEntries)
            EXPECT_TRUE(entry.mType != Entry::eLine && entry.mType != Entry::eNote) << cut;
    }
    EXPECT_GT(failures, 0);
    // The last cut lies inside the lines: the exchange reports it.
    mCapture.Clear();
    DlgNodeExchange read;
    EXPECT_FALSE(Read(Bytes(bytes.begin(), bytes.end() - 2), read));
    bool reported = false;
    for (const std::string& line : Lines())
        reported = reported || line.find("run past the data") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(DlgNodeExchangeTest, CopiesRebuildLinesAndNotesUnderTheTargetsIDs)
{
    // The source holds [line 5, note 2, line 9].
    DlgNodeExchange source;
    // Lines added straight to the collection get ids 1 to 4 but no entries. They push the next
    // line to id 5, so the source's ids differ from those the copy hands out.
    for (int i = 0; i < 4; ++i)
        source.GetLineCollection().AddLine();
    source.GetNoteCollection().AddNote(nullptr);
    Ptr<Note> note;
    source.GetNoteCollection().AddNote(&note);
    note->mName = String("aside");
    // Each line's record number equals its id, so the record found in the copy tells which source
    // line it came from.
    for (int i = 5; i <= 9; ++i)
        source.GetLineCollection().AddLine().mLangResProxy.SetID(RecordID(uint32_t(i)));
    source.mEntries.AppendElement(Entry{5, Entry::eLine});
    source.mEntries.AppendElement(Entry{2, Entry::eNote});
    source.mEntries.AppendElement(Entry{9, Entry::eLine});
    const Bytes before = Write(source);

    DlgNodeExchange target;
    target.AddLine();  // replaced by the copy
    target.CopyLangResFrom(&source);
    EXPECT_EQ(Entries(target), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {1, 2}}));
    EXPECT_EQ(target.GetLine(1)->mLangResProxy.GetID(), RecordID(5));
    EXPECT_EQ(target.GetLine(1)->miUniqueID, 1);
    EXPECT_EQ(target.GetLine(2)->mLangResProxy.GetID(), RecordID(9));
    EXPECT_EQ(target.GetNote(1)->mName, String("aside"));
    EXPECT_EQ(target.GetNote(1)->miUniqueID, 1);
    EXPECT_NE(target.GetNote(1), source.GetNote(2));
    EXPECT_EQ(Write(source), before) << "the source is unchanged";

    // CopyFrom takes the chore and the rebuilt lines, never the source's entries as such.
    source.mhChore = Handle<Chore>(String("talk.chore"));
    DlgNodeExchange copied;
    copied.CopyFrom(&source);
    EXPECT_EQ(copied.mhChore.GetObjectName(), String("talk.chore"));
    EXPECT_EQ(Entries(copied), Entries(target));
}

TEST_F(DlgNodeExchangeTest, CopyConstructedNodesOwnTheirCollections)
{
    auto* source = new DlgNodeExchange();
    FillExchange(*source);
    const Bytes bytes = Write(*source);
    DlgNodeExchange copy(*source);
    EXPECT_NE(copy.GetLine(1), source->GetLine(1));
    EXPECT_NE(copy.GetNote(1), source->GetNote(1));
    // Deleting the source before the copy is written shows that the copy does not lean on the
    // source's collections.
    delete source;
    EXPECT_EQ(Write(copy), bytes);
}

TEST_F(DlgNodeExchangeTest, LanguageResourcesAndTypedObjectsComeFromTheLines)
{
    DlgNodeExchange node;
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    EXPECT_EQ(node.CollectLanguageResources(proxies), 0);
    FillExchange(node);
    EXPECT_EQ(node.CollectLanguageResources(proxies), 2);
    EXPECT_EQ(proxies.size(), 2u);

    MetaCollectTyped record = StdSet::NewVoidPtrSet(GetMetaClassDescription<DlgLine>());
    // Collecting need not report success, only avoid failure; the size of the set afterwards is
    // the real check. The set is allocated by NewVoidPtrSet and has to be released with
    // DeleteVoidPtrSet.
    EXPECT_NE(Meta::PerformOperation(&node, GetMetaClassDescription<DlgNodeExchange>(), nullptr, eMetaOp_CollectTyped,
                                     &record),
              eMetaOp_Fail);
    EXPECT_EQ(record.mpObjects->size(), 2u);
    StdSet::DeleteVoidPtrSet(record);
}

TEST_F(DlgNodeExchangeTest, FirstLineTextFollowsTheEntriesAndTheOpenLanguage)
{
    DlgNodeExchange node;
    String text("unchanged");
    node.GetFirstLineText(text);
    EXPECT_EQ(text, String("unchanged"));
    FillExchange(node);
    node.RemoveEntry(Entry::eLine, 1);
    node.GetFirstLineText(text);
    EXPECT_EQ(text, String("{bad1} Hi {ok} there {bad2}"));
    Open("french");
    node.GetFirstLineText(text);
    EXPECT_EQ(text, String("Salut"));
}

TEST_F(DlgNodeExchangeTest, DumpsItsLinesAndNotesInEntryOrder)
{
    DlgNodeExchange empty;
    PieceWriter header;
    Meta::PerformOperation(&empty, GetMetaClassDescription<DlgNodeExchange>(), nullptr, eMetaOp_Op32, &header);
    EXPECT_EQ(header.Joined(), "Exchange:<<id:>> \n");

    DlgNodeExchange node;
    FillExchange(node);
    PieceWriter writer;
    EXPECT_EQ(Meta::PerformOperation(&node, GetMetaClassDescription<DlgNodeExchange>(), nullptr, eMetaOp_Op32, &writer),
              eMetaOp_Succeed);
    const std::string all = writer.Joined();
    const std::string first = "BOB:<<id:" + std::to_string(RecordID(1)) + ">>\tHello\n";
    const std::string second = "ANN:<<id:" + std::to_string(RecordID(2)) + ">>\t{bad1} Hi {ok} there {bad2}\n";
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // dump begins with the header followed directly by the first line.
    ASSERT_EQ(all.rfind("Exchange:<<id:>> \n" + first, 0), 0u) << all;
    const size_t at = all.find(second);
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_GT(at, first.size()) << "the note's dump stands between the lines";
    // Taking everything from the second line to the end shows that one closing newline follows it
    // and nothing else; the dump of the empty node above has no such extra newline.
    EXPECT_EQ(all.substr(at), second + "\n");
}

} // namespace
