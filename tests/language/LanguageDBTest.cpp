// The dialog graphs' language databases: record ids, the database list and its search, record
// creation, copying and importing, the project update, the "landb" file and its damage, and the
// dump and export texts.
#include "DialogLanguageEnv.h"

#include <cstdio>

namespace {

using languagetest::DialogLanguageEnv;
using languagetest::Language;

// Checks the dialog graphs' language databases, from id arithmetic up to files on disk, by
// comparing returned pointers, ids, bytes and printed lines. Databases join one shared list when
// constructed and leave it when destroyed, so scopes matter here: TearDown expects the count that
// SetUp saw. SetUp makes 1 the current project; a test that needs another sets it before
// constructing the databases that should take it. Where printed lines are compared as a whole,
// mCapture is cleared just before the call.
class LanguageDBTest : public DialogLanguageEnv {};

// An id is project * 2^21 + database * 2^12 + record, which gives the fields 11, 9 and 12 bits.
// Project 1, database 3, record 5 makes 2097152 + 12288 + 5 = 2109445, and the three largest
// values together fill all 32 bits. Zero fields are packed like others, since the range checks are
// separate functions.
TEST(LanguageResID, PacksAndSplitsTheThreeFields)
{
    struct Case {
        uint32_t project, database, record, id;
    };
    const Case cases[] = {
        {1, 3, 5, 2109445u},
        {2047, 511, 4095, 0xFFFFFFFFu},
        {1, 0, 1, 2097153u},
        {0, 1, 0, 4096u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeLanguageResID(c.project, c.database, c.record), c.id);
        // None of the cases has a 9 in a field, so an output that the split left unwritten would
        // show.
        uint32_t project = 9, database = 9, record = 9;
        SplitLanguageResID(c.id, project, database, record);
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(database, c.database);
        EXPECT_EQ(record, c.record);
    }
    // Nothing is masked: a record number past its field spills into the database field.
    EXPECT_EQ(MakeLanguageResID(0, 0, 4096), MakeLanguageResID(0, 1, 0));
}

// The limits follow from the field widths: 2047, 511 and 4095. Zero is refused for all three,
// although MakeLanguageResID packs it without complaint.
TEST(LanguageResID, RangesEndAtTheLargestValueOfTheirField)
{
    struct Case {
        int64_t value;
        bool project, database, record;
    };
    const Case cases[] = {
        {-1, false, false, false}, {0, false, false, false},   {1, true, true, true},     {511, true, true, true},
        {512, true, false, true},  {2047, true, false, true}, {2048, false, false, true}, {4095, false, false, true},
        {4096, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidLanguageProjectID(c.value), c.project) << c.value;
        EXPECT_EQ(IsValidLanguageDatabaseID(c.value), c.database) << c.value;
        EXPECT_EQ(IsValidLanguageRecordNumber(c.value), c.record) << c.value;
    }
}

// The constructor takes the current project and the id -1, which HasValidID refuses until a real
// one is set. FillStandard then gives id 3, project 1 and next number 4, one past its highest
// record.
TEST_F(LanguageDBTest, NewAndCopiedDatabasesJoinTheListTail)
{
    SetCurrentLanguageProjectID(7);
    LanguageDB first;
    EXPECT_EQ(first.miUniqueID, -1);
    EXPECT_EQ(first.miNextUniqueID, 1);
    EXPECT_EQ(first.mProjectID, 7u);
    EXPECT_FALSE(first.HasValidID());
    EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount + 1);
    EXPECT_EQ(LanguageDB::GetList().GetTail(), &first);

    FillStandard(first);
    first.mFlags = Flags(1);
    EXPECT_TRUE(first.HasValidID());
    {
        // The copy constructor takes the id, project, next number and flags along with the
        // records, yet the copy is a list entry of its own. Two databases with id 3 are listed
        // until the block ends and the copy's destructor takes it out.
        LanguageDB copy(first);
        EXPECT_EQ(LanguageDB::GetList().GetTail(), &copy);
        EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount + 2);
        EXPECT_EQ(copy.miUniqueID, 3);
        EXPECT_EQ(copy.miNextUniqueID, 4);
        EXPECT_EQ(copy.mProjectID, 1u);
        EXPECT_EQ(copy.mFlags.Get(), 1u);
        ASSERT_EQ(copy.mLanguageResources.size(), 3u);
        EXPECT_EQ(copy.GetRecord(MakeLanguageResID(1, 3, 2))->GetText(Language("french"), true), String("Au revoir."));
    }
    EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount + 1);

    // Clear drops the records and starts the numbering again at 1, but the database keeps its id
    // and flags. Numbers handed out before can therefore come round again.
    first.Clear();
    EXPECT_TRUE(first.mLanguageResources.empty());
    EXPECT_EQ(first.miNextUniqueID, 1);
    EXPECT_EQ(first.miUniqueID, 3);
    EXPECT_EQ(first.mFlags.Get(), 1u);
}

// The order of the cases matters: each hit moves its holder to the head of the list, and the
// FindDatabase checks at the end rely on the order that results. Databases and graphs marked
// kExcluded must not answer, wherever the record is.
TEST_F(LanguageDBTest, FindRecordSearchesOwnerThenOthersThenGraphs)
{
    // Head to tail: owner (id 3), other (id 5), twin (id 3 again), excluded (id 9).
    LanguageDB owner, other, twin, excluded;
    Fill(owner, 1, 3, {{1, "owner 1", ""}});
    Fill(other, 1, 5, {{1, "other 1", ""}});
    // These two ids name databases 3 and 7 but are held by database 5. The database field of an id
    // says where to look first, and the search must still try the others after a miss.
    other.mLanguageResources[ULong32(MakeLanguageResID(1, 3, 2))].SetID(MakeLanguageResID(1, 3, 2));
    other.mLanguageResources[ULong32(MakeLanguageResID(1, 7, 1))].SetID(MakeLanguageResID(1, 7, 1));
    Fill(twin, 1, 3, {{4, "twin 4", ""}});
    Fill(excluded, 1, 9, {{1, "excluded 1", ""}});
    excluded.mFlags = Flags(int32_t(LanguageDB::kExcluded));
    // The contents do not matter. The files supply the graph names, and the GetGraphLanguageDB
    // joint serves the databases from the maps below.
    WriteFile("b_scene.dlog", "x");
    WriteFile("a_intro.dlog", "x");
    WriteFile("c_other.dlog", "x");
    mDirectory->ScanSubFolders();
    // The twin's graph is loaded already; the other two load when asked for.
    mGraphs["b_scene.dlog"] = &twin;
    // First in name order and excluded, so reaching c_other.dlog proves that the search goes on
    // past it. Its record 1 of database 12 is also looked up by itself below and must stay
    // unfound.
    mGraphMakers["a_intro.dlog"] = [](LanguageDB& db) {
        Fill(db, 1, 12, {{1, "excluded graph 1", ""}});
        db.mFlags = Flags(int32_t(LanguageDB::kExcluded));
    };
    mGraphMakers["c_other.dlog"] = [](LanguageDB& db) { Fill(db, 1, 11, {{1, "graph 1", ""}}); };
    LanguageDB* graph = nullptr;

    struct Case {
        uint32_t id;
        LanguageDB* holder;
    };
    const Case cases[] = {
        {MakeLanguageResID(1, 3, 1), &owner},       // owner pass
        {MakeLanguageResID(1, 3, 2), &other},       // second pass, after a miss in the owner
        {MakeLanguageResID(1, 7, 1), &other},       // no database 7 in memory
        {MakeLanguageResID(1, 3, 4), &twin},        // the owner's twin, in the second pass
        {MakeLanguageResID(1, 11, 1), nullptr},     // graphs in name order, the excluded one skipped
        {MakeLanguageResID(1, 9, 1), nullptr},      // excluded in memory
        {MakeLanguageResID(1, 12, 1), nullptr},     // excluded on disk
        {MakeLanguageResID(1, 5, 99), nullptr},
    };
    // Taken by value because the holder of the graph's record does not exist until the search
    // loads it, and is filled in here afterwards.
    for (Case c : cases) {
        // The pointer is both hint and result: it goes in as the owner and comes back as the
        // holder, or as null after a miss. For record 4 of database 3 it goes in as the owner and
        // comes back as the twin.
        Ptr<LanguageDB> database = &owner;
        LanguageRes* record = LanguageDB::FindRecord(c.id, database);
        if (c.id == MakeLanguageResID(1, 11, 1)) {
            // Loaded by the search: it joined the list, then moved to its head.
            graph = mLoadedGraphs["c_other.dlog"].get();
            c.holder = graph;
            EXPECT_EQ(database.Get(), c.holder);
            EXPECT_EQ(record, graph != nullptr ? graph->GetRecord(c.id) : nullptr);
            continue;
        }
        EXPECT_EQ(database.Get(), c.holder) << c.id;
        if (c.holder == nullptr) {
            EXPECT_EQ(record, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(record, nullptr) << c.id;
        EXPECT_EQ(record, c.holder->GetRecord(c.id));
        EXPECT_EQ(LanguageDB::GetList().GetHead(), c.holder) << c.id;
    }
    // Moving a database to the head keeps the count: the four in memory and the two graphs loaded.
    EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount + 6);
    // The names were gathered once, whatever came later.
    WriteFile("d_late.dlog", "x");
    mDirectory->ScanSubFolders();
    // Emptied so that the next search alone fills it. That search misses, so it has to ask for
    // each gathered graph, and the missing d_late.dlog shows that the names were not gathered
    // again.
    mGraphsAsked.clear();
    Ptr<LanguageDB> database;
    EXPECT_EQ(LanguageDB::FindRecord(MakeLanguageResID(1, 5, 77), database), nullptr);
    EXPECT_EQ(mGraphsAsked, (std::vector<std::string>{"a_intro.dlog", "b_scene.dlog", "c_other.dlog"}));

    EXPECT_EQ(LanguageDB::FindDatabase(3, true), &twin);  // moved ahead of the owner by its hit
    // With true as second argument an excluded database is passed over; with false it is found by
    // its id like any other.
    EXPECT_EQ(LanguageDB::FindDatabase(9, true), nullptr);
    EXPECT_EQ(LanguageDB::FindDatabase(9, false), &excluded);
    EXPECT_EQ(LanguageDB::FindDatabase(11, true), graph);
}

// A copy shares its source's id, so the id of a record made in the copy cannot tell the two apart.
// A search that stopped at the first database with the right id would miss the record whenever the
// source stood first.
TEST_F(LanguageDBTest, ARecordMadeInACopyIsFoundWhileItsSourceLives)
{
    LanguageDB source;
    Fill(source, 1, 3, {{1, "source 1", ""}});
    LanguageDB copy(source);
    ASSERT_EQ(copy.miUniqueID, source.miUniqueID);
    // The copy took over next number 2 from its source, so the new id is 2109442: project 1,
    // database 3, record 2. The source holds only record 1.
    LanguageRes* made = copy.CreateRecord(0);
    ASSERT_NE(made, nullptr);
    const uint32_t id = made->GetID();
    // The database is unlinked before it is pushed to the front, since it is already in the list.
    // The order is set anew in each round because a hit moves the copy to the head.
    for (LanguageDB* head : {&source, &copy}) {
        // Either of the two may stand first in the list.
        LanguageDB::GetList().Remove(head);
        LanguageDB::GetList().PushFront(head);
        Ptr<LanguageDB> database;
        EXPECT_EQ(LanguageDB::FindRecord(id, database), made);
        EXPECT_EQ(database.Get(), &copy);
    }
}

// A wanted id of 0 asks for a generated one, built from the database id and the next free number.
// Any other value is taken as it stands if the database does not hold it yet.
TEST_F(LanguageDBTest, CreateRecordTakesWantedOrFreshIDs)
{
    SetCurrentLanguageProjectID(2);
    LanguageDB database;
    database.miUniqueID = 3;
    // A held number is skipped and the generator moves past it.
    database.mLanguageResources[ULong32(MakeLanguageResID(2, 3, 1))].SetID(MakeLanguageResID(2, 3, 1));

    // The generator starts at 1, finds that number held, uses 2 and stops at 3.
    LanguageRes* fresh = database.CreateRecord(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetID(), MakeLanguageResID(2, 3, 2));
    EXPECT_EQ(database.miNextUniqueID, 3);
    // 12345 splits into project 0, database 3, record 57, so a wanted id is not checked against
    // the current project. It leaves the generator at 3.
    LanguageRes* wanted = database.CreateRecord(12345);
    ASSERT_NE(wanted, nullptr);
    EXPECT_EQ(wanted->GetID(), 12345u);
    EXPECT_EQ(database.miNextUniqueID, 3);

    struct Case {
        int32_t databaseID;
        int32_t next;
        uint32_t wanted;
        const char* line;
    };
    // The first case depends on the record 12345 made above. The others ask for a generated id and
    // fail before one is built: the database id must lie in 1 to 511, and a next number of 4096 is
    // past the last record number.
    const Case refused[] = {
        {3, 3, 12345, "Unable to create language record 12345: the database holds it already."},
        {-1, 1, 0, "Unable to create a language record: database id -1 is outside 1 to 511."},
        {512, 1, 0, "Unable to create a language record: database id 512 is outside 1 to 511."},
        {3, 4096, 0, "Unable to create a language record: database 3 has used all 4095 record numbers."},
    };
    for (const Case& c : refused) {
        database.miUniqueID = c.databaseID;
        database.miNextUniqueID = c.next;
        mCapture.Clear();
        EXPECT_EQ(database.CreateRecord(c.wanted), nullptr);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
    // The held record, the fresh one and the wanted one: no refusal left a record behind.
    EXPECT_EQ(database.mLanguageResources.size(), 3u);
}

// The target has id 8 in project 4, so renumbered imports become 4/8/1, 4/8/2 and so on, while the
// source's ids are 1/3/1 to 1/3/3. The four imports share one generator, so each block depends on
// the numbers used before it.
TEST_F(LanguageDBTest, ImportAndCopyRenumberThroughTheMap)
{
    SetCurrentLanguageProjectID(4);
    LanguageDB source;
    FillStandard(source);
    source.mRegistry.AddFlag(String("director"));
    const uint32_t id1 = MakeLanguageResID(1, 3, 1), id2 = MakeLanguageResID(1, 3, 2), id3 = MakeLanguageResID(1, 3, 3);

    LanguageDB target;
    target.miUniqueID = 8;
    LanguageRes* kept = target.ImportRecord(id2, true, &source);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetID(), MakeLanguageResID(4, 8, 1));
    EXPECT_EQ(kept->GetText(Language("english"), true), String("Goodbye."));
    // Without renumbering the record keeps its old id inside, but the map still files it under a
    // fresh key, 4/8/2. Key and record id differ from here on, so look it up by the key.
    LanguageRes* carried = target.ImportRecord(id2, false, &source);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->GetID(), id2);
    EXPECT_EQ(target.GetRecord(MakeLanguageResID(4, 8, 2)), carried);
    EXPECT_EQ(target.ImportRecord(12345, true, &source), nullptr);

    // The filter lets records 1 and 3 through. They take numbers 3 and 4, the next after the two
    // single imports, and the id map records old to new for just these two.
    Set<ULong32> filter;
    filter.insert(ULong32(id1));
    filter.insert(ULong32(id3));
    LanguageDB::IDMap map;
    target.ImportRecords(source, &filter, true, &map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(uint32_t(map[ULong32(id1)]), MakeLanguageResID(4, 8, 3));
    EXPECT_EQ(uint32_t(map[ULong32(id3)]), MakeLanguageResID(4, 8, 4));
    EXPECT_EQ(target.GetRecord(MakeLanguageResID(4, 8, 4))->GetFlags(), 0x10u);

    // CopyFrom takes over the id, next number and registry but not the project, unlike the copy
    // constructor: 99 stays. As no id changes, the map stays empty.
    LanguageDB copy;
    copy.mProjectID = 99;
    LanguageDB::IDMap none;
    copy.CopyFrom(source, false, &none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(copy.miUniqueID, 3);
    EXPECT_EQ(copy.miNextUniqueID, 4);
    EXPECT_EQ(copy.mProjectID, 99u);
    EXPECT_EQ(copy.mRegistry.GetFlagIndex(String("director")), 0);
    ASSERT_EQ(copy.mLanguageResources.size(), 3u);
    EXPECT_EQ(copy.GetRecord(id3)->GetID(), id3);

    // Renumbering uses the source's database id 3 with the current project 4 and begins at 1, so
    // three records leave the next number at 4.
    LanguageDB renumbered;
    LanguageDB::IDMap ids;
    renumbered.CopyFrom(source, true, &ids);
    EXPECT_EQ(renumbered.miNextUniqueID, 4);
    EXPECT_EQ(uint32_t(ids[ULong32(id1)]), MakeLanguageResID(4, 3, 1));
    EXPECT_EQ(renumbered.GetRecord(MakeLanguageResID(4, 3, 3))->GetText(Language("french"), true), String("..."));

    // Importing a database into itself copies each record once.
    source.ImportRecords(source, nullptr, true, nullptr);
    // The copies go into the map that is being read, so a walk that met its own additions would go
    // past six.
    EXPECT_EQ(source.mLanguageResources.size(), 6u);

    // The map still holds the entries from the renumbering above, so its being empty afterwards
    // shows that the call clears it.
    EXPECT_FALSE(source.RegenerateIDs(ids));
    EXPECT_TRUE(ids.empty());
}

// Three things must hold before an id is renewed: the record carries kForeignMark, the database
// holds it, and its id names a project other than the current one. The calls that return false
// each lack one of them.
TEST_F(LanguageDBTest, ForeignMarkedRecordsAreRenewed)
{
    SetCurrentLanguageProjectID(2);
    LanguageDB database;
    FillStandard(database);  // project 1
    const uint32_t oldID = MakeLanguageResID(1, 3, 2);
    LanguageRes* record = database.GetRecord(oldID);
    EXPECT_FALSE(database.RenewForeignRecord(record));  // not marked
    record->mRuntimeState |= LanguageRes::kForeignMark;
    // A marked copy with an id the database does not have, so that being held is the one condition
    // that fails.
    LanguageRes copy = *record;
    LanguageRes* notHeld = &copy;
    copy.mRuntimeState |= LanguageRes::kForeignMark;
    copy.SetID(12345);
    EXPECT_FALSE(database.RenewForeignRecord(notHeld));

    // The new id joins the current project 2, the database id 3 and the next free number 4. The
    // record moves to a new key, so the caller's pointer has to lead to the entry under that key
    // afterwards, and the old key must be gone.
    ASSERT_TRUE(database.RenewForeignRecord(record));
    const uint32_t newID = MakeLanguageResID(2, 3, 4);
    EXPECT_EQ(record, database.GetRecord(newID));
    EXPECT_EQ(record->GetID(), newID);
    EXPECT_EQ(database.GetRecord(oldID), nullptr);
    EXPECT_EQ(record->GetText(Language("english"), true), String("Goodbye."));
    EXPECT_TRUE(Said("Modified a language record imported from another project.  Generated new id \"" +
                     std::to_string(newID) + "\" and discarded old id \"" + std::to_string(oldID) + "\""));
    // Now of this project: nothing more to renew.
    record->mRuntimeState |= LanguageRes::kForeignMark;
    EXPECT_FALSE(database.RenewForeignRecord(record));
}

// The files are of project 1, the current one, so loading has nothing to update and must not mark
// the database as modified. Writing the loaded database again then has to give the same bytes,
// with or without a registry or records.
TEST_F(LanguageDBTest, LandbFilesRoundTripByteForByte)
{
    WriteStandard("standard.landb");
    {
        LanguageDB foreign;
        Fill(foreign, 1, 4, {{1, "Elsewhere.", "Ailleurs."}});
        foreign.mRegistry.AddFlag(String("director"));
        WriteResource("foreign.landb", foreign);
        LanguageDB empty;
        WritePlain("empty.landb", empty);
    }
    for (const char* name : {"standard.landb", "foreign.landb", "empty.landb"}) {
        mCapture.Clear();
        Handle<LanguageDB> handle{String(name)};
        LanguageDB* loaded = handle.GetObject();
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_FALSE(loaded->IsModified()) << name;
        for (const std::string& line : Lines())
            EXPECT_EQ(line.find("Updating"), std::string::npos) << name;
        // The second file must be written in the same way as the first, or the bytes would differ
        // for that reason alone.
        if (std::string(name) == "empty.landb")
            WritePlain("again.landb", *loaded);
        else
            WriteResource("again.landb", *loaded);
        EXPECT_EQ(ReadBytes("again.landb"), ReadBytes(name)) << name;
    }
    // An empty database stores its records as the count 0 alone, followed by the empty registry.
    const std::vector<char> empty = ReadBytes("empty.landb");
    EXPECT_NE(Find(empty, U32(8) + U32(1) + U32(8) + U32(0)), std::string::npos);

    Handle<LanguageDB> standard{String("standard.landb")};
    LanguageRes* record = standard->GetRecord(MakeLanguageResID(1, 3, 1));
    ASSERT_NE(record, nullptr);
    // Fill set this prefix as "guide"; reading gives it in capitals.
    EXPECT_EQ(record->GetPrefix(Language("french"), true), String("GUIDE"));
    EXPECT_EQ(record->GetText(Language("french"), true), String("Bonjour."));
    // A change to a record counts as a change to its database, until MarkClean.
    record->SetText(String("Hi."), Language("english"));
    EXPECT_TRUE(standard->IsModified());
    standard->MarkClean();
    EXPECT_FALSE(standard->IsModified());
}

// The update on load prints a line but does not count as a modification, and asking again returns
// false because the project already matches.
TEST_F(LanguageDBTest, ProjectUpdatesOnLoadAndBeforeWriting)
{
    WriteStandard("standard.landb");  // project 1
    SetCurrentLanguageProjectID(6);
    Handle<LanguageDB> handle{String("standard.landb")};
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_TRUE(Said("Updating language database to current project."));
    EXPECT_EQ(handle->mProjectID, 6u);
    EXPECT_TRUE(handle->IsCurrentProject());
    EXPECT_FALSE(handle->IsModified());
    EXPECT_FALSE(handle->UpdateToCurrentProject());

    // The file takes the project the database has after writing.
    LanguageDB stale;
    // FillStandard puts project 1 back after the constructor took 6, so the database is out of
    // date when it is written.
    FillStandard(stale);
    WritePlain("stale.landb", stale);
    EXPECT_EQ(stale.mProjectID, 6u);
    const std::vector<char> bytes = ReadBytes("stale.landb");
    ASSERT_GE(bytes.size(), 4u);
    // The project is the last field of the file, four bytes with the lowest first. The body was
    // written plain, so they can be compared directly.
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), U32(6));
}

TEST_F(LanguageDBTest, DamagedLandbFilesFailWithALineAndLeaveNoDatabase)
{
    {
        // The block ends the database before the loads below, which expect the list count that
        // SetUp saw.
        LanguageDB standard;
        FillStandard(standard);
        WritePlain("standard.landb", standard);
    }
    const std::vector<char> good = ReadBytes("standard.landb");
    const uint32_t id1 = MakeLanguageResID(1, 3, 1);
    // The record count 3, the first key and that record's own id stand next to each other, and the
    // three together mark the place of the count.
    const size_t count = Find(good, U32(3) + U32(id1) + U32(id1));
    ASSERT_NE(count, std::string::npos);

    std::vector<std::pair<std::string, std::vector<char>>> cases;
    std::vector<char> past = good;
    std::copy_n(U32(100000).data(), 4, past.begin() + std::ptrdiff_t(count));
    cases.emplace_back("count-past-end.landb", past);
    // Keeps the count, the first key and two of the four bytes of the record's id, so reading ends
    // in the middle of a number.
    cases.emplace_back("cut.landb", std::vector<char>(good.begin(), good.begin() + std::ptrdiff_t(count + 10)));
    {
        LanguageDB disagreeing;
        FillStandard(disagreeing);
        // The two maps disagree: "director" has index 0, but index 0 leads back to "commentary".
        disagreeing.mRegistry.mFlagIndexMap[String("director")] = 0;
        disagreeing.mRegistry.mFlagIndexMapReverse[0] = String("commentary");
        WritePlain("registry.landb", disagreeing);
        disagreeing.mRegistry.Clear();
        // Here the two maps agree, so it is the index 30 itself that loading must refuse.
        disagreeing.mRegistry.mFlagIndexMap[String("director")] = 30;
        disagreeing.mRegistry.mFlagIndexMapReverse[30] = String("director");
        WritePlain("index.landb", disagreeing);
    }
    cases.emplace_back("registry.landb", ReadBytes("registry.landb"));
    cases.emplace_back("index.landb", ReadBytes("index.landb"));
    for (const auto& [name, bytes] : cases) {
        WriteBytes(name, bytes);
        mCapture.Clear();
        Handle<LanguageDB> handle{String(name.c_str())};
        EXPECT_EQ(handle.GetObject(), nullptr) << name;
        EXPECT_EQ(LanguageDB::GetList().GetCount(), mListCount) << name;
        bool said = false;
        // rfind from position 0 tests for a prefix, which leaves the reason at the end of the line
        // open.
        for (const std::string& line : Lines())
            said |= line.rfind("Unable to read the language database \"" + name + "\"", 0) == 0;
        EXPECT_TRUE(said) << name;
    }
}

// Dump picks the language from the open localizations, french here, and leaves it in mActiveInfo.
// Record 2 is filled first, yet the lines follow the ids: 2109441 before 2109442.
TEST_F(LanguageDBTest, DumpPrintsTheActiveTexts)
{
    LanguageDB database;
    Fill(database, 1, 3, {{2, "Two.", "Deux."}, {1, "One.", "Un."}});
    SetOpenLocalizations({"french"});
    mCapture.Clear();
    database.Dump();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Language Database dump", "----------------------", "Num Records: 2", "",
                                                 "2109441\tGUIDE: Un.", "2109442\tGUIDE: Deux."}));
    EXPECT_EQ(database.mActiveInfo.GetLanguage(), LanguageIndexFromName(String("french")));

    Set<LocalizeInfo> infos;
    // Two records with the same two languages give two entries, since the set merges equal ones.
    database.CollectLocalizeInfos(infos);
    EXPECT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos.count(Language("english")), 1u);
}

// The header lists the group's languages in brackets after "prefix" and "text". Without a file the
// result is false.
TEST_F(LanguageDBTest, ExportTextWritesTheHeaderOnly)
{
    LanguageDB::RecordMap records;
    DCArray<DCArray<String>> groups;
    EXPECT_FALSE(LanguageDB::ExportText(records, groups, nullptr));
    DCArray<String> group;
    group.AppendElement(String("english"));
    group.AppendElement(String("french"));
    groups.AppendElement(group);

    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(LanguageDB::ExportText(records, groups, file));
    // With a record present the result turns false, but the header has been written by then, so
    // the file ends up with it twice.
    records[ULong32(1)].SetID(1);
    EXPECT_FALSE(LanguageDB::ExportText(records, groups, file));
    // The stream must be repositioned between writing and reading, and reading has to begin at the
    // first header.
    std::rewind(file);
    char buffer[512] = {};
    const size_t read = std::fread(buffer, 1, sizeof(buffer), file);
    std::fclose(file);
    const std::string header =
        "id\tdlg\tprefix (english, french)\ttext (english, french)\tanimation\tvoice\tflags\te_N_D\r\n\r\n";
    EXPECT_EQ(std::string(buffer, read), header + header);
}

}  // namespace
