// The selection extents of an agent: the screen rectangle of its extents box, drawn into the
// selection picture of the after effects for agents marked selectable.

#include "render/objects/RenderObject_Mesh.h"
#include "render/objects/SelectionExtents.h"

#include "foundation/Vector3.h"
#include "meta/MetaFoundationTypes.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/device/RenderDevice.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>

namespace {

const Symbol& ExtentsMinKey()
{
    static const Symbol sKey("Extents Min");
    return sKey;
}

const Symbol& ExtentsMaxKey()
{
    static const Symbol sKey("Extents Max");
    return sKey;
}

} // namespace

// True is returned only when a rectangle was handed to the render device. An agent that is not
// selectable, lacks one of the two extents keys, has no node or has no active camera draws
// nothing.
bool UpdateSelectionExtents(Agent& agent)
{
    AfterEffect* module = AfterEffect::Find(agent);
    if (module == nullptr || !module->mSelectable)
        return false;
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !props->ExistKey(ExtentsMinKey(), true) || !props->ExistKey(ExtentsMaxKey(), true))
        return false;
    Scene* scene = agent.mpScene.Get();
    Ptr<Camera> camera = scene ? scene->GetActiveCamera() : Ptr<Camera>();
    if (!camera || !agent.mpNode)
        return false;
    Vector3 lo, hi;
    if (!props->GetKeyValue(ExtentsMinKey(), lo) || !props->GetKeyValue(ExtentsMaxKey(), hi))
        return false;

    const Transform& world = agent.mpNode->GetWorldTransform();
    // The bounds start crossed, so the first projected corner replaces all four of them.
    float minX = 9999.0f, minY = 9999.0f, maxX = -9999.0f, maxY = -9999.0f;
    // Each bit of the counter picks lo or hi for one axis: corner 5 is binary 101 and gives hi.x,
    // lo.y, hi.z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        const Vector3 screen = camera->WorldToScreen(world.TransformPoint(local));
        // One corner not in front of the camera drops the whole box, as its projection could not
        // bound anything. Written as a negation, the test also rejects a NaN depth.
        if (!(screen.z > 0.0f))
            return false;
        minX = std::min(minX, screen.x);
        minY = std::min(minY, screen.y);
        maxX = std::max(maxX, screen.x);
        maxY = std::max(maxY, screen.y);
    }

    RenderDevice::Rect area;
    RenderDevice::GetRenderRect(area);
    const float width = float(area.right - area.left), height = float(area.bottom - area.top);
    // Projected coordinates are fractions of the render area: with a width of 1280, minX 0.25 and
    // maxX 0.5 become 320 and 640, a rectangle 320 wide. Truncation can collapse a very thin box
    // to zero, which the next test drops.
    const int left = int(width * minX), top = int(height * minY);
    const int right = int(width * maxX), bottom = int(height * maxY);
    if (right - left <= 0 || bottom - top <= 0)
        return false;
    RenderDevice::DrawDimSelection(left, top, right - left, bottom - top);
    return true;
}

bool RenderObject_Mesh::DrawSelectionExtents()
{
    return mpAgent != nullptr && UpdateSelectionExtents(*mpAgent);
}
