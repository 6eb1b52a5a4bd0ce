#pragma once
// The agent module through which an agent takes part in the selection dimming: it mirrors the
// agent's "Selectable" key, and only the agents whose module is selectable have their screen
// extents drawn into the selection picture. Also the switch of persistent idle behaviour that
// the style code reads. Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>

class Agent;
class PropertySet;

class AfterEffect : public ListNode<AfterEffect, 0> {
public:
    using List = LinkedList<AfterEffect, 0>;

    AfterEffect();
    ~AfterEffect();
    AfterEffect(const AfterEffect&) = delete;
    AfterEffect& operator=(const AfterEffect&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // Binds the module to the agent's "Selectable" key and takes its value at once.
    void SetAgent(const Ptr<Agent>& agent);
    void SetSelectable(bool value) { mSelectable = value; }

    // The agent set-up's attach step: a module for an agent whose properties descend from the
    // module's defaults, added to its node under the empty name.
    static void AttachToAgent(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_after_effect.prop" under the game data's "Properties\Modules\".
    static bool WriteDefaultProperties();
    // The module of the agent's node under the empty name, or null.
    static AfterEffect* Find(Agent& agent);
    static List& GetList();

    Ptr<Agent> mpAgent;
    bool mSelectable = false;
};

// The style code's persistent idle behaviour ("StyleIdleUsePersistentBehavior").
void SetStyleIdlePersistentBehavior(bool on);
bool GetStyleIdlePersistentBehavior();

template <>
struct MetaType<AfterEffect> {
    static const char* TypeInfoName() { return "class AfterEffect"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
