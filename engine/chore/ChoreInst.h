#pragma once
// One playing of a chore: the chore, locked while the instance refers to it, the controller that
// times it, and the world agents its chore agents were bound to. Every instance sits in a
// process-wide list from construction until its controller completes or it is destroyed.
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;
class PlaybackController;

class ChoreInst : public ListNode<ChoreInst, 0> {
public:
    using InstList = LinkedList<ChoreInst, 0>;
    using AgentInstList = LinkedList<ChoreAgentInst, 0>;

    ChoreInst();
    // Storage from the engine heap, as the controller's object owner frees it through the type;
    // null when the heap is out of memory.
    static ChoreInst* Create();
    // An instance plays one controller and holds one lock: it is never copied.
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    // A controller still playing is ended first (end callbacks, completion), so no agent keeps
    // mixing values of agent instances that are about to go.
    ~ChoreInst();

    // Unlocks the previous chore and locks the new one.
    void SetChore(const Handle<Chore>& chore);
    // A chore played inside another: locked like any when the cache holds it; one embedded in
    // its outer chore has no entry and lives as long as the outer chore, which its own
    // instance keeps locked.
    void SetNestedChore(Chore* chore);
    Chore* GetChore() const;
    // Takes the controller and hears of its completion; the previous one is let go of.
    void SetController(PlaybackController* controller);
    // Binds each chore agent, by its name or the remap table's name for it, to a world agent, and
    // plays its agent instance on that agent through the agent's animation manager; a chore agent
    // without one is reported and the rest still play. The remap table may be null.
    void Build(const Map<String, String>* remap);
    // Records which world agent the chore agent was bound to, and makes, appends and starts the
    // agent instance for it; null when either is missing.
    Ptr<ChoreAgentInst> AddAgentInst(const Ptr<ChoreAgent>& choreAgent, const Ptr<Agent>& agent);
    // The first agent instance bound to the agent, or whose agent has that name; null when none.
    Ptr<ChoreAgentInst> FindAgentInstanceOfAgent(const Ptr<Agent>& agent) const;
    Ptr<ChoreAgentInst> FindAgentInstance(const String& agentName) const;
    // The render delay, the navigation cameras and the list: what a finished chore leaves behind.
    void PlaybackCompleted(const PlaybackController& controller);
    // The world agent a chore agent was bound to; the name itself when it was bound to none.
    String RemapAgentName(const String& name) const;

    // The chore step of a frame: every instance whose controller is active, in creation order,
    // each with the chores played inside it.
    static void UpdateAll();
    // Sets every agent instance's resources from the control values at the chore's time.
    void ApplyControlValues();
    // The same, then for every chore played inside this one, outer before inner.
    void ApplyTreeControlValues();
    // Played as a resource of a chore above it (on a clock under that chore's).
    bool IsNested() const;
    // The skips asked of the chore's lines, and of the lines of chores played inside it: each
    // skipped line jumps to its end with its voice cut, every chore of the tree is set at the new
    // time, and the line after it, brought in at once, takes the skips asked past it. (The chore
    // step then makes the lines begun in its update heard from then, as they show in it.)
    void TakeLineSkips();
    // The chore's clock moves on to where its next line begins, past the pause between its lines
    // (a line of a chore playing inside it counts); false when no line begins later.
    bool MoveToNextLine();
    // Where on the chore's clock that next line begins; negative when none does.
    float NextLineTime();
    static const InstList& GetList();

    HandleLock<Chore> mhChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNameMap;
    AgentInstList mAgentInstances;

private:
    void ReleaseController();

    Chore* mpUnheldChore = nullptr;
};

template <>
struct MetaType<ChoreInst> {
    static const char* TypeInfoName() { return "class ChoreInst"; }
    // Owned by its controller's object owner, which deletes it; never copied.
    static const MetaClassOperations* GetObjectOperations();
};
