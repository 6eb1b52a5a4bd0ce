#include "dialog/scripted/DialogManager.h"

#include "dialog/scripted/DialogInstance.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "script/ScriptManager.h"

Handle<PropertySet> GetRuntimeDialogLogicProps()
{
    return SaveGame::GetRuntimeProperties(String(DialogManager::kRuntimePropsName));
}

DialogManager& DialogManager::Get()
{
    static DialogManager sManager;
    return sManager;
}

DialogManager::~DialogManager() = default;

void DialogManager::InitRuntimeDialogLogic()
{
    Handle<PropertySet> runtime = GetRuntimeDialogLogicProps();
    if (HandleObjectInfo* entry = runtime.GetHandleObjectInfo())
        entry->SetNonPurgable(true);
}

void DialogManager::Update()
{
    PruneStateSets();
}

void DialogManager::PruneStateSets()
{
    if (mStateSetsToPrune.IsEmpty())
        return;
    PropertySet* runtime = GetRuntimeDialogLogicProps().GetObject();
    MetaClassDescription* setType = GetMetaClassDescription<PropertySet>();
    for (const String& name : mStateSetsToPrune) {
        if (runtime == nullptr)
            break;
        const Symbol key(name.c_str());
        PropertySet::KeyInfo* info = runtime->GetKeyInfo(key, false, false);
        if (info == nullptr || info->GetValueType() != setType || info->GetValue() == nullptr)
            continue;
        if (static_cast<PropertySet*>(info->GetValue())->GetOwnKeyCount() == 0)
            runtime->RemoveKey(key);
    }
    mStateSetsToPrune.ClearElements();
}

DialogInstance* DialogManager::GetDialogInstance(int32_t id) const
{
    const auto running = mInstances.find(id);
    if (running != mInstances.end())
        return running->second;
    if (id != -1 && id == mStartingID)
        return mStarting.mpInstance;
    const auto pending = mPendingRuns.find(id);
    return pending != mPendingRuns.end() ? pending->second.mpInstance : nullptr;
}

int32_t DialogManager::GetInstanceID(const DialogInstance* instance) const
{
    if (instance == nullptr)
        return -1;
    for (const auto& [id, running] : mInstances) {
        if (running == instance)
            return id;
    }
    if (mStartingID != -1 && mStarting.mpInstance == instance)
        return mStartingID;
    for (const auto& [id, pending] : mPendingRuns) {
        if (pending.mpInstance == instance)
            return id;
    }
    return -1;
}

void DialogManager::CallExchangeRepeatedCallback(uint32_t uid)
{
    if (mExchangeRepeatedCallback.Empty())
        return;
    String command = mExchangeRepeatedCallback;
    command.Append("(");
    command.Append(String::ConstructFromUInt64(uid));
    command.Append(")");
    ScriptManager::ExecuteCommand(command);
}

String DialogManager::RemapAgentName(const String& name) const
{
    const auto found = mChoreAgentRemap.find(name);
    return found != mChoreAgentRemap.end() ? found->second : name;
}
