// The selectable module: its pool and list, its keys, the attach operation and module file, the
// type description, and the two ray tests.
#include "scene/Selectable.h"

#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/GPool.h"
#include "foundation/Method1.h"
#include "foundation/Transform.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

using SelectablePool = GPool<Selectable, 1024, 512, -3>;

// Built in place so the pool object outlives every selectable freed at exit.
alignas(SelectablePool) unsigned char sPoolBytes[sizeof(SelectablePool)];
[[maybe_unused]] SelectablePool& sPool = *::new (static_cast<void*>(sPoolBytes)) SelectablePool;

Selectable::SelectableList sSelectables;
// Raised by the constructors, the destructor and SetAgent, so an unchanged value means that none
// of these ran in between. A changed box or game flag does not raise it.
uint64_t sGeneration = 0;
// Counted up before use, so the first serial is 1. A pool block may be handed out again, but its
// new selectable gets a new serial.
uint64_t sNextSerial = 0;

const Symbol kExtentsMin("Extents Min");
const Symbol kExtentsMax("Extents Max");
const Symbol kGameSelectable("Game Selectable");

// Along the ray, in world units, before a box is out of reach.
constexpr float kRayLength = 10000.0f;

// The default box is one unit wide on each axis and centred on the agent's origin.
void FillSelectableDefaults(PropertySet& set)
{
    set.SetKeyValue(kExtentsMin, Vector3(-0.5f, -0.5f, -0.5f));
    set.SetKeyValue(kExtentsMax, Vector3(0.5f, 0.5f, 0.5f));
    set.SetKeyValue(Symbol("Selection Color"), Color(1.0f, 1.0f, 0.0f, 1.0f));
    set.SetKeyValue(kGameSelectable, true);
}

void RegisterSelectableTypes()
{
    GetMetaClassDescription<Selectable>();
}

MetaTypeRegistration sSelectableTypes(MetaTypeGroup::Further, &RegisterSelectableTypes);

float Axis(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

void* Selectable::operator new(std::size_t size) noexcept
{
    // The pool's blocks fit exactly one Selectable, so a larger derived class is turned away. As
    // this operator is noexcept, null makes the new expression yield null without running a
    // constructor.
    if (size != sizeof(Selectable))
        return nullptr;
    return SelectablePool::Alloc(false);
}

void Selectable::operator delete(void* block)
{
    SelectablePool::Free(static_cast<Selectable*>(block));
}

Selectable::SelectableList& Selectable::GetSelectableList()
{
    return sSelectables;
}

uint64_t Selectable::GetListGeneration()
{
    return sGeneration;
}

Selectable::Selectable() : mSerial(++sNextSerial)
{
    ++sGeneration;
    sSelectables.PushBack(this);
}

// The list node is built fresh rather than copied, so the copy enters the list with links of its
// own. It shares the agent but gets its own serial.
Selectable::Selectable(const Selectable& other)
    : ListNode<Selectable, 0>(), mBoundingBox(other.mBoundingBox), mpAgent(other.mpAgent),
      mSelectionOrder(other.mSelectionOrder), mbGameSelectable(other.mbGameSelectable), mSerial(++sNextSerial)
{
    ++sGeneration;
    sSelectables.PushBack(this);
}

Selectable::~Selectable()
{
    // The callbacks hold a raw pointer to this object, so they must go before its memory returns
    // to the pool.
    if (PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    // No trigger may keep a record the pool hands out again.
    Trigger::RemoveSelectableFromAll(this);
    sSelectables.Remove(this);
    ++sGeneration;
    mpAgent = nullptr;
}

// Moves the selectable to another agent, or to none when null is passed. The old agent's callbacks
// go first, otherwise its property changes would still reach this box.
void Selectable::SetAgent(Agent* agent)
{
    if (PropertySet* old = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    mpAgent = agent;
    ++sGeneration;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kExtentsMin, new Method1<Selectable, Vector3>(this, &Selectable::SetExtentsMin));
    props->AddKeyCallback(kExtentsMax, new Method1<Selectable, Vector3>(this, &Selectable::SetExtentsMax));
    props->AddKeyCallback(kGameSelectable, new Method1<Selectable, bool>(this, &Selectable::SetGameSelectable));
    // Runs the callbacks just added, so the box and the game flag take up the agent's present
    // values without waiting for a change.
    props->CallCallbacksOfOwner(this);
}

void Selectable::SetExtentsMin(const Vector3& min)
{
    mBoundingBox.mMin = min;
}

void Selectable::SetExtentsMax(const Vector3& max)
{
    mBoundingBox.mMax = max;
}

void Selectable::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    AgentModules::AttachObject<Selectable>(agent, moduleProps);
}

bool Selectable::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_selectable.prop", &FillSelectableDefaults);
}

// Expects the ray in the box's own frame and gives t as a fraction of kRayLength. For a box from
// -0.5 to 0.5, a start of (0, 0, -5) and a direction of (0, 0, 1), the near face is met at 4.5 /
// 10000, so t is 0.00045, and the far face at 0.00055 loses. On false, t is left alone.
bool Selectable::TestSegment(const BoundingBox& box, const Vector3& start, const Vector3& dir, float& t)
{
    const int startCode = box.Outcode(start);
    // A start inside the box is no hit, so a box around the camera does not catch the pick.
    if (startCode == 0)
        return false;
    const Vector3 end = start + dir * kRayLength;
    const int endCode = box.Outcode(end);
    // An end inside the box counts as a hit at full length, without a search for the face it
    // entered by.
    if (endCode == 0) {
        t = 1.0f;
        return true;
    }
    // A shared bit means both ends lie beyond the same face, so the segment cannot touch the box.
    if ((startCode & endCode) != 0)
        return false;
    // Per axis, the outcode bits for beyond the minimum face and beyond the maximum face.
    static const int kFaces[3][2] = {{4, 8}, {2, 1}, {16, 32}};
    const Vector3 span = end - start;
    // Crossings lie between 0 and 1, so 2 stands for no face hit yet.
    float best = 2.0f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // The outcode names the side a point lies beyond; its bit differing between the ends
            // means the segment crosses that face's plane.
            const int code = kFaces[axis][side];
            // This also protects the division below: ends on different sides of a plane differ
            // along its axis, so the span there is not zero.
            if (((startCode ^ endCode) & code) == 0)
                continue;
            const float face = Axis(side == 0 ? box.mMin : box.mMax, axis);
            const float s = (face - Axis(start, axis)) / Axis(span, axis);
            const Vector3 p = start + span * s;
            bool within = true;
            for (int other = 0; other < 3 && within; ++other) {
                // The point lies on this face by construction, and rounding could put it a hair
                // outside, so only the other two axes are checked.
                if (other == axis)
                    continue;
                const float c = Axis(p, other);
                within = c >= Axis(box.mMin, other) && c <= Axis(box.mMax, other);
            }
            if (within && s < best)
                best = s;
        }
    }
    if (!(best < 2.0f))
        return false;
    t = best;
    return true;
}

namespace {

// The camera's eye and its ray through the pixel, in world space.
void WorldRay(Camera& camera, int32_t x, int32_t y, Vector3& start, Vector3& dir)
{
    Agent* eye = camera.GetAgent();
    start = eye != nullptr ? eye->GetWorldPosition() : Vector3();
    dir = camera.ScreenToWorldRay(float(x), float(y));
}

// A world ray in the agent's own frame.
void ToAgentFrame(const Agent& agent, const Vector3& worldStart, const Vector3& worldDir, Vector3& start, Vector3& dir)
{
    // Undoes the agent's placement: the position is subtracted first, then the rotation reversed.
    // The conjugate is the inverse only for a unit quaternion. Lengths are kept, so t values of
    // different agents can be compared. An unrotated agent at (10, 0, 0) sees a world start of
    // (10, 0, -5) as (0, 0, -5).
    const Transform& place = agent.GetWorldTransform();
    const Quaternion back = place.mRot.Conjugate();
    Quaternion::RotateVector(start, worldStart - place.mTrans, back);
    Quaternion::RotateVector(dir, worldDir, back);
}

} // namespace

// Returns false, with both outputs untouched, when there is no agent or its scene has no camera.
bool Selectable::MakeLocalRay(int32_t x, int32_t y, Vector3& start, Vector3& dir) const
{
    Agent* agent = mpAgent.Get();
    if (agent == nullptr)
        return false;
    Ptr<Camera> camera = agent->GetSceneCamera();
    if (!camera)
        return false;
    Vector3 worldStart;
    Vector3 worldDir;
    WorldRay(*camera, x, y, worldStart, worldDir);
    ToAgentFrame(*agent, worldStart, worldDir, start, dir);
    return true;
}

// Tests this box alone; unlike Pick, it looks at neither hidden state, input nor what lies in
// front.
bool Selectable::HitTest(int32_t x, int32_t y)
{
    Vector3 start;
    Vector3 dir;
    float t = 0.0f;
    return MakeLocalRay(x, y, start, dir) && TestSegment(mBoundingBox, start, dir, t);
}

// Walks the whole list and returns the hit in the scene of highest render priority, and among
// equals the nearest one. A hit at priority 10 and t 0.5 beats one at priority 5 and t 0.001. On
// an equal t the earlier in the list stays; with no hit the result is null.
Selectable* Selectable::Pick(int32_t x, int32_t y, bool gameSelectableOnly)
{
    Selectable* best = nullptr;
    float bestT = 1e7f;
    int32_t bestPriority = -10000;
    // Selectables of one scene share its camera and the camera's ray: both are fetched once for
    // each of the last few scenes met.
    struct SceneRay {
        Scene* mpScene = nullptr;
        Camera* mpCamera = nullptr;
        Vector3 mStart;
        Vector3 mDir;
    };
    SceneRay rays[4];
    int nextRay = 0;
    for (Selectable* s = sSelectables.GetHead(); s != nullptr; s = SelectableList::Next(s)) {
        Agent* agent = s->mpAgent.Get();
        Scene* scene = agent != nullptr ? agent->mpScene.Get() : nullptr;
        if (agent == nullptr || scene == nullptr || agent->mbHidden || scene->IsHidden())
            continue;
        if ((gameSelectableOnly && !s->mbGameSelectable) || !scene->IsInputEnabled())
            continue;
        const int32_t priority = scene->GetRenderPriority();
        // Such a scene can no longer win, so its ray work is saved.
        if (priority < bestPriority)
            continue;
        // Unused entries hold a null scene and cannot match, as the scene is not null here.
        SceneRay* ray = std::find_if(std::begin(rays), std::end(rays), [scene](const SceneRay& r) { return r.mpScene == scene; });
        if (ray == std::end(rays)) {
            ray = &rays[nextRay];
            // Entries are replaced in turn: a fifth scene takes the place of the first, whose ray
            // is worked out again if it comes back.
            nextRay = (nextRay + 1) % int(std::size(rays));
            ray->mpScene = scene;
            // A missing camera is remembered as null too, so the scene's other selectables are
            // skipped without another lookup.
            ray->mpCamera = scene->GetActiveCamera().Get();
            if (ray->mpCamera != nullptr)
                WorldRay(*ray->mpCamera, x, y, ray->mStart, ray->mDir);
        }
        // The agent carrying the camera is left out, so the view cannot pick its own eye.
        if (ray->mpCamera == nullptr || ray->mpCamera->GetAgent() == agent)
            continue;
        Vector3 start;
        Vector3 dir;
        ToAgentFrame(*agent, ray->mStart, ray->mDir, start, dir);
        float t = 0.0f;
        if (!TestSegment(s->mBoundingBox, start, dir, t))
            continue;
        // Lower priorities were dropped above, so t decides only between equal ones.
        if (priority > bestPriority || t < bestT) {
            best = s;
            bestPriority = priority;
            bestT = t;
        }
    }
    return best;
}

const MetaClassOperations* MetaType<Selectable>::GetObjectOperations()
{
    // The first two entries use the class's own new and delete, so objects made through the type
    // description come from the pool and join the list too.
    static constexpr MetaClassOperations sOperations{
        [] { return static_cast<void*>(new Selectable()); },
        [](void* object) { delete static_cast<Selectable*>(object); },
        &MetaDetail::ConstructObject<Selectable>,
        &MetaDetail::CopyConstructObject<Selectable>,
        &MetaDetail::DestroyObject<Selectable>,
        nullptr};
    return &sOperations;
}

void MetaType<Selectable>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is handed pointers to these members, which must outlive this
    // call.
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mbGameSelectable", Meta::OffsetIn(&Selectable::mbGameSelectable), 0,
                     &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[1], "mSelectionOrder", Meta::OffsetIn(&Selectable::mSelectionOrder), 0,
                     &GetMetaClassDescription<int32_t>);
    Meta::InitMember(sMembers[2], "mBoundingBox", Meta::OffsetIn(&Selectable::mBoundingBox), 0,
                     &GetMetaClassDescription<BoundingBox>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
