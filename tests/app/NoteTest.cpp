// Notes as resources: their descriptions, the "note" file with its entries and numbering, the
// name a note takes from its file, what a damaged file does, and editing and copying entries.
#include "NoteFixture.h"

#include "meta/MetaOperations.h"

#include <algorithm>
#include <string>

namespace {

using Lines = scripttest::Lines;

// Notes go through a full round here: a Note is filled, written by the fixture, read back with
// ReadNote or through a Handle, and compared with ExpectSameEntries. Two tests start from bytes
// built by hand instead, so the reader is not judged only against the writer. Where console lines
// matter, mCapture is cleared once the file is on disk, which leaves only the lines of the read.
// The counter miNextUniqueID is followed through loading, failed loading, removal and copying,
// since the numbers of later entries depend on it.
std::vector<std::string> MemberNames(MetaClassDescription* type)
{
    std::vector<std::string> names;
    // Names come out in list order, so the comparisons below fix the order of the members too,
    // with the base classes first.
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    return names;
}

// Only the entries are compared; the name, the note's own number and the generator are left to the
// caller. The count is asserted first because GetEntry(i) is dereferenced unchecked. A failed
// count ends this helper alone, and the calling test goes on.
void ExpectSameEntries(const Note& got, const Note& want)
{
    ASSERT_EQ(got.GetEntryCount(), want.GetEntryCount());
    for (int i = 0; i < want.GetEntryCount(); ++i) {
        SCOPED_TRACE(i);
        const Note::Entry& a = *got.GetEntry(i);
        const Note::Entry& b = *want.GetEntry(i);
        EXPECT_EQ(a.miUniqueID, b.miUniqueID);
        EXPECT_STREQ(a.mAuthor.c_str(), b.mAuthor.c_str());
        EXPECT_TRUE(a.mStamp == b.mStamp);
        EXPECT_STREQ(a.mCategory.c_str(), b.mCategory.c_str());
        EXPECT_STREQ(a.mText.c_str(), b.mText.c_str());
    }
}

class NoteFile : public NoteFixture {};

TEST_F(NoteFile, TheDescriptionsNameTheStoredMembersAndOperations)
{
    MetaClassDescription* type = GetMetaClassDescription<Note>();
    EXPECT_STREQ(type->mpExt, "note");
    // The extension is registered in lower case and asked for in upper case, so the lookup has to
    // ignore case.
    EXPECT_EQ(MetaClassDescription::FindByExtension("NOTE"), type);
    EXPECT_EQ(MemberNames(type),
              (std::vector<std::string>{"Baseclass_UID::Generator", "Baseclass_UID::Owner", "mEntries", "mName"}));
    std::vector<uint32_t> flags;
    // The resolved bit is masked out, so the expected flags hold whether or not a member's type
    // has been resolved yet.
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        flags.push_back(m->mFlags & ~uint32_t(MemberFlag_TypeResolved));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x10, 0x10, 0x1, 0}));
    Note note;
    EXPECT_EQ(note.GetMetaClassDescription(), type);
    // Both operations are called through their pointers below, so a missing one must stop the test
    // here.
    for (int32_t id : {4, 32})
        ASSERT_NE(type->GetOperationSpecialization(id), nullptr) << id;
    EXPECT_EQ(type->GetOperationSpecialization(4)(&note, type, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(type->GetOperationSpecialization(32)(&note, type, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(type->GetOperationSpecialization(eMetaOp_Serialize), &Note::MetaOperation_Serialize);

    EXPECT_EQ(MemberNames(GetMetaClassDescription<Note::Entry>()),
              (std::vector<std::string>{"Baseclass_UID::Owner", "mAuthor", "mStamp", "mCategory", "mText"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<NoteCategory>()),
              (std::vector<std::string>{"Baseclass_UID::Owner", "mName", "mColor"}));

    MetaClassDescription* stampType = GetMetaClassDescription<DateStamp>();
    EXPECT_EQ(stampType->mClassSize, 12);
    EXPECT_EQ(MemberNames(stampType), (std::vector<std::string>{"mSec", "mMin", "mHour", "mMday", "mMon", "mYear",
                                                                "mWday", "mYday", "mIsdst"}));
    ASSERT_NE(stampType->mpVTable, nullptr);
    EXPECT_NE(stampType->mpVTable->New, nullptr);
    EXPECT_NE(stampType->mpVTable->Delete, nullptr);
    EXPECT_NE(stampType->mpVTable->Construct, nullptr);
    EXPECT_EQ(stampType->mpVTable->CopyConstruct, nullptr);
    // A new stamp is the local time now.
    const os::LocalTime now = os::GetLocalTime();
    auto* stamp = static_cast<DateStamp*>(stampType->New());
    ASSERT_NE(stamp, nullptr);
    // The year is counted from 1900 and kept in one byte: 2024 is stored as 124.
    EXPECT_EQ(stamp->mYear, uint8_t(now.year - 1900));
    EXPECT_LT(stamp->mMon, 12);
    // Days of the year count from 0, so the last day of a leap year is 365.
    EXPECT_LT(stamp->mYday, 366);
    // The stamp was made by the type's New and goes back through the same type's Delete.
    stampType->Delete(stamp);
}

TEST_F(NoteFile, ANoteWrittenByTheEngineLoadsWithItsEntriesAndNumbering)
{
    Note written;
    FillThreeEntries(written);
    WriteNote("Intro.note", written);
    mCapture.Clear();

    Handle<Note> handle(String("Intro.note"));
    Note* note = handle.GetObject();
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->mName.c_str(), "intro") << "the name matches the file without regard to case";
    ExpectSameEntries(*note, written);
    EXPECT_EQ(note->miNextUniqueID, 4) << "the generator is the stored one, not moved by reading";
    // A rename warning would come on the unnamed channel, so allowing only "Cache" lines also
    // shows that "intro" was accepted for Intro.note.
    for (const auto& line : mCapture.Lines())
        EXPECT_EQ(line.channel, "Cache") << line.text;

    Note::Entry* next = note->AddEntry();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->miUniqueID, 4) << "the next entry takes the number the file's generator held";
}

TEST_F(NoteFile, StoredEntryNumbersAndTheStoredGeneratorAreKept)
{
    Note written;
    FillThreeEntries(written);
    // The gaps would expose a reader that renumbers: entries numbered 1, 2, 3 would make
    // FindEntry(2) succeed and FindEntry(7) fail.
    const int32_t ids[] = {3, 7, 9};
    for (int i = 0; i < 3; ++i)
        written.GetEntry(i)->miUniqueID = ids[i];
    // The numbers were set directly, past AddEntry, so the generator has to be moved beyond the
    // highest of them by hand.
    written.miNextUniqueID = 10;
    written.miUniqueID = 42;
    WriteNote("numbered.note", written);
    EXPECT_EQ(written.miNextUniqueID, 10) << "writing leaves the numbering as it was";

    Note read;
    read.mName = String("numbered");
    ASSERT_TRUE(ReadNote("numbered.note", read));
    ExpectSameEntries(read, written);
    EXPECT_EQ(read.miNextUniqueID, 10);
    EXPECT_EQ(read.miUniqueID, 42);
    EXPECT_NE(read.FindEntry(7), nullptr);
    EXPECT_EQ(read.FindEntry(2), nullptr);
}

TEST_F(NoteFile, ANoteTakesTheNameOfTheNoteFileItWasReadFrom)
{
    struct Case {
        const char* file;
        const char* stored;
        const char* name;
        bool warned;
    };
    // A name is replaced only when the file has the note extension, in either case, and its stem
    // differs from the stored name by more than case. Just the last extension is cut off, so
    // two.dots.note gives "two.dots". Other.txt and NoExtension keep the stored "Chapter" without
    // a warning.
    const Case cases[] = {
        {"Intro.note", "intro", "intro", false},
        {"Saved.note", "intro", "Saved", true},
        {"Upper.NOTE", "intro", "Upper", true},
        {"Other.txt", "Chapter", "Chapter", false},
        {"NoExtension", "Chapter", "Chapter", false},
        {"two.dots.note", "two", "two.dots", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Note written;
        FillThreeEntries(written);
        written.mName = String(c.stored);
        WriteNote(c.file, written);
        mCapture.Clear();
        Note read;
        ASSERT_TRUE(ReadNote(c.file, read));
        EXPECT_STREQ(read.mName.c_str(), c.name);
        EXPECT_EQ(read.GetEntryCount(), 3);
        // The whole list of lines is compared, so a repeated warning fails the case as much as a
        // missing one.
        const Lines expected = c.warned ? Lines{std::string("Warning, serialized note \"") + c.file +
                                                "\" has incorrect internal name.  Updating... "}
                                        : Lines{};
        EXPECT_EQ(LinesOn(""), expected);
    }
}

TEST_F(NoteFile, TheStoredFormIsTheMembersThenTheCountAndTheEntries)
{
    // The argument is the count to store; three entries follow it whatever it says, which the
    // damaged files below make use of.
    WriteHost("byhand.note", ThreeEntriesByHand(3).File());
    Note read;
    ASSERT_TRUE(ReadNote("byhand.note", read));
    Note expected;
    FillThreeEntries(expected);
    ExpectSameEntries(read, expected);
    EXPECT_EQ(read.miNextUniqueID, 4);
    EXPECT_EQ(read.miUniqueID, -1);
}

TEST_F(NoteFile, ADamagedNoteFailsToLoadAndKeepsOnlyWholeEntries)
{
    const Bytes whole = ThreeEntriesByHand(3).File();
    const std::string lastText = "Check the lamp";
    // The third entry's text marks the place to cut. Keeping three bytes of it leaves "Che", so
    // the entry has begun but cannot be completed. The assertion after the search matters, as
    // lastAt + 3 would be invalid at the end.
    const auto lastAt = std::search(whole.begin(), whole.end(), lastText.begin(), lastText.end());
    ASSERT_NE(lastAt, whole.end());
    struct Case {
        const char* name;
        Bytes bytes;
        int entriesKept;
        const char* fileSystemLine;
    };
    // The first two counts are refused before an entry is read: 0x7FFFFFF0 is 2147483632, and
    // 0xFFFFFFFF is -1 as a signed number. A count of 4 is not caught up front; the three real
    // entries are read and the fourth fails. A null line means that only the presence of some
    // "FileSystem" line is checked.
    const Case cases[] = {
        {"a count far past the end", ThreeEntriesByHand(0x7FFFFFF0u).File(), 0,
         "Note: stored count 2147483632 exceeds the data left"},
        {"a negative count", ThreeEntriesByHand(0xFFFFFFFFu).File(), 0, "Note: stored count -1 is negative"},
        {"a count one past the entries", ThreeEntriesByHand(4).File(), 3, nullptr},
        {"a file cut inside the third entry", Bytes(whole.begin(), lastAt + 3), 2, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file name, so none is loaded under a name that has already failed.
        const std::string name = "bad" + std::to_string(n++) + ".note";
        WriteHost(name, c.bytes);

        mCapture.Clear();
        Handle<Note> handle{String(name.c_str())};
        EXPECT_EQ(handle.GetObject(), nullptr);
        EXPECT_TRUE(handle.HasFailed());
        const Lines fileSystem = LinesOn("FileSystem");
        EXPECT_FALSE(fileSystem.empty()) << "the stream says what was wrong";
        if (c.fileSystemLine != nullptr) {
            const std::string line = "MetaStream: \"" + name + "\": " + c.fileSystemLine;
            EXPECT_NE(std::find(fileSystem.begin(), fileSystem.end(), line), fileSystem.end());
        }
        EXPECT_EQ(LinesOn("Cache"), (Lines{"Failed to load: " + name})) << "no half-read note stays in the cache";

        // The handle gives no object after a failure, so the file is read again straight into a
        // Note to see what was kept.
        Note note;
        EXPECT_FALSE(ReadNote(name.c_str(), note));
        EXPECT_EQ(note.GetEntryCount(), c.entriesKept);
        for (int i = 0; i < note.GetEntryCount(); ++i)
            EXPECT_EQ(note.GetEntry(i)->miUniqueID, i + 1);
        // The generator is stored ahead of the count, so it has been read even when the count
        // itself is refused.
        EXPECT_EQ(note.miNextUniqueID, 4) << "the numbering is still the stored one";
    }
}

TEST_F(NoteFile, EntriesAreAddedFoundAndRemovedByNumber)
{
    Note note;
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(note.AddEntry()->miUniqueID);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(note.GetEntry(0)->mAuthor.Empty()) << "no preferences, no author";

    note.RemoveEntry(2);
    ASSERT_EQ(note.GetEntryCount(), 2);
    EXPECT_EQ(note.FindEntry(2), nullptr);
    // Removal closes the gap: entry 3 moves from index 2 to index 1 but keeps its number.
    EXPECT_EQ(note.FindEntry(3), note.GetEntry(1));
    EXPECT_EQ(note.FindEntry(99), nullptr);
    note.RemoveEntry(99);
    EXPECT_EQ(note.GetEntryCount(), 2) << "removing a number no entry has changes nothing";

    note.ClearEntries();
    EXPECT_EQ(note.GetEntryCount(), 0);
    EXPECT_EQ(note.AddEntry()->miUniqueID, 4) << "numbers are never handed out twice";
}

TEST_F(NoteFile, ACopyIsDeepAndKeepsItsOwnWorkingTextAndNumbering)
{
    Note source;
    FillThreeEntries(source);
    source.mWorkingText = String("half a thought");

    // Copy construction takes over the numbering along with the entries, hence 4 next, but leaves
    // the working text behind.
    Note copy(source);
    EXPECT_STREQ(copy.mName.c_str(), "intro");
    ExpectSameEntries(copy, source);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(copy.GetEntry(i), source.GetEntry(i)) << "entries are copied, not shared";
    EXPECT_TRUE(copy.mWorkingText.Empty());
    EXPECT_EQ(copy.AddEntry()->miUniqueID, 4) << "a new entry never takes a copied entry's number";

    Note target;
    target.mWorkingText = String("kept");
    // Five entries move the target's generator to 6. Assignment replaces the entries with the
    // source's 1, 2 and 3 but leaves the generator alone, so the next number is 6 and not 4.
    for (int i = 0; i < 5; ++i)
        target.AddEntry();
    target = source;
    ExpectSameEntries(target, source);
    EXPECT_STREQ(target.mWorkingText.c_str(), "kept");
    EXPECT_EQ(target.AddEntry()->miUniqueID, 6) << "the target's own numbering goes on";
    // Four entries are the three assigned ones and number 6. An assignment that emptied its own
    // list before copying would leave none.
    target = target;
    EXPECT_EQ(target.GetEntryCount(), 4);
}

} // namespace
