// A record of the game's language database lives inside the database: while a line holds the
// record, the database is neither reverted, unloaded nor purged under it, and once nothing holds
// it the database goes and the record is found again in whatever the game reads then.
#include "EngineScriptFixture.h"

#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LanguageResource.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/ObjCacheMgr.h"

namespace {

class LanguageRecordLifetime : public EngineScriptFixture {
protected:
    void WriteDatabase(const char* file, const char* text)
    {
        LanguageDatabase database;
        LanguageResource& line = database.mLanguageResources[40];
        line.SetId(40);
        line.SetText(String(text));
        WriteGameFile(file, database);
    }
};

TEST_F(LanguageRecordLifetime, ADatabaseStaysWhileALineHoldsOneOfItsRecords)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    WriteDatabase("harbour.langdb", "The harbour is closed");
    WriteDatabase("harbour_b.langdb", "The harbour is open");
    Run("LanguageSetDatabase('harbour.langdb')");
    const Handle<LanguageDatabase> database(String("harbour.langdb"));
    const void* loaded = database.GetObject();
    ASSERT_NE(loaded, nullptr);

    {
        const HandleLock<LanguageResource> line(String("40.langres"));
        ASSERT_NE(line.GetObject(), nullptr);
        console.Clear();
        Run("Revert('harbour.langdb')");
        Run("Revert('harbour.langdb', 'harbour_b.langdb')");
        EXPECT_EQ(console.Count("Cannot reload \"harbour.langdb\" while it is in use"), 2u);
        Run("Unload('harbour.langdb') EngineFlushCache()");
        ObjCacheMgr::Get()->PurgeAll();
        EXPECT_EQ(database.GetHandleObjectInfo()->GetObject(), loaded);
        ASSERT_NE(line.GetObject(), nullptr);
        EXPECT_EQ(std::string(line.GetObject()->GetText().CStr()), "The harbour is closed");

        // The game's language changes under the line: it reads the record of the new database,
        // and the old one is free to go.
        Run("LanguageSetDatabase('harbour_b.langdb')");
        ASSERT_NE(line.GetObject(), nullptr);
        EXPECT_EQ(std::string(line.GetObject()->GetText().CStr()), "The harbour is open");
        EXPECT_EQ(database.GetHandleObjectInfo()->GetLockCount(), 0);
    }
    // Nothing holds a record: the database reloads.
    Run("LanguageSetDatabase('harbour.langdb')");
    console.Clear();
    Run("Revert('harbour.langdb', 'harbour_b.langdb')");
    EXPECT_FALSE(console.Contains("while it is in use"));
    const HandleLock<LanguageResource> line(String("40.langres"));
    ASSERT_NE(line.GetObject(), nullptr);
    EXPECT_EQ(std::string(line.GetObject()->GetText().CStr()), "The harbour is open");
}

}  // namespace
