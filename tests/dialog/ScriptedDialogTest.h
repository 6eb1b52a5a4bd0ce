/*
 * Sets up and tears down the shared state that scripted-dialog tests lean on. The constructor
 * registers the language types, loads and pins the preferences, seeds the random source and
 * empties the log capture. The destructor lets go of the dialog resource first, then the game
 * database, the random source and the preferences. A test that needs text calls UseRecords before
 * AddLine, because AddLine initializes a line's language proxy only when a usable game database is
 * already set.
 */
#pragma once
// The scripted-dialog suites' fixture: the dialog fixture, "prefs.prop" in the cache, and a game
// language database built in memory from records the test names.

#include "joints/ScriptJointsAlone.h"
#include "DialogTest.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/Random.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LegacyLanguageMeta.h"

namespace dlgtest {

struct RecordText {
    int32_t id;
    const char* prefix;
    const char* text;
};

class ScriptedDialogTest : public DialogTest {
protected:
    ScriptedDialogTest()
    {
        LegacyLanguageMeta::RegisterTypes();
        mPrefs = CachedSet("prefs.prop");
        // Pinned so the preferences stay loaded while tests work through the plain reference that
        // Prefs() hands out.
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        Random::Seed(7);
        mCapture.Clear();
    }
    ~ScriptedDialogTest() override
    {
        // mResource refers to this object, so it dangles from here on and later teardown must not
        // touch it.
        mpResource.reset();
        LanguageDatabase::ReleaseGameLangDB();
        Random::SetSourceForTest(nullptr);
        mPrefs.Reset();
    }

    // A game language database holding the records.
    void UseRecords(std::initializer_list<RecordText> records)
    {
        auto* database = static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->New());
        for (const RecordText& spec : records) {
            LanguageResource& record = database->mLanguageResources[spec.id];
            record.SetId(spec.id);
            record.SetPrefix(String(spec.prefix));
            record.SetText(String(spec.text));
        }
        // The database has to be cached under this name before SetGameLangDB asks for the same
        // name.
        mCache->AddCachedObject(String("english.langdb"), database);
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
    }

    PropertySet& Prefs() { return *mPrefs.GetObject(); }

    // A line of the exchange naming the record.
    Ptr<DialogLine> AddLine(DialogExchange& exchange, int32_t record)
    {
        Ptr<DialogLine> line;
        exchange.AddNewLine(line);
        line->mLangResProxy.SetLangID(record);
        if (LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB()) != nullptr)
            line->mLangResProxy.Initialize(Handle<LanguageDatabase>());
        return line;
    }

    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : Lines())
            n += line == text ? 1 : 0;
        return n;
    }

    Handle<PropertySet> mPrefs;
    // Must stay declared before mResource, whose initializer dereferences this pointer; members
    // are initialized in declaration order.
    std::unique_ptr<DialogResource> mpResource = MakeResource();
    DialogResource& mResource = *mpResource;

private:
    static std::unique_ptr<DialogResource> MakeResource()
    {
        auto resource = std::make_unique<DialogResource>();
        resource->mResourceName = "Town.dlg";
        return resource;
    }

protected:
    // The scripts run here without the rooms above them.
    ScriptJointsAlone mScriptJoints;
};

}  // namespace dlgtest
