// Dialog lines: numbering, the stored map read into what a collection holds, the line dump and
// the check of acting commands.
#include "DlgNodesTest.h"

#include "dialog/NoteCollectionMeta.h"
#include "meta/MetaOperations.h"

namespace {

using namespace dlgtest;

// Builds line and note collections, writes them to bytes and reads them back, and runs single
// lines through the dump operation and the command check. A line holds the id of a language
// record, so its dump and its check depend on what the fixture's database stores under that id.
// RecordID(1) names a record with a text and RecordID(9) names none, which gives the tests a found
// and a missing case.
class DlgLineTest : public DlgNodesTest {};

TEST_F(DlgLineTest, NumbersAreNeverReusedUntilCleared)
{
    DlgLineCollection lines;
    EXPECT_EQ(lines.AddLine().miUniqueID, 1);
    EXPECT_EQ(lines.AddLine().miUniqueID, 2);
    EXPECT_EQ(lines.AddLine().miUniqueID, 3);
    EXPECT_TRUE(lines.RemoveLine(2));
    EXPECT_FALSE(lines.RemoveLine(2));
    EXPECT_EQ(lines.GetLine(2), nullptr);
    EXPECT_EQ(lines.AddLine().miUniqueID, 4);
    EXPECT_EQ(lines.GetNumLines(), 3);
    lines.Clear();
    EXPECT_EQ(lines.GetNumLines(), 0);
    EXPECT_EQ(lines.AddLine().miUniqueID, 1);
    EXPECT_EQ(DlgLine().miUniqueID, -1);
}

TEST_F(DlgLineTest, StoredLinesReadIntoTheEntriesTheyName)
{
    DlgLineCollection source;
    source.AddLine().mLangResProxy.SetID(RecordID(1));
    source.AddLine();
    source.AddLine().mLangResProxy.SetID(RecordID(2));
    // Leaves ids 1 and 3 with 4 as the next number, so the stored map has a gap that reading must
    // not close by renumbering.
    source.RemoveLine(2);
    const Bytes bytes = Write(source);

    struct Case {
        const char* what;
        bool holdsLineTwo;
    };
    for (const Case c : {Case{"empty", false}, Case{"holding line 2", true}}) {
        DlgLineCollection read;
        if (c.holdsLineTwo) {
            read.AddLine();
            read.AddLine().mLangResProxy.SetID(77);
        }
        ASSERT_TRUE(Read(bytes, read)) << c.what;
        EXPECT_EQ(read.miNextUniqueID, 4) << c.what;
        EXPECT_EQ(read.GetNumLines(), c.holdsLineTwo ? 3 : 2) << c.what;
        ASSERT_NE(read.GetLine(1), nullptr);
        EXPECT_EQ(read.GetLine(1)->mLangResProxy.GetID(), RecordID(1));
        EXPECT_EQ(read.GetLine(3)->mLangResProxy.GetID(), RecordID(2));
        EXPECT_EQ(read.GetLine(3)->miUniqueID, 3);
        if (c.holdsLineTwo) {
            EXPECT_EQ(read.GetLine(2)->mLangResProxy.GetID(), 77u);
        }
    }
    // A cut inside the last line fails.
    DlgLineCollection read;
    EXPECT_FALSE(Read(Bytes(bytes.begin(), bytes.end() - 2), read));
}

TEST_F(DlgLineTest, LinesDumpTheirSpeakerRecordAndText)
{
    struct Case {
        uint32_t record;
        std::vector<std::string> pieces;
    };
    const std::string found = std::to_string(RecordID(1));
    const std::string missing = std::to_string(RecordID(9));
    const Case cases[] = {
        {RecordID(1), {"BOB:", "<<", "id:" + found, ">>", "\tHello\n"}},
        {RecordID(9), {"Unable to find record for id \"" + missing + "\"\n"}},
    };
    for (const Case& c : cases) {
        DlgLine line;
        line.mLangResProxy.SetID(c.record);
        PieceWriter writer;
        // A missing record still counts as success for the operation; the line says so in its
        // text, in place of speaker and id.
        EXPECT_EQ(Meta::PerformOperation(&line, GetMetaClassDescription<DlgLine>(), nullptr, eMetaOp_Op32, &writer),
                  eMetaOp_Succeed);
        EXPECT_EQ(writer.mPieces, c.pieces);
    }
}

TEST_F(DlgLineTest, ActingCommandsThatFailToParseAreListed)
{
    for (uint32_t number : {3u, 4u}) {
        LanguageRes& record = mDatabase.mLanguageResources[ULong32(RecordID(number))];
        record.SetID(RecordID(number));
        record.SetPrefix(String("ANN"), LanguageInfo("english"));
        // Record 3 holds one well-formed command. Record 4 mixes that same command with look and
        // wobble, so its report must name just those two, in text order.
        record.SetText(String(number == 3 ? "{look at cam} Hello" : "{look} Hi {look at cam} there {wobble}"),
                       LanguageInfo("english"));
    }
    struct Case {
        uint32_t record;
        bool passes;
        const char* report;
    };
    const Case cases[] = {
        {RecordID(1), true, ""},  // no commands
        {RecordID(3), true, ""},
        {RecordID(4), false, "The following acting commands failed to parse:\n\n- look\n- wobble\n"},
        {RecordID(9), true, ""},  // no record: no text, nothing to check
    };
    for (const Case& c : cases) {
        DlgLine line;
        line.mLangResProxy.SetID(c.record);
        // Starts non-empty, so a passing line has to empty the report and not merely leave it
        // alone.
        String report("old");
        EXPECT_EQ(line.CheckActingCommands(report), c.passes) << c.record;
        EXPECT_EQ(report, String(c.report)) << c.record;
    }
}

TEST_F(DlgLineTest, NoteCollectionsCopyAndStoreTheirNotes)
{
    NoteCollection notes;
    Ptr<Note> first;
    EXPECT_EQ(notes.AddNote(&first), 1);
    first->AddEntry()->mCategory = String("Staging");
    EXPECT_EQ(notes.AddNote(nullptr), 2);
    EXPECT_TRUE(notes.RemoveNote(1));
    EXPECT_FALSE(notes.RemoveNote(1));
    Ptr<Note> third;
    notes.AddNote(&third);
    // Note 1 took its category away with it, so this entry alone makes the lookup succeed. The
    // lower-case lookup shows that case is ignored.
    third->AddEntry()->mCategory = String("Staging");
    EXPECT_TRUE(notes.HasCategory(String("staging")));
    EXPECT_FALSE(notes.HasCategory(String("sound")));

    NoteCollection copy(notes);
    // The copy has note objects of its own but keeps the ids and the counter, so its next note is
    // 4. Adding that note leaves the source's counter at 4, as the read-back below confirms.
    EXPECT_NE(copy.GetNote(3), notes.GetNote(3));
    EXPECT_EQ(copy.GetNote(3)->miUniqueID, 3);
    EXPECT_EQ(copy.AddNote(nullptr), 4);

    const Bytes bytes = Write(notes);
    NoteCollection read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(Write(read), bytes);
    Set<int32_t> ids;
    read.GetNoteIDs(ids, true);
    EXPECT_EQ(ids, (Set<int32_t>{2, 3}));
    EXPECT_EQ(read.miNextUniqueID, 4);
}

} // namespace
