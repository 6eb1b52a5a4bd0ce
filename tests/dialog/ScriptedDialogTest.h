#pragma once
// The scripted-dialog suites' fixture: the dialog fixture, the real rules installed for the
// elements, a stand-in acting-command parser, "prefs.prop" in the cache, and a game language
// database built in memory from records the test names.

#include "DialogTest.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogSeams.h"
#include "foundation/Random.h"
#include "language/LanguageDatabase.h"
#include "language/LegacyLanguageMeta.h"

#include <sstream>

namespace dlgtest {

struct RecordText {
    int32_t id;
    const char* prefix;
    const char* text;
};

// The stand-in parser reads words: "ACT"/"STOPACT" (mode 0), "LOOK"/"STOPLOOK" (mode 1), a word
// starting with "STOP" is kind 1, "PAUSE" kind 2 (with "PAUSETIME <seconds>" optional),
// "IMMEDIATELY" a pause of 0, and any command containing "BAD" fails after setting what it read.
inline bool ParseTestCommand(const String& command, const String&, ActingCommandParse& out)
{
    std::istringstream words(command.c_str());
    std::string word;
    bool parsed = true;
    while (words >> word) {
        if (word == "ACT" || word == "STOPACT")
            out.mMode = 0;
        if (word == "LOOK" || word == "STOPLOOK")
            out.mMode = 1;
        if (word.rfind("STOP", 0) == 0)
            out.mKind = 1;
        if (word == "PAUSE")
            out.mKind = 2;
        if (word == "IMMEDIATELY") {
            out.mKind = 2;
            out.mbHasPauseTime = true;
            out.mPauseTime = 0.0f;
        }
        if (word == "PAUSETIME") {
            words >> out.mPauseTime;
            out.mbHasPauseTime = true;
        }
        if (word.find("BAD") != std::string::npos)
            parsed = false;
    }
    return parsed;
}

class ScriptedDialogTest : public DialogTest {
protected:
    ScriptedDialogTest()
    {
        LegacyLanguageMeta::RegisterTypes();
        InstallElementSeams();
        mPrefs = CachedSet("prefs.prop");
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        Random::Seed(7);
        mCapture.Clear();
    }
    ~ScriptedDialogTest() override
    {
        mpResource.reset();
        LanguageDatabase::ReleaseGameLangDB();
        ResetDialogElementSeams();
        Random::SetSource(nullptr);
        mPrefs.Reset();
    }

    // The real rules with a stand-in test of their conditions, and the stand-in parser.
    static void InstallElementSeams()
    {
        ResetDialogElementSeams();
        InstallTestElementRules();
        DialogElementSeams& seams = DialogElementSeams::Get();
        seams.PrepareElementRule = [](::Rule& rule) { rule.mFlags.Set(0x4); };
        // A rule holds while its item count is even.
        seams.TestRuleConditions = [](::Rule& rule) { return RuleItems(rule) % 2 == 0; };
        seams.SetRuleName = [](::Rule& rule, const String& name) { rule.mName = name; };
        seams.ParseActingCommand = &ParseTestCommand;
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
    std::unique_ptr<DialogResource> mpResource = MakeResource();
    DialogResource& mResource = *mpResource;

private:
    static std::unique_ptr<DialogResource> MakeResource()
    {
        auto resource = std::make_unique<DialogResource>();
        resource->mResourceName = "Town.dlg";
        return resource;
    }
};

}  // namespace dlgtest
