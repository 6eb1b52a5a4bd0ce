#pragma once
// The dialog suites' fixture: described types registered, a scratch folder for streams, a live
// object cache for property-set parents, a game-logic set in it that the rules test and change,
// empty class registries and node-type bits, and stream helpers.

#include "../meta/MetaStreamTestUtil.h"
#include "DlgNodeFixtures.h"

#include "chore/ChoreJoints.h"
#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "dialog/scripted/DialogUI.h"
#include "animation/PlaybackController.h"
#include "language/Subtitle.h"
#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"
#include "joints/ScriptJointsAlone.h"
#include "language/LanguageJoints.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dlgtest {

using streamtest::Bytes;

// An object made through its type, as the cache and the object owners delete it through its type.
template <class T>
T* NewOf()
{
    return static_cast<T*>(GetMetaClassDescription<T>()->New());
}

class DialogTest : public ::testing::Test {
protected:
    DialogTest()
    {
        Meta::InitializeTypes();
        RegisterTestTypes();
        DlgNodeTypeBits::Clear();
        mCache = std::make_unique<ObjCacheMgr>();
        // The game logic the rules made in a test test and change.
        GetGameLogicProps() = CachedSet("game_logic.prop");
        // What rules, idles, styles and lines ask of the dialogs, answered by the dialogs as in the
        // game; no engine holds the open localizations here.
        mChoreJoints->GetGameLogic = &DialogRuleLinks::CurrentGameLogic;
        mChoreJoints->MakeIdleGroup = &MakeDlgIdleGroup;
        mChoreJoints->GetActiveDialogID = &DialogRuntimeServices::GetActiveDialogID;
        mLanguageJoints->GetCurrentDialogInstanceID = &DialogRuntimeServices::GetCurrentDialogInstanceID;
        mLanguageJoints->GetDialogInstanceFlagByte = &DialogRuntimeServices::GetDialogInstanceFlagByte;
        mLanguageJoints->GetGraphLanguageDB = &DlgGraphServices::GraphLanguageDB;
        mLanguageJoints->GetOwnerDlgName = &DlgGraphServices::OwnerDlgName;
        mLanguageJoints->SetLocalizationOpen = [](const String&, bool) {};
        // A script state a test makes waits for dialogs and controllers as in the game.
        mScriptJoints->AddDialogCallback = &DialogRuntimeServices::AddEndCallback;
        mScriptJoints->RemoveDialogCallback = &DialogRuntimeServices::RemoveEndCallback;
        mScriptJoints->IsDialogRunning = &DialogRuntimeServices::IsRunning;
        mScriptJoints->ModifyControllerRefCount = [](PlaybackController* controller, int delta) {
            PtrModifyRefCount(controller, delta);
        };
        mScriptJoints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
        mScriptJoints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
        mScriptJoints->ControllerAwaitsEnd = &PlaybackController::AwaitsEnd;
    }
    ~DialogTest() override
    {
        DlgNodeTypeBits::Clear();
        ClearNodeClassRegistry();
        ClearChildClassRegistry();
        GetGameLogicProps() = Handle<PropertySet>();
        DlgManager::SetPrefsForTest(nullptr);
        mCache->ClearNonPurgableFlags();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    static PropertySet& GameLogic() { return *GetGameLogicProps().GetObject(); }
    // Makes the rule test and change the game logic: its conditions hold while the logic's key
    // `when` is true, and its actions set the logic's key `then` to true (the logic must hold the
    // key, as a game's does).
    static void RuleOnGameLogic(::Rule& rule, const char* when, const char* then = nullptr)
    {
        const String name(LogicGroup::kGameLogicName);
        LogicGroup::LogicItem& condition = rule.mConditions.mItems[name];
        condition.mName = name;
        condition.SetKeyValue(Symbol(when), true);
        if (then != nullptr) {
            LogicGroup::LogicItem& action = rule.mActions.mItems[name];
            action.mName = name;
            action.SetKeyValue(Symbol(then), true);
        }
        rule.SetLogicProps(GetGameLogicProps());
    }

    // A property set in the cache under the name, for use as a parent.
    Handle<PropertySet> CachedSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(mCache->AddCachedObject(String(name), set));
        return handle;
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            out.push_back(line.text);
        return out;
    }

    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    ScriptJointsAlone mScriptJoints;
    ScopedJoints<ChoreJoints> mChoreJoints;
    ScopedJoints<LanguageJoints> mLanguageJoints;
    std::unique_ptr<ObjCacheMgr> mCache;
};

template <class T>
Bytes Write(T& object)
{
    return WriteBytes(&object, GetMetaClassDescription<T>());
}

// True when the bytes read back into the object and nothing of them is left over.
inline bool ReadBytes(const Bytes& bytes, void* object, MetaClassDescription* type)
{
    MetaStream in;
    if (!in.OpenRead(streamtest::MemoryFile(bytes), String("dialog.bin")))
        return false;
    return Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed &&
           in.GetRemainingBytes() == 0;
}

template <class T>
bool Read(const Bytes& bytes, T& object)
{
    return ReadBytes(bytes, &object, GetMetaClassDescription<T>());
}

// The ids of a set's children, in order.
inline std::vector<DlgObjID> IDs(DlgChildSet& set)
{
    std::vector<DlgObjID> ids;
    for (int i = 0; i < set.GetNumChildren(); ++i)
        ids.push_back(set.GetChild(i)->mDlgObjID);
    return ids;
}

inline DlgObjID ID(uint64_t value)
{
    return DlgObjID(Symbol::FromCrc64(value));
}

} // namespace dlgtest
