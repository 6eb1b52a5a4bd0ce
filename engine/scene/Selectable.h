#pragma once
// The agent module that marks the space an agent takes up: a box in the agent's own space, moved
// and turned with its node. The mouse picks agents by it, triggers use it as their zone and test
// it, and walk-box area switching reads it. It is found on the agent's node under the empty name.
//
// Every live selectable is in one list, in creation order; picking and triggers walk it from the
// head, so the older of two equal candidates wins. Main thread only.

#include "foundation/BoundingBox.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <cstdint>

class Agent;
class PropertySet;
struct Vector3;

class Selectable : public ListNode<Selectable, 0> {
public:
    using SelectableList = LinkedList<Selectable, 0>;

    Selectable();
    // A copy of other's box, agent and flags that joins the list; it is bound to no key.
    Selectable(const Selectable& other);
    Selectable& operator=(const Selectable&) = delete;
    ~Selectable();

    // Records come from the selectable pool.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // The module's attach operation: a selectable bound to the agent, owned by its node.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_selectable.prop": the box, "Selection Color" and "Game Selectable".
    static bool WriteModuleDefaults();
    static SelectableList& GetSelectableList();
    // Changes whenever a selectable is made, deleted or bound to another agent.
    static uint64_t GetListGeneration();
    // Creation order: larger is nearer the list's tail.
    uint64_t GetSerial() const { return mSerial; }

    // The selectable under a client pixel among all of them: the scene of highest render
    // priority first, then the nearest along the ray, then the oldest. Hidden agents, hidden
    // scenes and scenes without input never take part, nor (with gameSelectableOnly) agents
    // whose "Game Selectable" is off. Null when nothing is hit.
    static Selectable* Pick(int32_t x, int32_t y, bool gameSelectableOnly);
    // Whether this selectable lies under the pixel, seen through its scene's camera, whatever its
    // flags; false when the scene has no camera.
    bool HitTest(int32_t x, int32_t y);

    // The segment start .. start + 10000 dir against box, both in the box's space: true with the
    // fraction t of the segment at the first crossing. A start inside the box never hits.
    static bool TestSegment(const BoundingBox& box, const Vector3& start, const Vector3& dir, float& t);

    // Hooks the selectable keys of the agent's runtime set and takes their current values.
    void SetAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }

    // The key callbacks: each only stores its value.
    void SetExtentsMin(const Vector3& min);
    void SetExtentsMax(const Vector3& max);
    void SetGameSelectable(bool selectable) { mbGameSelectable = selectable; }

    BoundingBox mBoundingBox;
    Ptr<Agent> mpAgent;
    int32_t mSelectionOrder = 0;
    bool mbGameSelectable = true;

private:
    uint64_t mSerial = 0;

    // The pixel's ray through the agent's scene camera, in the agent's own frame; false without a
    // camera or agent.
    bool MakeLocalRay(int32_t x, int32_t y, Vector3& start, Vector3& dir) const;
};

template <>
struct MetaType<Selectable> {
    static const char* TypeInfoName() { return "class Selectable"; }
    // New and Delete go through the selectable pool.
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
