#pragma once
// The common part of the dialog, branch and item instances: the element being run, the run it
// belongs to, the element's background chore and the element's state set. The state set is a
// PropertySet nested in "runtime_dialog_logic.prop" under the element's state name (its mUID in
// decimal unless the owner names it), with the element kind's defaults as its parent, so it is
// saved with the game and outlives the instance. Destroying an instance prunes the set: an empty
// one goes at once; otherwise keys equal to the defaults are dropped and the set is queued for
// removal at the next update, should it be empty by then.

#include "chore/Chore.h"
#include "dialog/scripted/DialogBase.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include <cstdint>

class DialogInstance;
class MetaClassDescription;
class PropertySet;

class DialogElementInstance {
public:
    DialogElementInstance(DialogBase* element, const String& name, int32_t instanceID, int32_t bgChorePriority);
    virtual ~DialogElementInstance();
    // A copy would prune the same state set twice.
    DialogElementInstance(const DialogElementInstance&) = delete;
    DialogElementInstance& operator=(const DialogElementInstance&) = delete;

    // Only the dialog and branch forms have anything to suspend.
    virtual void Suspend() {}
    virtual void Resume() {}
    virtual MetaClassDescription* GetMetaDescription() = 0;
    void* GetMetaObject() { return this; }

    // The state set, created with the element's defaults as parent when missing; null without a
    // runtime set.
    PropertySet* GetStateProps();
    // Whether the runtime set itself holds the state set.
    bool HasState() const;
    int32_t GetInstanceID() const { return mInstanceID; }
    // The run this instance belongs to, or null when it is gone.
    DialogInstance* GetDialogInstance() const;

    // Pushes the element's own background chore on the run once per instance; false when it has
    // none (or it was handled already).
    bool StartBackgroundChore();
    // The chore this instance pushed and the run to pop it from; false when it pushed none or the
    // run is gone.
    bool TakeBackgroundChore(Handle<Chore>& chore, DialogInstance*& owner);
    // Pops the chore this instance pushed from its run.
    void StopBackgroundChore();
    void PruneState();

    // A script text of the element, run as game code; an empty one runs nothing.
    static void RunScript(const String& text);

    int32_t mBGChorePriority = 0;
    bool mbBGChoreStarted = false;
    bool mbSuspended = false;
    bool mbBGChorePushed = false;

protected:
    PropertySet* GetRuntimeSet() const { return mhRuntimeProps.GetObject(); }

    DialogBase* mpBaseElement = nullptr;
    String mName;
    int32_t mInstanceID = -1;
    // Found once: the set stays in the cache, and the name's symbol does not change.
    Handle<PropertySet> mhRuntimeProps;
    Symbol mStateKey;
};

template <class T>
class DialogBaseInstance : public DialogElementInstance {
public:
    DialogBaseInstance(Ptr<T> element, const String& name, int32_t instanceID, int32_t bgChorePriority)
        : DialogElementInstance(element.Get(), name, instanceID, bgChorePriority), mpElement(element)
    {
    }
    Ptr<T> GetElement() const { return mpElement; }

protected:
    Ptr<T> mpElement;
};
