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
class PlaybackController;

class ChoreInst : public ListNode<ChoreInst, 0> {
public:
    using InstList = LinkedList<ChoreInst, 0>;

    // Resets every navigation camera; nothing until one is installed.
    using NavCamReset = void (*)();
    static void InstallNavCamReset(NavCamReset reset);

    ChoreInst();
    // An instance plays one controller and holds one lock: it is never copied.
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    ~ChoreInst();

    // Unlocks the previous chore and locks the new one.
    void SetChore(const Handle<Chore>& chore);
    // Takes the controller and hears of its completion; the previous one is let go of.
    void SetController(PlaybackController* controller);
    // Binds each chore agent, by its name or the remap table's name for it, to a world agent; a
    // chore agent without one is reported and the rest still play. The remap table may be null.
    void Build(const Map<String, String>* remap);
    // Records which world agent the chore agent was bound to.
    void AddAgentInst(const Ptr<ChoreAgent>& choreAgent, const Ptr<Agent>& agent);
    // The render delay, the navigation cameras and the list: what a finished chore leaves behind.
    void PlaybackCompleted(const PlaybackController& controller);
    // The world agent a chore agent was bound to; the name itself when it was bound to none.
    String RemapAgentName(const String& name) const;

    // The chore step of a frame: every instance whose controller is active, in creation order.
    static void UpdateAll();
    static const InstList& GetList();

    HandleLock<Chore> mhChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNameMap;

private:
    void ReleaseController();
};

template <>
struct MetaType<ChoreInst> {
    static const char* TypeInfoName() { return "class ChoreInst"; }
    // Owned by its controller's object owner, which deletes it; never copied.
    static const MetaClassOperations* GetObjectOperations();
};
