#pragma once
// The agent module that turns its agent's selection box into a zone: once a frame it finds which
// selectables overlap the zone and calls a script function for every one that came in or went
// out. It watches every selectable of its scene, or only the agent named by "Trigger Target
// Name". A hidden agent counts as outside. While disabled nothing is tested and who is inside
// stays as it was.
//
// Every live trigger is in one list, visited in creation order. Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <vector>

class Agent;
class PropertySet;
class Selectable;
struct Transform;

class Trigger : public ListNode<Trigger, 0> {
public:
    using TriggerList = LinkedList<Trigger, 0>;

    Trigger();
    // A copy of other's agent, names, flag and inside list that joins the trigger list (so its
    // destructor finds it there); it is bound to no key.
    Trigger(const Trigger& other);
    Trigger& operator=(const Trigger&) = delete;
    ~Trigger();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // The module's attach operation: a trigger bound to the agent, owned by its node.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_trigger.prop", whose parent is "module_selectable.prop".
    static bool WriteModuleDefaults();
    static TriggerList& GetTriggerList();

    // Once a frame: every trigger in list order.
    static void UpdateAll();
    // Every trigger forgets who is inside, without callbacks.
    static void ClearAll();
    // Every trigger forgets the selectable, without callbacks (it is going away).
    static void RemoveSelectableFromAll(Selectable* selectable);

    // Hooks the trigger keys of the agent's runtime set and takes their current values.
    void SetAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    void Update();
    void TestSelectable(Selectable* own, Selectable* other);
    void FireCallback(Selectable* other, bool entered);
    void RemoveSelectable(Selectable* selectable);
    bool IsInside(const Selectable* selectable) const;
    const std::vector<Selectable*>& GetSelectablesInside() const { return mSelectablesInside; }

    // The key callbacks: each only stores its value.
    void SetEnteredCallback(const String& name) { mEnteredCallback = name; }
    void SetExitedCallback(const String& name) { mExitedCallback = name; }
    void SetTargetName(const String& name) { mTargetName = name; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }

    Ptr<Agent> mpAgent;
    std::vector<Selectable*> mSelectablesInside;  // in the order they came in
    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled = true;

private:
    // TestSelectable with the zone's world placement already taken.
    void TestPlaced(const Selectable& own, const Transform& ownPlace, Selectable* other);
};

template <>
struct MetaType<Trigger> {
    static const char* TypeInfoName() { return "class Trigger"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
