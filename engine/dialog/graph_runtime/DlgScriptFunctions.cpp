// The script functions a game runs a dialog graph with: start a run, ask whether it still runs,
// stop it, read the choices it offers and pick one. A run or choice number that names nothing
// answers -1, "" or false; it is never a script error.
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "foundation/ConsoleLine.h"
#include "resources/HandleObjectInfo.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResProxy.h"
#include "language/LineText.h"
#include "resources/PropertySet.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// The first chain of the default folder (or of the first folder) starts a run by default.
DlgNode* FindDefaultStart(Dlg& dlg)
{
    DlgFolder* folder = dlg.GetDefFolder();
    if (folder == nullptr)
        folder = dlg.GetFolder(0);
    for (int i = 0; folder != nullptr && i < folder->GetNumChildren(); ++i) {
        DlgChild* chain = folder->GetChild(i);
        if (DlgNode* node = chain != nullptr ? dlg.FindNode(chain->mLink.mDlgObjID) : nullptr)
            return node;
    }
    return nullptr;
}

// The run's offers in listing order; the one numbered n (from 1), or null.
Ptr<DlgChoiceInstance> GetChoice(int32_t runID, int number)
{
    DCArray<Ptr<DlgChoiceInstance>> choices;
    DlgNodeInstanceChoices::GetActiveChoices(runID, choices);
    if (number < 1 || number > choices.GetSize())
        return nullptr;
    return choices[number - 1];
}

String GetChoiceText(DlgChoiceInstance& choice)
{
    String text;
    LanguageResProxy display;
    if (choice.mPresentationProps.GetKeyValue(Symbol("Choice Display Text"), display, 1) && display.HasRecord())
        text = display.GetText();
    if (text.Empty())
        text = choice.GetFirstLineText();
    StripTextMarkup(text);
    return text;
}

// A number no 32-bit integer holds (NaN too) reads as the fallback, which names nothing.
int32_t ArgInt(lua_State* L, int index, int32_t fallback)
{
    int32_t value = fallback;
    ScriptToInt(L, index, value);
    return value;
}

// A graph whose texts are all kept for localizations that are not open shows every line and
// choice as "": said at the run's start, with the call that opens theirs.
void ReportClosedTexts(lua_State* L, Dlg& dlg)
{
    Set<LocalizeInfo> kept;
    dlg.mLangDB.CollectLocalizeInfos(kept);
    if (kept.empty())
        return;
    LocalizeInfo open[OpenLanguages::kMax];
    const int openCount = dlg.mLangDB.GetOpenLocalizeInfos(open);
    for (const LocalizeInfo& info : kept) {
        for (int i = 0; i < openCount; ++i) {
            if (info.MatchScore(open[i]) > 0)
                return;
        }
    }
    DCArray<String> names;
    kept.begin()->ToTokens(dlg.mLangDB.mRegistry, names);
    String name;
    for (const String& token : names) {
        if (!token.Empty()) {
            name = token;
            break;
        }
    }
    String text = String(": DlgRun: the lines and choices of ") + dlg.mName + " are kept for the localization \"" +
                  name + "\", which is not open: they read \"\" until LocalizationSetEnabled(\"" + name +
                  "\", true) opens it.";
    ScriptManager::ReportAt(L, text.c_str());
}

bool LoadFailed(const HandleBase& handle)
{
    const HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    return entry != nullptr && entry->HasFlag(HandleObjectInfo::eLoadFailed);
}

// DlgRun(dialog graph [, start node name]) → the id of the new run; -1 with a console line when the
// graph is not found or has no node to start at. A graph whose texts are kept for a localization
// that is not open runs with a line saying so (its lines and choices read "").
int LuaDlgRun(lua_State* L)
{
    const Handle<Dlg> handle = ScriptManager::ToHandle<Dlg>(L, 1);
    const bool named = lua_gettop(L) >= 2 && lua_isstring(L, 2);
    const String startName = named ? ScriptTextArg(L, 2) : String();
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::Get();
    const bool failedBefore = LoadFailed(handle);
    Dlg* dlg = handle.GetObject();
    if (dlg == nullptr || manager == nullptr) {
        // A graph whose file did not open just now was named by the load's own line: one line a
        // mistake. A later call finds it failed before, and says so itself.
        if (failedBefore || !LoadFailed(handle))
            ConsoleLine(0, nullptr) << "DlgRun: dialog graph \"" << handle.GetObjectName() << "\" not found";
        lua_pushnumber(L, -1);
        return 1;
    }
    DlgNode* start = named ? dlg->FindNodeByName(Symbol(startName.c_str())) : FindDefaultStart(*dlg);
    int id = -1;
    if (start != nullptr) {
        Ptr<DlgContext> context = new DlgContext(handle, DlgContext::eModeRun, nullptr, nullptr);
        id = manager->StartInstance(context.Get(), start->mDlgObjID, false);
    }
    if (id == -1)
        ConsoleLine(0, nullptr) << "DlgRun: no node to start at in " << dlg->mName.c_str();
    else
        ReportClosedTexts(L, *dlg);
    lua_pushnumber(L, id);
    return 1;
}

// DlgIsRunning(run id) → true while the run goes on.
int LuaDlgIsRunning(lua_State* L)
{
    const int32_t id = ArgInt(L, 1, -1);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::Get();
    lua_pushboolean(L, manager != nullptr && id != -1 && manager->GetInstance(id) != nullptr);
    return 1;
}

// DlgStop(run id) → nothing; stops the run.
int LuaDlgStop(lua_State* L)
{
    const int32_t id = ArgInt(L, 1, -1);
    lua_settop(L, 0);
    if (DlgManager* manager = DlgManager::Get(); manager != nullptr && id != -1 && manager->GetInstance(id) != nullptr)
        manager->StopInstance(id, false);
    return 0;
}

// DlgGetNumChoices(run id) → the number of choices the run offers now; -1 for an unknown run.
int LuaDlgGetNumChoices(lua_State* L)
{
    const int32_t id = ArgInt(L, 1, -1);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::Get();
    if (manager == nullptr || id == -1 || manager->GetInstance(id) == nullptr) {
        lua_pushnumber(L, -1);
        return 1;
    }
    DCArray<Ptr<DlgChoiceInstance>> choices;
    DlgNodeInstanceChoices::GetActiveChoices(id, choices);
    lua_pushnumber(L, choices.GetSize());
    return 1;
}

// DlgGetChoiceText(run id, choice number from 1) → the choice's text; "" when there is no such
// choice.
int LuaDlgGetChoiceText(lua_State* L)
{
    const int32_t id = ArgInt(L, 1, -1);
    const int number = ArgInt(L, 2, 0);
    lua_settop(L, 0);
    Ptr<DlgChoiceInstance> choice = GetChoice(id, number);
    const String text = choice != nullptr ? GetChoiceText(*choice) : String();
    lua_pushstring(L, text.c_str());
    return 1;
}

// The run that was last picked for, and the dialog update it was picked in.
struct LastPick {
    int32_t mRunID = -1;
    uint32_t mUpdate = 0;
};
LastPick sLastPick;

// DlgSelectChoice(run id, choice number from 1) → true when the choice was picked. The pick is
// taken at once: the run goes on to what the choice leads to, so the choices read next are the new
// ones. One pick a run between two dialog updates; another in between is refused, as a player's
// second click on a menu that has gone.
int LuaDlgSelectChoice(lua_State* L)
{
    const int32_t id = ArgInt(L, 1, -1);
    const int number = ArgInt(L, 2, 0);
    lua_settop(L, 0);
    DlgManager* manager = DlgManager::Get();
    if (manager != nullptr && sLastPick.mRunID == id && sLastPick.mUpdate == manager->mPeriodicCalls) {
        lua_pushboolean(L, false);
        return 1;
    }
    Ptr<DlgChoiceInstance> choice = GetChoice(id, number);
    int32_t uid = -1;
    const bool picked = choice != nullptr && choice->GetInputUID(uid) &&
                        DlgConditionInstanceInput::SetInputState(uid, true) != nullptr;
    // Held: the run's nodes may run game code that stops it.
    Ptr<DlgInstance> run = picked && manager != nullptr ? manager->GetInstance(id) : Ptr<DlgInstance>();
    if (run != nullptr) {
        sLastPick = LastPick{id, manager->mPeriodicCalls};
        DlgNodeInstanceChoices::UpdateChoices(run.Get());
        if (run->ProcessJumpRequest())
            run->Update();
    }
    lua_pushboolean(L, picked);
    return 1;
}

ScriptFunctionGroup sDlgGroup;
ScriptRegistration sRun(sDlgGroup, LuaDlgRun, "DlgRun");
ScriptRegistration sIsRunning(sDlgGroup, LuaDlgIsRunning, "DlgIsRunning");
ScriptRegistration sStop(sDlgGroup, LuaDlgStop, "DlgStop");
ScriptRegistration sGetNumChoices(sDlgGroup, LuaDlgGetNumChoices, "DlgGetNumChoices");
ScriptRegistration sGetChoiceText(sDlgGroup, LuaDlgGetChoiceText, "DlgGetChoiceText");
ScriptRegistration sSelectChoice(sDlgGroup, LuaDlgSelectChoice, "DlgSelectChoice");

} // namespace
