// What the engine's start-up gives the scripted dialogs and the dialog preferences, as a game
// meets it: the runtime dialog state is there for scripts before any dialog ran, a dialog item's
// state starts from its kind's defaults, and a dialog preference changed while the game runs
// reaches the dialog system.
#include "SteppedFrames.h"

#include "dialog/DialogResourceFixtures.h"

#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph/DlgPreferences.h"
#include "dialog/scripted/DialogManager.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <string>

namespace {

class DialogStartupWiringTest : public SteppedScriptFixture {
protected:
    void TearDown() override
    {
        DialogManager::Get().ClearAllDialogs();
        DlgPreferences::SetDebuggingMode(false);
        SteppedScriptFixture::TearDown();
    }
    static PropertySet* Cached(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set);
        return set;
    }
};

// A game's first script may look at the dialog state (or watch it) before any dialog ran.
TEST_F(DialogStartupWiringTest, TheRuntimeDialogStateIsThereBeforeAnyDialogRuns)
{
    EXPECT_EQ(Run("return PropertyNumKeys('runtime_dialog_logic.prop')"), "0");
}

// The items offered as choices keep their state in the runtime dialog state; the keys they have
// not written read as the item defaults give them.
TEST_F(DialogStartupWiringTest, AnItemsStateStartsFromTheItemDefaults)
{
    ASSERT_TRUE(dlgresfix::SaveHarbour(GamePath("Harbour.dlg")));

    Run("harbour = DialogRun('Harbour.dlg', 'Harbour')");
    SteppedFrames::Run(20, 100);
    ASSERT_EQ(Run("return DialogGetNumChoices(harbour)"), "2");
    PropertySet* runtime = GetRuntimeDialogLogicProps().GetObject();
    ASSERT_NE(runtime, nullptr);
    Set<Symbol> names;
    runtime->GetKeys(names, false);
    ASSERT_FALSE(names.empty());
    for (const Symbol& name : names) {
        PropertySet::KeyInfo* key = runtime->GetKeyInfo(name, false, false);
        ASSERT_TRUE(key != nullptr && key->GetValueType() == GetMetaClassDescription<PropertySet>());
        auto* state = static_cast<PropertySet*>(key->GetValue());
        bool visited = true;
        EXPECT_TRUE(state->GetKeyValue(Symbol("dlg visited"), visited) && !visited) << "an item's \"dlg visited\"";
    }
}

// "Dialog Debugging Mode" switches the graphs' checks; "Choice Presentation Properties" names
// the set every offered choice's presentation starts from.
TEST_F(DialogStartupWiringTest, ADialogPreferenceChangedWhileTheGameRunsReachesTheDialogs)
{
    Cached(DlgSystemSettings::kChoicePresentationFile);
    Cached("gold_choices.prop")->SetKeyValue(Symbol("Text Color"), String("gold"));
    GameEngine::GetPrefs()->SetValue(DlgPreferences::kDebuggingModeKey, true);
    GameEngine::GetPrefs()->GetPropertySet().SetKeyValue(Symbol(kChoicePresentationPrefKey),
                                                         Handle<PropertySet>(String("gold_choices.prop")));
    SteppedFrames::Run(1, 100);
    EXPECT_TRUE(DlgPreferences::IsDebuggingMode());
    Handle<PropertySet> presentation{String(DlgSystemSettings::kChoicePresentationFile)};
    String colour;
    EXPECT_TRUE(presentation->GetKeyValue(Symbol("Text Color"), colour) && colour == "gold") << colour.c_str();
}

}  // namespace
