#pragma once
// The scripted-dialog runtime's fixture: the element fixture with the element kinds' defaults in
// the cache, a live script state whose global Log(text) appends to the table "log" and whose
// Ruled(key) reads a key of the game logic, the manager and the user interface emptied before and
// after, and helpers that make chores, items with exchanges and frames.

#include "ScriptedDialogTest.h"

#include "../script/ScriptRun.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogUI.h"
#include "dialog/scripted/TimedText.h"
#include "foundation/Periodic.h"
#include "foundation/ThreadScratch.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "language/Subtitle.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"

#include <string>
#include <vector>

namespace dlgtest {

// The manager's state as a fresh process has it.
inline void ResetDialogRuntime()
{
    DialogUI& ui = DialogUI::Get();
    ui.Reset();
    for (DialogUI::CallbackList* list :
         {&ui.mNewChoiceCallbacks, &ui.mDlgBeginCallbacks, &ui.mDlgEndCallbacks, &ui.mBranchBeginCallbacks,
          &ui.mBranchEndCallbacks, &ui.mItemBeginCallbacks, &ui.mItemEndCallbacks, &ui.mExchangeBeginCallbacks,
          &ui.mExchangeEndCallbacks})
        FunctionBase::ClearList(*list);
    ui.ClearDlgTestCallback();
    DialogManager& manager = DialogManager::Get();
    manager.ClearAllDialogs();
    manager.mStateSetsToPrune.ClearElements();
    manager.mBehaviorFlags = 0;
    manager.mCurrentID = -1;
    manager.mNextID = 1;
    manager.mChoreInstanceID = -1;
    manager.mChoreAgentRemap.clear();
    manager.mExchangeRepeatedCallback = String();
    TimedText::SetUseCreateChores(false);
    // A run stopped mid-line leaves its subtitle sequence open; only a scene open closes it.
    Subtitle::ResetAll();
}

class ScriptedRunTest : public ScriptedDialogTest {
protected:
    ScriptedRunTest()
    {
        ResetDialogRuntime();
        CreateItemDefaults();
        CreateDialogDefaults();
        CreateBranchDefaults();
        CreateExchangeDefaults();
        CreateLineDefaults();
        // "NARRATOR" is a game actor: the game speaks such lines itself.
        auto* actors = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
        actors->mActionActors.insert(String("NARRATOR"));
        actors->mActorAgentMap.SetKeyValue(Symbol("Maya"), String("maya_agent"));
        mCache->AddCachedObject(String("actors.aam"), actors);
        Prefs().SetKeyValue(Symbol("Actor to Agent Map"), String("actors.aam"));
        TempBufferGetCurrent();
        EXPECT_TRUE(ScriptManager::CreateState());
        lua_register(ScriptManager::GetLuaState(), "Ruled", &Ruled);
        EXPECT_EQ(Run("log = {}\n"
                      "function Log(text) log[table.getn(log) + 1] = text end\n"
                      "function Logger(tag) return function(id) Log(tag .. ' ' .. id) end end"),
                  "");
    }
    ~ScriptedRunTest() override
    {
        ResetDialogRuntime();
        PlaybackController::KillAll();
        ScriptManager::Shutdown();
    }

    static std::string Run(const std::string& chunk)
    {
        return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk);
    }
    static void Log(const std::string& text) { Run("Log([[" + text + "]])"); }
    // The log's entries, oldest first, and the log emptied.
    static std::vector<std::string> TakeLog()
    {
        lua_State* L = ScriptManager::GetLuaState();
        std::vector<std::string> out;
        lua_getglobal(L, "log");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        Run("log = {}");
        return out;
    }
    // A global script function that logs "<tag> <id>", added to the list.
    static void Hook(DialogUI::CallbackList& list, const std::string& tag)
    {
        const std::string name = "Hook_" + std::to_string(sHooks++);
        Run(name + " = Logger('" + tag + "')");
        list.PushBack(LUAFunction::ConstructFromName(String(name.c_str())));
    }
    // Every user-interface list logs under its own tag.
    static void HookAll()
    {
        DialogUI& ui = DialogUI::Get();
        Hook(ui.mNewChoiceCallbacks, "choices");
        Hook(ui.mDlgBeginCallbacks, "dialog begin");
        Hook(ui.mDlgEndCallbacks, "dialog end");
        Hook(ui.mBranchBeginCallbacks, "branch begin");
        Hook(ui.mBranchEndCallbacks, "branch end");
        Hook(ui.mItemBeginCallbacks, "item begin");
        Hook(ui.mItemEndCallbacks, "item end");
        Hook(ui.mExchangeBeginCallbacks, "exchange begin");
        Hook(ui.mExchangeEndCallbacks, "exchange end");
    }

    // A chore of that length in the cache under the name.
    Handle<Chore> MakeChore(const char* name, float length)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = name;
        chore->SetLength(length);
        mCache->AddCachedObject(String(name), chore);
        return Handle<Chore>(String(name));
    }

    // A solo item of the resource with an exchange per record (one line each).
    Ptr<DialogItem> MakeItem(const char* name, std::initializer_list<int32_t> records, uint32_t uid = 500)
    {
        Ptr<DialogItem> item = mResource.AddNewSoloItem();
        item->mName = name;
        item->mUID = uid;
        uint32_t next = uid + 1;
        for (int32_t record : records) {
            Ptr<DialogExchange> exchange = item->AddNewExchange();
            exchange->mUID = next++;
            if (record != 0)
                AddLine(*exchange, record);
        }
        return item;
    }

    // A rule on the element that holds or fails on the game logic; its actions set the logic's
    // key `then` when given.
    static void SetRule(DialogBase& element, bool holds, const char* name = "", const char* then = nullptr)
    {
        ::Rule* rule = element.GetRule();
        ASSERT_NE(rule, nullptr);
        GameLogic().SetKeyValue(Symbol("Rule Holds"), true);
        GameLogic().SetKeyValue(Symbol("Rule Fails"), false);
        RuleOnGameLogic(*rule, holds ? "Rule Holds" : "Rule Fails", then);
        rule->mName = name;
    }
    // Ruled(key): the game logic's key as a bool.
    static int Ruled(lua_State* L)
    {
        bool value = false;
        GameLogic().GetKeyValue(Symbol(lua_tostring(L, 1)), value, 1);
        lua_pushboolean(L, value ? 1 : 0);
        return 1;
    }

    PropertySet& Runtime() { return *GetRuntimeDialogLogicProps().GetObject(); }
    // The item's state set, or null.
    PropertySet* StateOf(const DialogItem& item)
    {
        auto* info = Runtime().GetKeyInfo(Symbol(std::to_string(uint32_t(item.mUID)).c_str()), false, false);
        return info != nullptr ? static_cast<PropertySet*>(info->GetValue()) : nullptr;
    }

    // One frame of what the runtime needs: the clocks, the periodic objects, the key changes.
    static void Frame(float seconds)
    {
        PlaybackController::UpdateAll(seconds, seconds);
        Periodic::CallAll();
        PropertySet::ProcessAllModified();
    }

    // Steps (step() is one frame) until the run offers choices and plays no item, or is gone;
    // false when it never offered them.
    template <class Step>
    static bool StepUntilChoices(int32_t id, Step step, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            DialogInstance* run = DialogManager::Get().GetDialogInstance(id);
            if (run == nullptr)
                return false;
            DialogBranchInstance* branch = run->GetCurrentBranchInstance();
            if (branch != nullptr && branch->GetNumChoices() > 0 && branch->GetItemInstance() == nullptr)
                return true;
            step();
        }
        return false;
    }
    // Steps until the run is gone; false when it is still there after the frames.
    template <class Step>
    static bool StepUntilEnd(int32_t id, Step step, int frames)
    {
        for (int i = 0; i < frames && DialogManager::Get().GetDialogInstance(id) != nullptr; ++i)
            step();
        return DialogManager::Get().GetDialogInstance(id) == nullptr;
    }

    static inline int sHooks = 0;
};

}  // namespace dlgtest
