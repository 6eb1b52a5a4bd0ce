// The script functions of the scripted dialogs: running, continuing, waiting for and stopping
// runs, reading a run's state, steering its branches, reading and picking its choices, installing
// the user-interface callbacks, the compatibility switches, and queries and edits of dialog
// resources. Each is a thin layer over the manager, a run or a resource; a missing run, resource
// or element gives nil, false, -1, "" or nothing, never a script error.
#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/NoteCollection.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "dialog/NoteCollectionMeta.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogElementsMeta.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"
#include "dialog/scripted/TimedText.h"
#include "foundation/FunctionBase.h"
#include "foundation/Set.h"
#include "language/LanguagePrefs.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleObjectInfo.h"
#include "script/LUAFunction.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sDialogGroup;

// The game preference that keeps director's comments and acting commands in the texts scripts
// read when it is false.
const String kStripCommentsKey("Strip director's comments");

DialogManager& Manager() { return DialogManager::Get(); }

DialogResource* ResourceArg(lua_State* L, int index)
{
    return ScriptManager::ToHandle<DialogResource>(L, index).GetObject();
}

DialogInstance* InstanceArg(lua_State* L, int index) { return Manager().GetDialogInstance(ScriptIntArg(L, index)); }

// A uid argument: a script number in the unsigned 32-bit range, else 0 (which names nothing).
uint32_t UIDArg(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    return value >= 0.0 && value < 4294967296.0 ? uint32_t(value) : 0u;
}

// Director's comments and acting commands go unless the preferences keep them.
String StripComments(String text)
{
    if (!text.Empty() && LanguagePrefs::GetBool(kStripCommentsKey.c_str(), true))
        StripTextMarkup(text);
    return text;
}

int PushSymbol(lua_State* L, Symbol symbol)
{
    return ScriptManager::PushTypedValue(L, &symbol, GetMetaClassDescription<Symbol>());
}

// The handle's object when it is loaded or loads now; nil otherwise.
int PushLoadableHandle(lua_State* L, const HandleBase& handle)
{
    if (handle.IsEmpty() || handle.GetHandleObjectInfo()->GetObjectLoading() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushHandle(L, handle);
}

int PushController(lua_State* L, PlaybackController* controller)
{
    return LuaPushPlaybackController(L, Ptr<PlaybackController>(controller));
}

// Sleeps the calling thread until the run ends and yields it; anywhere but a thread's own body the
// run goes on and the caller is told.
int WaitForRun(lua_State* L, int32_t id, const char* function)
{
    ScriptObject* thread = ScriptManager::GetWaitingThread(L, function);
    if (thread == nullptr || !ScriptManager::WaitForDialog(thread, id))
        return 0;
    return ScriptManager::YieldThread(L);
}

// ---- Running, waiting and stopping ----

int RunArgs(lua_State* L)
{
    const Handle<DialogResource> resource = ScriptManager::ToHandle<DialogResource>(L, 1);
    const String name = ScriptTextArg(L, 2);
    const String startBranch = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    return Manager().RunDialog(resource, name, startBranch);
}

// DialogRun(dialog resource, dialog or solo item name [, start branch]) → the id of the new run; -1
// when it cannot start.
int LuaDialogRun(lua_State* L) { return ScriptReturnNumber(L, RunArgs(L)); }

// DialogRunAndWait(dialog resource, dialog or solo item name [, start branch]) → nothing; runs the
// dialog and sleeps the thread until it ends, however it ends (also stopped before it started, or
// dropped for another dialog). A run that cannot start is no wait. Outside a script thread it is a
// console line and the run goes on.
int LuaDialogRunAndWait(lua_State* L)
{
    const int32_t id = RunArgs(L);
    return WaitForRun(L, id, "DialogRunAndWait");
}

bool ContinueArgs(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    const String name = ScriptTextArg(L, 2);
    const String startBranch = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    return Manager().ContinueDialog(id, name, startBranch);
}

// DialogContinue(run id, dialog name [, start branch]) → true when the run continues with that
// dialog (a run asked for in this frame starts with it); false with a console line when it cannot,
// and a dialog or branch its resource lacks ends the run.
int LuaDialogContinue(lua_State* L) { return ScriptReturnBool(L, ContinueArgs(L)); }

// DialogContinueAndWait(run id, dialog name [, start branch]) → nothing; continues the run and
// sleeps the thread until it ends; a continue refused is no wait.
int LuaDialogContinueAndWait(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    return ContinueArgs(L) ? WaitForRun(L, id, "DialogContinueAndWait") : 0;
}

// DialogWait(run id) → nothing; sleeps the thread until the run ends, however it ends (at once for
// an unknown run or one that has ended).
int LuaDialogWait(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    lua_settop(L, 0);
    return Manager().GetDialogInstance(id) != nullptr ? WaitForRun(L, id, "DialogWait") : 0;
}

// DialogStop(run id) → true when the run was stopped.
int LuaDialogStop(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    return ScriptReturnBool(L, Manager().StopDialog(id));
}

// DialogStopAll() → nothing; stops every run.
int LuaDialogStopAll(lua_State* L)
{
    lua_settop(L, 0);
    Manager().StopAll();
    return 0;
}

// DialogExists(dialog resource, name [, active solo items only]) → true when the resource has a
// dialog or solo item of that name.
int LuaDialogExists(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String name = ScriptTextArg(L, 2);
    const bool activeOnly = lua_toboolean(L, 3) != 0;
    const bool exists = resource != nullptr &&
                        (resource->FindDialog(name) != nullptr || resource->FindSoloItem(name, activeOnly) != nullptr);
    return ScriptReturnBool(L, exists);
}

// DialogClearRuntimeState(...) → its arguments; empties the runtime dialog-logic properties
// (parents, keys and callbacks).
int LuaDialogClearRuntimeState(lua_State* L)
{
    Manager().ClearRuntimeState();
    return lua_gettop(L);
}

// DialogSanityCheck() → nothing; the check it runs examines nothing.
int LuaDialogSanityCheck(lua_State* L)
{
    DialogResource::SanityCheck();
    return ScriptReturnNothing(L);
}

// ---- Instance state ----

// DialogIsRunning([run id]) → true when that run (or, without an id, any run) goes on.
int LuaDialogIsRunning(lua_State* L)
{
    const bool withID = lua_gettop(L) >= 1;
    const int32_t id = ScriptIntArg(L, 1);
    return ScriptReturnBool(L, withID ? Manager().GetDialogInstance(id) != nullptr : Manager().IsAnyDialogActive());
}

// DialogGetCurrentID() → the id of the current run; nil when there is none.
int LuaDialogGetCurrentID(lua_State* L)
{
    const int32_t id = Manager().mCurrentID;
    return id == -1 ? ScriptReturnNil(L) : ScriptReturnNumber(L, id);
}

// DialogLineIsRunning() → true while the current run plays an item (or a solo item plays); without
// a current run, whether any run goes on.
int LuaDialogLineIsRunning(lua_State* L)
{
    DialogManager& manager = Manager();
    const DialogInstance* current = manager.GetCurrentInstance();
    const bool running = current != nullptr
                             ? current->GetCurrentItemInstance() != nullptr || manager.CountSoloItemInstances() > 0
                             : manager.IsAnyDialogActive();
    return ScriptReturnBool(L, running);
}

// DialogIsSoloItemRunning(run id) → true when the run plays a solo item or is about to.
int LuaDialogIsSoloItemRunning(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    const DialogInstance* instance = Manager().GetDialogInstance(id);
    return ScriptReturnBool(L, instance != nullptr &&
                                   (instance->GetSoloItemInstance() != nullptr || Manager().IsPending(id)));
}

// DialogIsSoloItemCutscene(run id) → true when the run's solo item is a cutscene.
int LuaDialogIsSoloItemCutscene(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    Ptr<DialogItem> item;
    if (Manager().IsPending(id)) {
        item = Manager().GetPendingSoloItem(id);
    } else if (const DialogInstance* instance = Manager().GetDialogInstance(id)) {
        if (const DialogItemInstance* solo = instance->GetSoloItemInstance())
            item = solo->GetElement();
    }
    return ScriptReturnBool(L, item != nullptr && item->mbCutscene);
}

// The run's solo item instance, else its current item's; null without either.
DialogItemInstance* PlayingItemInstance(const DialogInstance* instance)
{
    if (instance == nullptr)
        return nullptr;
    DialogItemInstance* solo = instance->GetSoloItemInstance();
    return solo != nullptr ? solo : instance->GetCurrentItemInstance();
}

// DialogItemExitsDialog(run id) → true when the item the run plays (its solo item, else its current
// item) exits the dialog; nil when it plays none.
int LuaDialogItemExitsDialog(lua_State* L)
{
    DialogItemInstance* itemInstance = PlayingItemInstance(InstanceArg(L, 1));
    const Ptr<DialogItem> item = itemInstance != nullptr ? itemInstance->GetElement() : Ptr<DialogItem>();
    return item != nullptr ? ScriptReturnBool(L, item->mExitTrigger == 2) : ScriptReturnNil(L);
}

// DialogExchangeExitsDialog(run id) → true when the item the run plays exits the dialog; nil when
// it stands on no exchange.
// The exchange's own trigger is not read: the answer is the item's, given only while the item
// instance stands on an exchange.
int LuaDialogExchangeExitsDialog(lua_State* L)
{
    DialogItemInstance* itemInstance = PlayingItemInstance(InstanceArg(L, 1));
    const Ptr<DialogItem> item = itemInstance != nullptr ? itemInstance->GetElement() : Ptr<DialogItem>();
    if (item == nullptr || item->GetExchange(itemInstance->GetCurrentExchangeIndex()) == nullptr)
        return ScriptReturnNil(L);
    return ScriptReturnBool(L, item->mExitTrigger == 2);
}

// DialogGetInstanceActiveDlgName(run id) → the name of the dialog the run is in; "" for an unknown
// run.
int LuaDialogGetInstanceActiveDlgName(lua_State* L)
{
    const DialogInstance* instance = InstanceArg(L, 1);
    return ScriptReturnText(L, instance != nullptr ? instance->mActiveDialogName : String());
}

// DialogGetCurPlaybackController([run id]) → the controller of the chore or timed text the run (the
// current one by default) plays; nil when none.
int LuaDialogGetCurPlaybackController(lua_State* L)
{
    int32_t id = lua_gettop(L) == 1 ? ScriptIntArg(L, 1) : -1;
    lua_settop(L, 0);
    if (id == -1)
        id = Manager().mCurrentID;
    const DialogInstance* instance = Manager().GetDialogInstance(id);
    if (instance == nullptr)
        return ScriptReturnNil(L);
    const DialogItemInstance* item = instance->GetCurrentItemInstance();
    if (item != nullptr && item->mpChoreController != nullptr)
        return PushController(L, item->mpChoreController);
    const TimedText* text = DialogUI::Get().FindTimedText(id);
    return PushController(L, text != nullptr ? text->GetChoreController().Get() : nullptr);
}

// DialogGetPlaybackController([run id]) → the controller of the chore of the item the run (the
// current one by default) plays; nil when none.
int LuaDialogGetPlaybackController(lua_State* L)
{
    const DialogInstance* instance = lua_gettop(L) == 1 ? InstanceArg(L, 1) : nullptr;
    lua_settop(L, 0);
    if (instance == nullptr)
        instance = Manager().GetDialogInstance(Manager().mCurrentID);
    const DialogItemInstance* item = instance != nullptr ? instance->GetCurrentItemInstance() : nullptr;
    return PushController(L, item != nullptr ? item->mpChoreController : nullptr);
}

// DialogAdvanceCurrentLine([run id]) → nothing; skips to the next line of that run (of every run
// without an id), a run of an older dialog or of a dialog graph (DlgRun) alike, whether the run
// says its lines or a chore of it does; each call in a frame skips one more line. An id that
// names an older dialog's run names that run only.
int LuaDialogAdvanceCurrentLine(lua_State* L)
{
    const int32_t id = lua_gettop(L) >= 1 ? ScriptIntArg(L, 1) : -1;
    lua_settop(L, 0);
    if (id == -1) {
        Manager().AdvanceAllCurrentLines();
        DlgNodeInstanceExchange::SkipLines(-1);
    } else if (Manager().GetDialogInstance(id) != nullptr) {
        Manager().AdvanceCurrentLine(id);
    } else {
        DlgNodeInstanceExchange::SkipLines(id);
    }
    return 0;
}

// ---- Branches ----

// The run a number names, else the current run.
DialogInstance* InstanceOrCurrent(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER ? InstanceArg(L, index) : Manager().GetCurrentInstance();
}

// DialogSetBranch([run id], dialog name, branch name) → nothing; the branch the dialog enters next
// in that run (the current run when the first argument is no number).
int LuaDialogSetBranch(lua_State* L)
{
    DialogInstance* instance = InstanceOrCurrent(L, 1);
    const String dialogName = ScriptTextArg(L, 2);
    const String branchName = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    if (instance != nullptr)
        instance->SetActiveBranch(dialogName, branchName);
    return 0;
}

// DialogJumpToBranch([run id], branch name) → true when the run's current branch will jump to the
// named one.
int LuaDialogJumpToBranch(lua_State* L)
{
    DialogInstance* instance = InstanceOrCurrent(L, 1);
    const String branchName = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    const DialogDialogInstance* dialog =
        instance != nullptr && !branchName.Empty() ? instance->GetActiveDialogInstance() : nullptr;
    DialogBranchInstance* branch = dialog != nullptr ? dialog->GetCurrentBranchInstance() : nullptr;
    if (branch == nullptr)
        return ScriptReturnBool(L, false);
    branch->SetPendingJump(branchName);
    return ScriptReturnBool(L, true);
}

// ---- Choices ----

// The run of the first argument and the index its choice number (second argument) names; null
// when there is no such run or the number is not one of its choices.
DialogInstance* ChoiceArgs(lua_State* L, int32_t& index)
{
    DialogInstance* instance = InstanceArg(L, 1);
    const int32_t number = ScriptIntArg(L, 2);
    lua_settop(L, 0);
    if (instance == nullptr || number < 1 || number > instance->GetNumChoices())
        return nullptr;
    index = number - 1;
    return instance;
}

// DialogGetNumChoices(run id) → the number of choices the run offers now; -1 for an unknown run.
int LuaDialogGetNumChoices(lua_State* L)
{
    const DialogInstance* instance = InstanceArg(L, 1);
    return ScriptReturnNumber(L, instance != nullptr ? instance->GetNumChoices() : -1);
}

// DialogSelectChoice(run id, choice number from 1) → true when the choice was selected.
int LuaDialogSelectChoice(lua_State* L)
{
    int32_t index = 0;
    DialogInstance* instance = ChoiceArgs(L, index);
    if (instance != nullptr)
        instance->SelectChoice(index);
    return ScriptReturnBool(L, instance != nullptr);
}

// DialogGetChoiceDispText(run id, choice number from 1) → the choice's displayed text; "" when
// there is no such choice.
int LuaDialogGetChoiceDispText(lua_State* L)
{
    int32_t index = 0;
    const DialogInstance* instance = ChoiceArgs(L, index);
    return ScriptReturnText(L, instance != nullptr ? StripComments(instance->GetChoiceDispText(index)) : String());
}

// DialogGetChoiceFirstLine(run id, choice number from 1) → the first line the choice leads to; ""
// when there is no such choice.
int LuaDialogGetChoiceFirstLine(lua_State* L)
{
    int32_t index = 0;
    const DialogInstance* instance = ChoiceArgs(L, index);
    return ScriptReturnText(L, instance != nullptr ? StripComments(instance->GetChoiceFirstLine(index)) : String());
}

// DialogGetChoiceName(run id, choice number from 1) → the choice's name; "" when there is no such
// choice.
int LuaDialogGetChoiceName(lua_State* L)
{
    int32_t index = 0;
    const DialogInstance* instance = ChoiceArgs(L, index);
    return ScriptReturnText(L, instance != nullptr ? instance->GetChoiceName(index) : String());
}

// DialogGetChoiceUserdata(run id, choice number from 1) → the choice's user data as a symbol; nil
// when there is no such choice.
int LuaDialogGetChoiceUserdata(lua_State* L)
{
    int32_t index = 0;
    const DialogInstance* instance = ChoiceArgs(L, index);
    return instance != nullptr ? PushSymbol(L, instance->GetChoiceUserData(index)) : ScriptReturnNil(L);
}

// DialogGetChoiceTexture(run id, choice number from 1) → the choice's texture; nil when there is no
// such choice.
int LuaDialogGetChoiceTexture(lua_State* L)
{
    int32_t index = 0;
    const DialogInstance* instance = ChoiceArgs(L, index);
    return instance != nullptr ? PushLoadableHandle(L, instance->GetChoiceTexture(index)) : ScriptReturnNil(L);
}

// ---- User-interface callbacks ----

void AddCallback(lua_State* L, DialogUI::CallbackList& list, bool replace)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    if (replace)
        FunctionBase::ClearList(list);
    list.PushBack(LUAFunction::ConstructFromName(name));
}

// DialogUISetNewChoiceCallback(function name) → nothing; the function (the only one) is called when
// new choices are offered.
int LuaDialogUISetNewChoiceCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mNewChoiceCallbacks, true);
    return 0;
}

// DialogUISetDlgBeginCallback(function name) → nothing; the function (the only one) is called when
// a dialog begins.
int LuaDialogUISetDlgBeginCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mDlgBeginCallbacks, true);
    return 0;
}

// DialogUISetDlgEndCallback(function name) → nothing; the function (the only one) is called when a
// dialog ends.
int LuaDialogUISetDlgEndCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mDlgEndCallbacks, true);
    return 0;
}

// DialogUISetBranchBeginCallback(function name) → nothing; adds a function called when a branch
// begins.
int LuaDialogUISetBranchBeginCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mBranchBeginCallbacks, false);
    return 0;
}

// DialogUISetBranchEndCallback(function name) → nothing; adds a function called when a branch ends.
int LuaDialogUISetBranchEndCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mBranchEndCallbacks, false);
    return 0;
}

// DialogUISetItemBeginCallback(function name) → nothing; adds a function called when an item
// begins.
int LuaDialogUISetItemBeginCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mItemBeginCallbacks, false);
    return 0;
}

// DialogUISetItemEndCallback(function name) → nothing; adds a function called when an item ends.
int LuaDialogUISetItemEndCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mItemEndCallbacks, false);
    return 0;
}

// DialogUISetExchangeBeginCallback(function name) → nothing; adds a function called when an
// exchange begins.
int LuaDialogUISetExchangeBeginCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mExchangeBeginCallbacks, false);
    return 0;
}

// DialogUISetExchangeEndCallback(function name) → nothing; adds a function called when an exchange
// ends.
int LuaDialogUISetExchangeEndCallback(lua_State* L)
{
    AddCallback(L, DialogUI::Get().mExchangeEndCallbacks, false);
    return 0;
}

// DialogUISetDlgTestCallback(function name) → nothing; the function that tests dialogs.
int LuaDialogUISetDlgTestCallback(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    DialogUI::Get().SetDlgTestCallback(name);
    return 0;
}

// DialogSetExchangeRepeatedCallback(function name) → nothing; the function called when an exchange
// plays again ("" switches it off).
int LuaDialogSetExchangeRepeatedCallback(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    Manager().SetExchangeRepeatedCallback(name);
    return 0;
}

// ---- Behaviour switches: set for the rest of the process ----

// DialogSetBCEnterItemBehavior(...) → its arguments; from now on a branch plays its first enter
// item without testing it.
int LuaDialogSetBCEnterItemBehavior(lua_State* L)
{
    Manager().SetBehaviorFlag(DialogManager::eBCEnterItemBehavior);
    return lua_gettop(L);
}

// DialogSetBCItemExecuteBehavior(...) → its arguments; from now on an item counts as executed even
// when it is not playable, so its end step runs.
int LuaDialogSetBCItemExecuteBehavior(lua_State* L)
{
    Manager().SetBehaviorFlag(DialogManager::eBCItemExecuteBehavior);
    return lua_gettop(L);
}

// DialogSetBGChoreBehaviorVersion2(...) → its arguments; from now on background chores are pushed
// every time, even when the run holds that chore already.
int LuaDialogSetBGChoreBehaviorVersion2(lua_State* L)
{
    Manager().SetBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2);
    return lua_gettop(L);
}

// DialogSetAllowDispTextForEmptyExchangesBehavior(...) → its arguments; from now on an item's
// displayed text comes from its current exchange even when that exchange has no lines.
int LuaDialogSetAllowDispTextForEmptyExchangesBehavior(lua_State* L)
{
    Manager().SetBehaviorFlag(DialogManager::eAllowDispTextForEmptyExchanges);
    return lua_gettop(L);
}

// TimedTextUseCreateChores(...) → its arguments; from now on timed texts make chores for their
// lines.
int LuaTimedTextUseCreateChores(lua_State* L)
{
    TimedText::SetUseCreateChores(true);
    return lua_gettop(L);
}

// ---- Resource queries and edits ----

void AppendText(lua_State* L, int& key, const String& text)
{
    lua_pushnumber(L, key++);
    lua_pushlstring(L, text.c_str(), text.Length());
    lua_settable(L, -3);
}

// DialogGetAllNames(dialog resource [, "interactive", "solo" or "text"]) → a table of the names of
// its dialogs, solo items and texts (of one kind when given); nil when the resource does not load.
int LuaDialogGetAllNames(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String category = lua_gettop(L) == 2 ? ScriptTextArg(L, 2) : String();
    lua_settop(L, 0);
    if (resource == nullptr)
        return ScriptReturnNil(L);
    auto wanted = [&](const char* word) { return category.Empty() || category.EqualsNoCase(word); };
    lua_newtable(L);
    int key = 1;
    for (int32_t i = 0; wanted("interactive") && i < resource->mDialogs.GetSize(); ++i) {
        if (Ptr<DialogDialog> dialog = resource->GetDialog(i))
            AppendText(L, key, dialog->mName);
    }
    for (int32_t i = 0; wanted("solo") && i < resource->mSoloItems.GetSize(); ++i) {
        if (Ptr<DialogItem> item = resource->GetSoloItem(i))
            AppendText(L, key, item->mName);
    }
    for (int32_t i = 0; wanted("text") && i < resource->mTexts.GetSize(); ++i) {
        if (Ptr<DialogText> text = resource->GetText(i))
            AppendText(L, key, text->mName);
    }
    return 1;
}

// DialogGetText(dialog resource, text name) → the text; "" when there is none.
int LuaDialogGetText(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String name = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    const Ptr<DialogText> text = resource != nullptr ? resource->FindText(name) : Ptr<DialogText>();
    return ScriptReturnText(L, text != nullptr ? StripComments(text->mLangResProxy.GetText(true)) : String());
}

Ptr<DialogItem> SoloItemArgs(lua_State* L, bool activeOnly)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String name = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    return resource != nullptr ? resource->FindSoloItem(name, activeOnly) : Ptr<DialogItem>();
}

// DialogGetSoloItemUserdata(dialog resource, solo item name) → the active item's user data as a
// symbol; nil when there is none.
int LuaDialogGetSoloItemUserdata(lua_State* L)
{
    const Ptr<DialogItem> item = SoloItemArgs(L, true);
    return item != nullptr ? PushSymbol(L, item->mUserData) : ScriptReturnNil(L);
}

// DialogGetSoloItemNumExchanges(dialog resource, solo item name) → its number of exchanges; nil
// when there is no such item.
int LuaDialogGetSoloItemNumExchanges(lua_State* L)
{
    const Ptr<DialogItem> item = SoloItemArgs(L, false);
    return item != nullptr ? ScriptReturnNumber(L, item->GetNumExchanges()) : ScriptReturnNil(L);
}

// DialogGetSoloItemNotes(dialog resource, solo item name) → a table of the notes; nothing when the
// resource or item is missing.
// Records {category, text} of every note entry of the item's exchanges. The collections come in
// the order of the collected set (by address), so exchanges are not visited in their order.
int LuaDialogGetSoloItemNotes(lua_State* L)
{
    const Ptr<DialogItem> item = SoloItemArgs(L, false);
    if (item == nullptr)
        return 0;
    MetaCollectTyped collector = StdSet::NewVoidPtrSet(GetMetaClassDescription<NoteCollection>());
    collector.mWord |= 1;  // down into the exchanges
    Meta::PerformOperation(item.Get(), item->GetMetaDescription(), nullptr, eMetaOp_CollectTyped, &collector);
    lua_newtable(L);
    int key = 1;
    if (collector.mpObjects != nullptr) {
        for (void* object : *collector.mpObjects) {
            const auto* notes = static_cast<const NoteCollection*>(object);
            Set<int32_t> ids;
            notes->GetNoteIDs(ids, true);
            for (int32_t id : ids) {
                const Ptr<Note> note = notes->GetNote(id);
                for (int i = 0; note != nullptr && i < note->GetEntryCount(); ++i) {
                    const Note::Entry* entry = note->GetEntry(i);
                    if (entry == nullptr)
                        continue;
                    lua_pushnumber(L, key++);
                    lua_newtable(L);
                    lua_pushstring(L, "category");
                    lua_pushlstring(L, entry->mCategory.c_str(), entry->mCategory.Length());
                    lua_settable(L, -3);
                    lua_pushstring(L, "text");
                    lua_pushlstring(L, entry->mText.c_str(), entry->mText.Length());
                    lua_settable(L, -3);
                    lua_settable(L, -3);
                }
            }
        }
    }
    StdSet::DeleteVoidPtrSet(collector);
    return 1;
}

// DialogGetSoloItemChore(run id) → the chore of the exchange the run's solo item plays; nil when
// none.
int LuaDialogGetSoloItemChore(lua_State* L)
{
    const DialogInstance* instance = InstanceArg(L, 1);
    lua_settop(L, 0);
    DialogItemInstance* solo = instance != nullptr ? instance->GetSoloItemInstance() : nullptr;
    const Ptr<DialogItem> item = solo != nullptr ? solo->GetElement() : Ptr<DialogItem>();
    const Ptr<DialogExchange> exchange =
        item != nullptr ? item->GetExchange(solo->GetCurrentExchangeIndex()) : Ptr<DialogExchange>();
    return exchange != nullptr ? PushLoadableHandle(L, exchange->mhChore) : ScriptReturnNil(L);
}

Ptr<DialogExchange> ExchangeArgs(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const uint32_t uid = UIDArg(L, 2);
    lua_settop(L, 0);
    const Ptr<DialogBase> element = resource != nullptr ? resource->FindElementByUID(uid) : Ptr<DialogBase>();
    if (element == nullptr || element->mDialogElemType != DialogBase::eExchange)
        return Ptr<DialogExchange>();
    return Ptr<DialogExchange>(static_cast<DialogExchange*>(element.Get()));
}

// DialogExchangeGetNumLines(dialog resource, exchange uid) → its number of lines; nil when there is
// no such exchange.
int LuaDialogExchangeGetNumLines(lua_State* L)
{
    const Ptr<DialogExchange> exchange = ExchangeArgs(L);
    return exchange != nullptr ? ScriptReturnNumber(L, exchange->GetNumLines()) : ScriptReturnNil(L);
}

// DialogExchangeGetChore(dialog resource, exchange uid) → its chore; nil when there is no such
// exchange.
int LuaDialogExchangeGetChore(lua_State* L)
{
    const Ptr<DialogExchange> exchange = ExchangeArgs(L);
    return exchange != nullptr ? PushLoadableHandle(L, exchange->mhChore) : ScriptReturnNil(L);
}

// Loaded now, or loaded before and let go by the cache; nothing is loaded to find out.
bool HasChore(const DialogExchange& exchange)
{
    const HandleObjectInfo* entry = exchange.mhChore.GetHandleObjectInfo();
    return entry != nullptr && (entry->GetObject() != nullptr || entry->HasFlag(HandleObjectInfo::eUnloadedByCache));
}

// One line per exchange of the item whose chore is missing; prefix already names the place.
void ListMissingChores(lua_State* L, int& key, const DialogItem& item, const String& prefix)
{
    for (int32_t i = 0; i < item.GetNumExchanges(); ++i) {
        const Ptr<DialogExchange> exchange = item.GetExchange(i);
        if (exchange != nullptr && !HasChore(*exchange))
            AppendText(L, key, prefix + item.mName + "\t EXCHANGE NUMBER: " + String::ConstructFromInt(i + 1));
    }
}

// DialogGetMissingChores(dialog resource) → a table of lines naming each item exchange whose chore
// is missing; nothing when the resource does not load.
int LuaDialogGetMissingChores(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    lua_settop(L, 0);
    if (resource == nullptr)
        return 0;
    const String file = String("FILE: ") + resource->mResourceName;
    lua_newtable(L);
    int key = 1;
    for (int32_t d = 0; d < resource->mDialogs.GetSize(); ++d) {
        const Ptr<DialogDialog> dialog = resource->GetDialog(d);
        for (int32_t b = 0; dialog != nullptr && b < dialog->GetNumBranches(); ++b) {
            const Ptr<DialogBranch> branch = dialog->GetBranch(b);
            if (branch == nullptr)
                continue;
            const String place = file + "\t DIALOG: " + dialog->mName + "\t BRANCH: " + branch->mName;
            for (int32_t i = 0; i < branch->GetNumEnterItems(); ++i) {
                if (const Ptr<DialogItem> item = branch->GetEnterItem(i))
                    ListMissingChores(L, key, *item, place + "\t ENTER ITEM: ");
            }
            for (int32_t i = 0; i < branch->GetNumItems(); ++i) {
                if (const Ptr<DialogItem> item = branch->GetItem(i))
                    ListMissingChores(L, key, *item, place + "\t ITEM: ");
            }
            for (int32_t i = 0; i < branch->GetNumExitItems(); ++i) {
                if (const Ptr<DialogItem> item = branch->GetExitItem(i))
                    ListMissingChores(L, key, *item, place + "\t EXIT ITEM: ");
            }
        }
    }
    for (int32_t i = 0; i < resource->mSoloItems.GetSize(); ++i) {
        if (const Ptr<DialogItem> item = resource->GetSoloItem(i))
            ListMissingChores(L, key, *item, file + "\t SOLO ITEM: ");
    }
    return 1;
}

// The chore argument's handle when its chore is loaded or loads now; empty otherwise.
Handle<Chore> LoadableChoreArg(lua_State* L, int index)
{
    Handle<Chore> chore = ScriptManager::ToHandle<Chore>(L, index);
    return chore.GetObject() != nullptr ? chore : Handle<Chore>();
}

// DialogSetBranchBackgroundChore(dialog resource, dialog name, branch name, chore) → nothing; the
// chore that plays behind the branch.
int LuaDialogSetBranchBackgroundChore(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String dialogName = ScriptTextArg(L, 2);
    const String branchName = ScriptTextArg(L, 3);
    const Handle<Chore> chore = resource != nullptr ? LoadableChoreArg(L, 4) : Handle<Chore>();
    lua_settop(L, 0);
    const Ptr<DialogDialog> dialog = chore.IsEmpty() ? Ptr<DialogDialog>() : resource->FindDialog(dialogName);
    if (const Ptr<DialogBranch> branch = dialog != nullptr ? dialog->FindBranch(branchName) : Ptr<DialogBranch>())
        branch->SetBackgroundChore(chore);
    return 0;
}

// DialogSetDialogBackgroundChore(dialog resource, dialog name, chore) → nothing; the chore that
// plays behind the dialog.
int LuaDialogSetDialogBackgroundChore(lua_State* L)
{
    DialogResource* resource = ResourceArg(L, 1);
    const String dialogName = ScriptTextArg(L, 2);
    const Handle<Chore> chore = resource != nullptr ? LoadableChoreArg(L, 3) : Handle<Chore>();
    lua_settop(L, 0);
    if (const Ptr<DialogDialog> dialog = chore.IsEmpty() ? Ptr<DialogDialog>() : resource->FindDialog(dialogName))
        dialog->SetBackgroundChore(chore);
    return 0;
}

// DialogSetChoreAgentRemap(chore agent name, world agent name, ...) → nothing; replaces the remap
// the runs' chores use.
// Pairs of chore agent and world agent; none or an odd count clears the remap.
int LuaDialogSetChoreAgentRemap(lua_State* L)
{
    const int count = lua_gettop(L);
    Map<String, String> remap;
    for (int i = 1; count % 2 == 0 && i < count; i += 2)
        remap[ScriptTextArg(L, i)] = ScriptTextArg(L, i + 1);
    lua_settop(L, 0);
    Manager().SetChoreAgentRemap(remap);
    return 0;
}

ScriptRegistration sDialogRun(sDialogGroup, LuaDialogRun, "DialogRun");
ScriptRegistration sDialogRunAndWait(sDialogGroup, LuaDialogRunAndWait, "DialogRunAndWait");
ScriptRegistration sDialogContinue(sDialogGroup, LuaDialogContinue, "DialogContinue");
ScriptRegistration sDialogContinueAndWait(sDialogGroup, LuaDialogContinueAndWait, "DialogContinueAndWait");
ScriptRegistration sDialogWait(sDialogGroup, LuaDialogWait, "DialogWait");
ScriptRegistration sDialogStop(sDialogGroup, LuaDialogStop, "DialogStop");
ScriptRegistration sDialogStopAll(sDialogGroup, LuaDialogStopAll, "DialogStopAll");
ScriptRegistration sDialogExists(sDialogGroup, LuaDialogExists, "DialogExists");
ScriptRegistration sDialogClearRuntimeState(sDialogGroup, LuaDialogClearRuntimeState, "DialogClearRuntimeState");
ScriptRegistration sDialogSanityCheck(sDialogGroup, LuaDialogSanityCheck, "DialogSanityCheck");

ScriptRegistration sDialogIsRunning(sDialogGroup, LuaDialogIsRunning, "DialogIsRunning");
ScriptRegistration sDialogGetCurrentID(sDialogGroup, LuaDialogGetCurrentID, "DialogGetCurrentID");
ScriptRegistration sDialogLineIsRunning(sDialogGroup, LuaDialogLineIsRunning, "DialogLineIsRunning");
ScriptRegistration sDialogIsSoloItemRunning(sDialogGroup, LuaDialogIsSoloItemRunning, "DialogIsSoloItemRunning");
ScriptRegistration sDialogIsSoloItemCutscene(sDialogGroup, LuaDialogIsSoloItemCutscene, "DialogIsSoloItemCutscene");
ScriptRegistration sDialogItemExitsDialog(sDialogGroup, LuaDialogItemExitsDialog, "DialogItemExitsDialog");
ScriptRegistration sDialogExchangeExitsDialog(sDialogGroup, LuaDialogExchangeExitsDialog, "DialogExchangeExitsDialog");
ScriptRegistration sDialogGetInstanceActiveDlgName(sDialogGroup, LuaDialogGetInstanceActiveDlgName,
                                                   "DialogGetInstanceActiveDlgName");
ScriptRegistration sDialogGetCurPlaybackController(sDialogGroup, LuaDialogGetCurPlaybackController,
                                                   "DialogGetCurPlaybackController");
ScriptRegistration sDialogGetPlaybackController(sDialogGroup, LuaDialogGetPlaybackController, "DialogGetPlaybackController");
ScriptRegistration sDialogAdvanceCurrentLine(sDialogGroup, LuaDialogAdvanceCurrentLine, "DialogAdvanceCurrentLine");

ScriptRegistration sDialogSetBranch(sDialogGroup, LuaDialogSetBranch, "DialogSetBranch");
ScriptRegistration sDialogJumpToBranch(sDialogGroup, LuaDialogJumpToBranch, "DialogJumpToBranch");

ScriptRegistration sDialogGetNumChoices(sDialogGroup, LuaDialogGetNumChoices, "DialogGetNumChoices");
ScriptRegistration sDialogSelectChoice(sDialogGroup, LuaDialogSelectChoice, "DialogSelectChoice");
ScriptRegistration sDialogGetChoiceDispText(sDialogGroup, LuaDialogGetChoiceDispText, "DialogGetChoiceDispText");
ScriptRegistration sDialogGetChoiceFirstLine(sDialogGroup, LuaDialogGetChoiceFirstLine, "DialogGetChoiceFirstLine");
ScriptRegistration sDialogGetChoiceName(sDialogGroup, LuaDialogGetChoiceName, "DialogGetChoiceName");
ScriptRegistration sDialogGetChoiceUserdata(sDialogGroup, LuaDialogGetChoiceUserdata, "DialogGetChoiceUserdata");
ScriptRegistration sDialogGetChoiceTexture(sDialogGroup, LuaDialogGetChoiceTexture, "DialogGetChoiceTexture");

ScriptRegistration sDialogUISetNewChoiceCallback(sDialogGroup, LuaDialogUISetNewChoiceCallback,
                                                 "DialogUISetNewChoiceCallback");
ScriptRegistration sDialogUISetDlgBeginCallback(sDialogGroup, LuaDialogUISetDlgBeginCallback, "DialogUISetDlgBeginCallback");
ScriptRegistration sDialogUISetDlgEndCallback(sDialogGroup, LuaDialogUISetDlgEndCallback, "DialogUISetDlgEndCallback");
ScriptRegistration sDialogUISetBranchBeginCallback(sDialogGroup, LuaDialogUISetBranchBeginCallback,
                                                   "DialogUISetBranchBeginCallback");
ScriptRegistration sDialogUISetBranchEndCallback(sDialogGroup, LuaDialogUISetBranchEndCallback,
                                                 "DialogUISetBranchEndCallback");
ScriptRegistration sDialogUISetItemBeginCallback(sDialogGroup, LuaDialogUISetItemBeginCallback,
                                                 "DialogUISetItemBeginCallback");
ScriptRegistration sDialogUISetItemEndCallback(sDialogGroup, LuaDialogUISetItemEndCallback, "DialogUISetItemEndCallback");
ScriptRegistration sDialogUISetExchangeBeginCallback(sDialogGroup, LuaDialogUISetExchangeBeginCallback,
                                                     "DialogUISetExchangeBeginCallback");
ScriptRegistration sDialogUISetExchangeEndCallback(sDialogGroup, LuaDialogUISetExchangeEndCallback,
                                                   "DialogUISetExchangeEndCallback");
ScriptRegistration sDialogUISetDlgTestCallback(sDialogGroup, LuaDialogUISetDlgTestCallback, "DialogUISetDlgTestCallback");
ScriptRegistration sDialogSetExchangeRepeatedCallback(sDialogGroup, LuaDialogSetExchangeRepeatedCallback,
                                                      "DialogSetExchangeRepeatedCallback");

ScriptRegistration sDialogSetBCEnterItemBehavior(sDialogGroup, LuaDialogSetBCEnterItemBehavior,
                                                 "DialogSetBCEnterItemBehavior");
ScriptRegistration sDialogSetBCItemExecuteBehavior(sDialogGroup, LuaDialogSetBCItemExecuteBehavior,
                                                   "DialogSetBCItemExecuteBehavior");
ScriptRegistration sDialogSetBGChoreBehaviorVersion2(sDialogGroup, LuaDialogSetBGChoreBehaviorVersion2,
                                                     "DialogSetBGChoreBehaviorVersion2");
ScriptRegistration sDialogSetAllowDispTextForEmptyExchangesBehavior(
    sDialogGroup, LuaDialogSetAllowDispTextForEmptyExchangesBehavior, "DialogSetAllowDispTextForEmptyExchangesBehavior");
ScriptRegistration sTimedTextUseCreateChores(sDialogGroup, LuaTimedTextUseCreateChores, "TimedTextUseCreateChores");

ScriptRegistration sDialogGetAllNames(sDialogGroup, LuaDialogGetAllNames, "DialogGetAllNames");
ScriptRegistration sDialogGetText(sDialogGroup, LuaDialogGetText, "DialogGetText");
ScriptRegistration sDialogGetSoloItemUserdata(sDialogGroup, LuaDialogGetSoloItemUserdata, "DialogGetSoloItemUserdata");
ScriptRegistration sDialogGetSoloItemNumExchanges(sDialogGroup, LuaDialogGetSoloItemNumExchanges,
                                                  "DialogGetSoloItemNumExchanges");
ScriptRegistration sDialogGetSoloItemNotes(sDialogGroup, LuaDialogGetSoloItemNotes, "DialogGetSoloItemNotes");
ScriptRegistration sDialogGetSoloItemChore(sDialogGroup, LuaDialogGetSoloItemChore, "DialogGetSoloItemChore");
ScriptRegistration sDialogExchangeGetNumLines(sDialogGroup, LuaDialogExchangeGetNumLines, "DialogExchangeGetNumLines");
ScriptRegistration sDialogExchangeGetChore(sDialogGroup, LuaDialogExchangeGetChore, "DialogExchangeGetChore");
ScriptRegistration sDialogGetMissingChores(sDialogGroup, LuaDialogGetMissingChores, "DialogGetMissingChores");
ScriptRegistration sDialogSetBranchBackgroundChore(sDialogGroup, LuaDialogSetBranchBackgroundChore,
                                                   "DialogSetBranchBackgroundChore");
ScriptRegistration sDialogSetDialogBackgroundChore(sDialogGroup, LuaDialogSetDialogBackgroundChore,
                                                   "DialogSetDialogBackgroundChore");
ScriptRegistration sDialogSetChoreAgentRemap(sDialogGroup, LuaDialogSetChoreAgentRemap, "DialogSetChoreAgentRemap");

}  // namespace
