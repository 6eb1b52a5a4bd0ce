/*
 * Ties a running dialog element to two things kept elsewhere: its state set inside the runtime
 * property set, and its background chore on the run it belongs to. The constructor fixes the state
 * key that later lookups use, and the destructor prunes the set found under that key. The chore is
 * tracked by two flags: one records that starting it was handled, the other that this instance
 * still has a push to undo.
 */
#include "dialog/scripted/DialogBaseInstance.h"

#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"

DialogElementInstance::DialogElementInstance(DialogBase* element, const String& name, int32_t instanceID,
                                             int32_t bgChorePriority)
    : mBGChorePriority(bgChorePriority), mpBaseElement(element), mName(name), mInstanceID(instanceID)
{
    // An mUID of 42 gives the name "42". This must come before the key is made, since the key is
    // taken from the final name.
    if (mName.Empty() && element != nullptr)
        mName = String::ConstructFromUInt64(uint32_t(element->mUID));
    mStateKey = Symbol(mName.c_str());
    mhRuntimeProps = GetRuntimeDialogLogicProps();
    // A set an earlier instance queued for removal is wanted again.
    if (PropertySet* runtime = GetRuntimeSet())
        runtime->CancelRemoveKey(mStateKey);
}

DialogElementInstance::~DialogElementInstance()
{
    PruneState();
}

// Only a newly made set gets the defaults as parent; one already in place is returned as it
// stands.
PropertySet* DialogElementInstance::GetStateProps()
{
    PropertySet* runtime = GetRuntimeSet();
    if (runtime == nullptr)
        return nullptr;
    const Symbol key = mStateKey;
    MetaClassDescription* setType = GetMetaClassDescription<PropertySet>();
    PropertySet::KeyInfo* info = runtime->GetKeyInfo(key, false, false);
    if (info != nullptr && info->GetValueType() == setType && info->GetValue() != nullptr)
        return static_cast<PropertySet*>(info->GetValue());
    // Missing, or a key of another type (damaged save): a fresh set replaces it.
    if (info != nullptr)
        runtime->RemoveKey(key);
    runtime->AddKey(key, setType);
    // Looked up again because info was null or described the key just removed.
    info = runtime->GetKeyInfo(key, false, false);
    if (info == nullptr || info->GetValueType() != setType || info->GetValue() == nullptr)
        return nullptr;
    auto* state = static_cast<PropertySet*>(info->GetValue());
    if (mpBaseElement != nullptr) {
        Handle<PropertySet> defaults = mpBaseElement->GetDefaultProps();
        if (!defaults.IsEmpty())
            state->AddParent(defaults, false);
    }
    return state;
}

bool DialogElementInstance::HasState() const
{
    PropertySet* runtime = GetRuntimeSet();
    return runtime != nullptr && runtime->ExistKey(mStateKey, false);
}

DialogInstance* DialogElementInstance::GetDialogInstance() const
{
    return DialogManager::Get().GetDialogInstance(mInstanceID);
}

bool DialogElementInstance::StartBackgroundChore()
{
    if (mbBGChoreStarted || mpBaseElement == nullptr)
        return false;
    Handle<Chore> chore = mpBaseElement->GetBackgroundChore(false);
    if (chore.IsEmpty() || chore.GetObject() == nullptr)
        return false;
    // Without the version 2 flag, a chore name the run already holds is not pushed again, and this
    // instance then has nothing to pop later.
    if (DialogInstance* owner = GetDialogInstance()) {
        const String name = chore.GetObjectName();
        if (DialogManager::Get().HasBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2) || !owner->HasBGChore(name)) {
            owner->PushBGChore(name, mBGChorePriority);
            mbBGChorePushed = true;
        }
    }
    // Set even when nothing was pushed, so a second call returns false; the early returns above
    // leave it unset and allow another try.
    mbBGChoreStarted = true;
    return true;
}

bool DialogElementInstance::TakeBackgroundChore(Handle<Chore>& chore, DialogInstance*& owner)
{
    if (!mbBGChorePushed || mpBaseElement == nullptr)
        return false;
    chore = mpBaseElement->GetBackgroundChore(false);
    owner = GetDialogInstance();
    // Cleared even when the run is gone, so one push is handed out at most once.
    mbBGChorePushed = false;
    return owner != nullptr;
}

void DialogElementInstance::StopBackgroundChore()
{
    if (!mbBGChorePushed)
        return;
    Handle<Chore> chore;
    DialogInstance* owner = nullptr;
    if (TakeBackgroundChore(chore, owner) && !chore.IsEmpty())
        owner->PopBGChore(chore.GetObjectName());
    mbBGChorePushed = false;
}

void DialogElementInstance::PruneState()
{
    // GetStateProps would create a missing set, so its presence is tested first.
    if (!HasState())
        return;
    PropertySet* runtime = GetRuntimeSet();
    PropertySet* state = GetStateProps();
    if (runtime == nullptr || state == nullptr)
        return;
    if (state->GetOwnKeyCount() == 0) {
        runtime->RemoveKey(mStateKey);
        return;
    }
    state->RemoveKeysEqualToParents();
    DialogManager::Get().QueueStateSetRemoval(mName);
}

void DialogElementInstance::RunScript(const String& text)
{
    if (!text.Empty())
        ScriptManager::ExecuteCommand(text);
}
