// A scene's render objects: kept in render-layer order, prepared once, and offered to the
// renderer pass by pass (what each pass draws; the renderer walks them).
#include "scene/Scene.h"

#include "scene/Agent.h"
#include "scene/RenderObjectInterface.h"

#include <initializer_list>
#include <iterator>

namespace {

using ObjectList = LinkedList<RenderObjectInterface, 0>;

} // namespace

// An object goes after every object of its layer and of the layers below it. The last object of
// each layer is kept, so that a scene takes its objects in the same time however many it holds.
void Scene::AddRenderObject(RenderObjectInterface* object)
{
    if (object == nullptr)
        return;
    auto above = mRenderLayerTails.upper_bound(object->mRenderLayer);
    RenderObjectInterface* place =
        above == mRenderLayerTails.begin() ? mRenderObjects.GetHead() : ObjectList::Next(std::prev(above)->second);
    mRenderObjects.Insert(place, object);
    mRenderLayerTails[object->mRenderLayer] = object;
}

void Scene::RemoveRenderObject(RenderObjectInterface* object)
{
    if (object == nullptr)
        return;
    // Found by the object, not by its layer: the tail stays right even for an object whose layer
    // was written while it was listed.
    for (auto it = mRenderLayerTails.begin(); it != mRenderLayerTails.end(); ++it) {
        if (it->second != object)
            continue;
        RenderObjectInterface* before = ObjectList::Prev(object);
        if (before != nullptr && before->mRenderLayer == it->first)
            it->second = before;
        else
            mRenderLayerTails.erase(it);
        break;
    }
    mRenderObjects.Remove(object);
}

void Scene::PrepareRenderObjects()
{
    if (mbRenderObjectsPrepared)
        return;
    for (RenderObjectInterface* object = mRenderObjects.GetHead(); object != nullptr; object = ObjectList::Next(object)) {
        if (!object->IsAgentHidden())
            object->Prepare();
    }
    mbRenderObjectsPrepared = true;
}

void Scene::PrepareVisibleScenes()
{
    for (Scene* scene = GetSceneList().GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (!scene->mbHidden)
            scene->PrepareRenderObjects();
    }
}

ScenePass Scene::RenderPass(bool subPass, int32_t pass)
{
    ScenePass drawn;
    if (mbHidden || mRenderPriority < kMinDrawnPriority || mRenderPriority > kMaxDrawnPriority)
        return drawn;
    PrepareRenderObjects();
    const auto steps = [&drawn](std::initializer_list<ScenePass::Step> list) {
        for (const ScenePass::Step& step : list)
            drawn.mSteps[drawn.mStepCount++] = step;
    };
    if (!subPass) {
        steps({{eObjectPassOpaque, eObjectPassOpaque}, {eObjectPassAlpha, eObjectPassAlpha}});
        return drawn;
    }
    switch (pass) {
    case eScenePassGlowSources:
        steps({{eObjectPassGlowingOpaque, eObjectPassOpaque}, {eObjectPassGlowing, eObjectPassAlpha}});
        break;
    case eScenePassSelectionExtents:
        drawn.mbSelectionExtents = true;
        break;
    case eScenePassPreZ:
        steps({{eObjectPassPreZ, eObjectPassOpaque}});
        break;
    default:
        steps({{pass, pass}});
        break;
    }
    return drawn;
}
