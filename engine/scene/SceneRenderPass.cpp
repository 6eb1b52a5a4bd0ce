// A scene's render objects: kept in render-layer order, prepared once, and handed to the renderer
// pass by pass.
#include "scene/Scene.h"

#include "scene/Agent.h"
#include "scene/RenderObjectInterface.h"
#include "scene/SceneJoints.h"

#include <iterator>

namespace {

using ObjectList = LinkedList<RenderObjectInterface, 0>;

void Flush(int32_t list)
{
    SceneJoints::Get().FlushRenderList(list);
}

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

void Scene::RenderPass(bool subPass, int32_t pass)
{
    if (mbHidden || mRenderPriority < kMinDrawnPriority || mRenderPriority > kMaxDrawnPriority)
        return;
    PrepareRenderObjects();
    // Each visible object with its pass, then the flush of one render list.
    const auto renderAll = [this](int32_t objectPass) {
        for (RenderObjectInterface* object = mRenderObjects.GetHead(); object != nullptr;
             object = ObjectList::Next(object)) {
            if (!object->IsAgentHidden())
                object->Render(objectPass);
        }
    };
    if (!subPass) {
        for (int32_t objectPass : {eObjectPassOpaque, eObjectPassAlpha}) {
            renderAll(objectPass);
            Flush(objectPass);
        }
        return;
    }
    switch (pass) {
    case eScenePassGlowSources:
        renderAll(eObjectPassGlowingOpaque);
        Flush(eObjectPassOpaque);
        renderAll(eObjectPassGlowing);
        Flush(eObjectPassAlpha);
        break;
    case eScenePassSelectionExtents:
        for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
            Agent* agent = info->mpAgent.Get();
            if (agent != nullptr && !agent->IsHidden())
                SceneJoints::Get().UpdateSelectionExtents(*agent);
        }
        break;
    case eScenePassPreZ:
        renderAll(eObjectPassPreZ);
        Flush(eObjectPassOpaque);
        break;
    default:
        renderAll(pass);
        Flush(pass);
        break;
    }
}
