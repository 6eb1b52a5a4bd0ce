#pragma once
// Any object placed in a scene: a character, a prop, a camera, a light, the carrier of a scene's
// own properties. An agent has a name that is unique without regard to case, a Node that places
// it in the world and owns its modules, a runtime property set (locked while the agent lives) and
// its scene. Scenes create agents; the next set-up pass gives them the modules their properties
// ask for, hangs them under the carrier their scene properties name and calls the scripts'
// agent-setup functions. Every agent is found by name through one process-wide map.
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Transform.h"
#include "foundation/WeakPointerID.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class Camera;
class FunctionBase;
class Node;
class PropertySet;
class Scene;
struct lua_State;

class Agent : public WeakPointerID, public ListNode<Agent, 0>, public ListNode<Agent, 1> {
public:
    using AllList = LinkedList<Agent, 0>;
    using PendingList = LinkedList<Agent, 1>;

    // A new agent with its node, awaiting set-up; it replaces whatever agent the name map held
    // under its name. Null (with a console line) when no node can be had.
    static Ptr<Agent> Create(const String& name, Scene* scene);
    // What a plain agent holds outside the script runtime (its node, property sets, modules and
    // their records), measured for the demo's actor class: every live agent counts this much
    // against the script memory limit.
    static constexpr uint64_t kScriptMemoryCharge = 8 * 1024;
    // The agent of that name, without regard to case; null when none.
    static Ptr<Agent> FindAgent(std::string_view name);
    // Calls the on-destroy callbacks, lets triggers and scripts forget the agent and deletes it;
    // the reference is cleared.
    static void Destroy(Ptr<Agent>& agent);
    ~Agent() override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    void SetName(const String& name);
    // Also the key callback of "Runtime: Visible". A state the agent already has changes nothing.
    void SetVisible(bool visible);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    bool IsHidden() const { return mbHidden; }
    // Hides or shows the agents carried by this one, at any depth, through its own bones; start
    // (default: the agent's node) is where the walk begins.
    void SetAttachedAgentsHidden(bool hidden, Node* start = nullptr);

    // The runtime set's first parent, the scene property set; empty when it has none.
    Handle<PropertySet> GetParentProps() const;
    // The parents of the scene property set: the sets the agent was made from.
    void GetClassProps(Set<Handle<PropertySet>>& out) const;
    PropertySet* GetRuntimeProps() const { return mhProps.GetObject(); }

    const Transform& GetWorldTransform() const;
    Vector3 GetWorldPosition() const { return GetWorldTransform().mTrans; }
    Quaternion GetWorldRotation() const { return GetWorldTransform().mRot; }
    // A bone of that name first, else a node of that name in the agent's subtree.
    Ptr<Node> FindNode(Symbol name) const;
    // The active camera of the agent's scene; null without a scene or camera.
    Ptr<Camera> GetSceneCamera() const;

    void InitRuntimeVisibility();
    void SetupAgent();
    // The set-up pass over every agent awaiting it; not re-entered from inside itself.
    static void SetupPendingAgents();
    // Deletes the modules and sets the agent up again.
    void ResetModules();
    // Before destruction: carried agents move to this agent's parent (or become roots) and the
    // agent's own node leaves its parent, everything keeping its world place.
    void DetachAllNodes();

    static AllList& GetAgentList();
    static PendingList& GetPendingList();
    static bool IsSettingUp();

    // What makes agents reachable as script values (the script joints): the agent's property set
    // pushed as its cache entry's table (nil without one), and its name.
    static void PushScriptProperties(lua_State* L, void* agent);
    static const char* GetScriptName(void* agent);

    // The set-up pass's last step: each waiting record of the restored save whose agent now
    // exists puts that agent back where it stood, under the node it hung from (its owner's own
    // node for the empty name; left where it is when that agent or node is gone).
    static void PlaceRestoredAgents();

    LinkedList<FunctionBase, 0> mOnDestroyCallbacks;
    String mName;
    bool mbHidden = false;
    bool mbReferenced = false;
    // In its scene's list of removals for the next scene frame; kept here so that queuing many
    // agents in one frame looks at none of the others.
    bool mbQueuedForRemoval = false;
    Ptr<Node> mpNode;
    Ptr<Scene> mpScene;
    HandleLock<PropertySet> mhProps;
    int32_t mScriptObjectCount = 0;

private:
    Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    void CallSetupCallbacks();

    // Run-time only: the set-up pass this agent was last set up in, and a destruction under way.
    uint32_t mSetupPass = 0;
    bool mbBeingDestroyed = false;
};

// Property keys of agents.
namespace AgentKeys {
extern const Symbol kRuntimeVisible;   // "Runtime: Visible" (bool, runtime set)
extern const Symbol kStartVisibility;  // "Scene: Start Visibility" (bool)
extern const Symbol kTransient;        // "Scene: Transient" (bool)
extern const Symbol kAttached;         // "Scene: Attached" (bool)
extern const Symbol kAttachAgent;      // "Scene: Attach Agent" (String)
extern const Symbol kAttachNode;       // "Scene: Attach Node" (Symbol)
} // namespace AgentKeys
