/*
 * Sets up the meta types, an object cache and an empty category list around each test, and takes
 * them down again afterwards. Test notes come by two routes that start from the same three
 * entries: one saves a filled Note through the engine's serializer, the other spells out the
 * stream byte by byte. A test can therefore compare the two, or feed hand-built bytes to the
 * reader. Both routes look up type descriptions, so they need SetUp to have run.
 */
#pragma once
// A game folder with a file system, a script state and an object cache, for tests of notes and
// their categories. Fixtures are written by the engine's own note writer.

#include "app/notes/Note.h"
#include "app/notes/NoteCategory.h"
#include "app/notes/NoteMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "os/Clock.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptThreadEnv.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

class NoteFixture : public scripttest::ScriptThreadEnv {
protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override
    {
        ScriptThreadEnv::SetUp();
        Meta::InitializeIntrinsicTypes();
        NoteMeta::RegisterTypes();
        GetMetaClassDescription<PropertySet>();
        mCache = std::make_unique<ObjCacheMgr>();
        // The list outlives a fixture, so it is cleared here as well as in TearDown, in case a
        // test outside this fixture left categories behind.
        ClearNoteCategories();
    }
    void TearDown() override
    {
        // The cache is emptied and destroyed before unreferenced handle entries are freed, so that
        // entries it kept referenced can go too. The base, set up first, is torn down last.
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
        ClearNoteCategories();
        ScriptThreadEnv::TearDown();
    }

    static DateStamp Stamp(int32_t day, int32_t hour)
    {
        os::LocalTime time;
        time.year = 2010;
        time.month = 3;
        time.day = day;
        time.hour = hour;
        time.minute = 30;
        time.second = 15;
        time.dayOfWeek = 2;
        // January and February 2010 have 59 days, so 1 March is day 59 counted from zero: 58 + 1.
        // The sum fits only March of a non-leap year, so change it along with the month or year
        // above.
        time.dayOfYear = 58 + day;
        return DateStamp(time);
    }

    // "intro" with three entries numbered 1 to 3.
    static void FillThreeEntries(Note& note)
    {
        note.mName = String("intro");
        const char* const texts[] = {"Door opens too early", "Missing line", "Check the lamp"};
        const char* const categories[] = {"Bugs", "Script", "Bugs"};
        for (int i = 0; i < 3; ++i) {
            Note::Entry* entry = note.AddEntry();
            // Replaces the signature AddEntry takes from the preferences, so the content does not
            // vary with them.
            entry->mAuthor = String(i == 1 ? "Mo" : "Ann");
            entry->mStamp = Stamp(i + 1, 9 + i);
            entry->mCategory = String(categories[i]);
            entry->mText = String(texts[i]);
        }
    }

    // The assertions return from this helper only; after a failure the calling test goes on unless
    // it checks for fatal failures itself.
    void WriteNote(const char* fileName, Note& note)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + fileName, MetaStream::eMode_Write));
        ASSERT_EQ(Note::MetaOperation_Serialize(&note, GetMetaClassDescription<Note>(), nullptr, &out), eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    void WriteThreeEntries(const char* fileName)
    {
        Note note;
        FillThreeEntries(note);
        WriteNote(fileName, note);
    }
    // Reads a note from the file with the note's own serializer, as the cache would.
    bool ReadNote(const char* fileName, Note& note)
    {
        // The name is opened as given, without the folder that WriteNote puts in front.
        MetaStream in;
        if (!in.Open(String(fileName), MetaStream::eMode_Read))
            return false;
        const bool read = Note::MetaOperation_Serialize(&note, GetMetaClassDescription<Note>(), nullptr, &in) != 0;
        // Close comes first in the condition so that it runs even when reading failed.
        return in.Close() && read;
    }

    // A note file built byte by byte: the plain stream form, whose version table names the
    // current layouts of the described types, then the body.
    struct NoteBytes {
        Bytes body;
        void U32(uint32_t v)
        {
            // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
            for (int k = 0; k < 4; ++k)
                body.push_back(uint8_t(v >> (8 * k)));
        }
        void BlockInt(int32_t v)
        {
            // The size word counts itself: 4 bytes for it and 4 for the value.
            U32(8);
            U32(uint32_t(v));
        }
        void BlockString(const std::string& s)
        {
            // Size word, length word, then the characters with no terminator: "intro" gives 13, 5
            // and five letters.
            U32(uint32_t(8 + s.size()));
            U32(uint32_t(s.size()));
            body.insert(body.end(), s.begin(), s.end());
        }
        void Stamp(const DateStamp& d)
        {
            // The size word plus ten bytes: seven single-byte fields, the day of the year in two
            // bytes, low one first, and the daylight saving flag.
            U32(4 + 10);
            body.insert(body.end(), {d.mSec, d.mMin, d.mHour, d.mMday, d.mMon, d.mYear, d.mWday});
            body.insert(body.end(), {uint8_t(d.mYday), uint8_t(d.mYday >> 8), d.mIsdst});
        }
        void Header(int32_t nextId, int32_t ownId, const std::string& name, uint32_t count)
        {
            BlockInt(nextId);
            BlockInt(ownId);
            BlockString(name);
            // The count is a bare word with no size in front, unlike the fields before it.
            U32(count);
        }
        void Entry(const Note::Entry& e)
        {
            BlockInt(e.miUniqueID);
            BlockString(e.mAuthor.c_str());
            Stamp(e.mStamp);
            BlockString(e.mCategory.c_str());
            BlockString(e.mText.c_str());
        }
        Bytes File() const
        {
            // Assembles into a separate object, so body keeps only the note itself and File can be
            // called again after more is appended.
            NoteBytes file;
            file.body = {'E', 'R', 'T', 'M'};
            MetaClassDescription* const types[] = {
                GetMetaClassDescription<Note>(),        GetMetaClassDescription<UID::Generator>(),
                GetMetaClassDescription<UID::Owner>(),  GetMetaClassDescription<Note::Entry>(),
                GetMetaClassDescription<DateStamp>(),
            };
            file.U32(uint32_t(std::size(types)));
            // Each type takes 12 bytes, its 64-bit hash with the low half first and then its
            // version. With the tag and the count, five types put 4 + 4 + 60 = 68 bytes before the
            // body.
            for (MetaClassDescription* type : types) {
                file.U32(uint32_t(type->mHash.mCrc64));
                file.U32(uint32_t(type->mHash.mCrc64 >> 32));
                file.U32(SerializedVersionInfo::GetCompiled(type)->mVersionCrc);
            }
            file.body.insert(file.body.end(), body.begin(), body.end());
            return file.body;
        }
    };
    // The three-entry note built by hand, with the count it claims.
    static NoteBytes ThreeEntriesByHand(uint32_t count)
    {
        Note note;
        FillThreeEntries(note);
        NoteBytes bytes;
        // The next id is 4 because the entries use 1 to 3. Only the header takes the caller's
        // count; three entries follow regardless, so passing 5 makes a file that claims more than
        // it holds.
        bytes.Header(4, -1, "intro", count);
        for (int i = 0; i < note.GetEntryCount(); ++i)
            bytes.Entry(*note.GetEntry(i));
        return bytes;
    }

    Bytes ReadHost(const char* name) const
    {
        // Binary mode keeps the bytes unchanged by newline translation. A file that cannot be
        // opened yields an empty vector, so callers should check the size or content.
        std::ifstream in(mHost + "/" + name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteHost(const std::string& name, const Bytes& bytes) { WriteFile(name, std::string(bytes.begin(), bytes.end())); }

    std::unique_ptr<ObjCacheMgr> mCache;
};
