#pragma once
// The agent module that makes an agent react when the cursor passes over it: while the cursor
// rests on the agent, the cursor takes the agent's "Rollover Cursor Props", or the game's
// rolled-on and rolled-off script functions are told instead (they replace the engine's cursor
// switching, they do not add to it). The module's other keys (text, colours, mesh) are read by
// the rollover script functions.
//
// The roll-over itself is engine-wide: one rolled-on agent, held weakly, so an agent that goes
// away gets no rolled-off call. Main thread only.

#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>

class Agent;
class PropertySet;

class Rollover {
public:
    Rollover() = default;
    // A copy of other's agent and cursor set (locked once more); it is bound to no key.
    Rollover(const Rollover& other);
    Rollover& operator=(const Rollover&) = delete;
    ~Rollover();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // The module's attach operation: a rollover bound to the agent, owned by its node.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_rollover.prop".
    static bool WriteModuleDefaults();

    // Hooks "Rollover Cursor Props" of the agent's runtime set, takes its value and loads the
    // set it names, so the first roll-over does not wait for it.
    void SetAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    // The key callback: the lock moves from the old set to the new one.
    void SetCursorProps(const Handle<PropertySet>& props);
    const Handle<PropertySet>& GetCursorProps() const { return mhCursorProps; }

    // ---- The cursor roll-over (RenderDevice::CursorRollOn and CursorRollOff switch it) ----
    static Agent* GetRolledOnAgent();
    static void SetRolledOnAgent(Agent* agent);

    // Empty names give the cursor switching back to the engine.
    static void SetRolledOnCallback(const String& name);
    static void SetRolledOffCallback(const String& name);
    static const String& GetRolledOnCallback();
    static const String& GetRolledOffCallback();
    // The script state closes: both names go.
    static void ClearCallbacks();

    // Forgets the rolled-on agent without a rolled-off call, so whatever lies under the cursor
    // rolls on afresh; the input mapping forgets its agent under the cursor too.
    static void ResetStatus();

    Ptr<Agent> mpAgent;
    HandleLock<PropertySet> mhCursorProps;
};

template <>
struct MetaType<Rollover> {
    static const char* TypeInfoName() { return "class Rollover"; }
};
