// Camera layers and the scene's active camera: pushing and popping, the layers that chores put on
// top, the "Active Camera" key and the camera-change callbacks.
#include "scene/CameraLayer.h"

#include "foundation/DeferredRemovals.h"
#include "foundation/Heap.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "foundation/GameClock.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lua.h"
}

void* CameraLayer::operator new(std::size_t size) noexcept
{
    // May yield null, in which case the new expression in Scene::AddCameraLayer gives null as
    // well.
    return GetHeap().Alloc(uint32_t(size));
}

void CameraLayer::operator delete(void* block)
{
    GetHeap().Free(block);
}

// ---- One layer ----

Camera* CameraLayer::GetFirstLiveCamera()
{
    // Asking also tidies: destroyed cameras are dropped from the front until a live one turns up.
    // Dead entries further back stay until they reach the front.
    while (!mCameras.empty()) {
        if (Camera* camera = mCameras.front().Get())
            return camera;
        mCameras.pop_front();
    }
    return nullptr;
}

void CameraLayer::PushCamera(Camera* camera)
{
    // Only a camera already on top is ignored. One lying deeper gets a second entry, and a later
    // pop uncovers the older one.
    if (camera == nullptr || camera == GetFirstLiveCamera())
        return;
    mCameras.push_front(WeakPtr<Camera>(camera));
    if (Scene* scene = mpScene.Get())
        scene->OnActiveCameraChanged();
}

void CameraLayer::PopCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    Scene* scene = mpScene.Get();
    // Has to be asked before the entry goes. Afterwards the scene's cached camera would still name
    // this one until OnActiveCameraChanged clears it.
    const bool wasActive = scene != nullptr && scene->GetActiveCamera().Get() == camera;
    for (auto it = mCameras.begin(); it != mCameras.end(); ++it) {
        if (it->Get() == camera) {
            // Takes out just the entry nearest the top: popping A from A, B, A leaves B, A.
            mCameras.erase(it);
            break;
        }
    }
    if (wasActive)
        scene->OnActiveCameraChanged();
}

void CameraLayer::RemoveCameraEverywhere(Camera* camera)
{
    // Unlike PopCamera this drops all entries of the camera, and the scene is notified even if
    // there were none.
    mCameras.remove_if([camera](const WeakPtr<Camera>& entry) { return entry.Get() == camera; });
    if (Scene* scene = mpScene.Get())
        scene->OnActiveCameraChanged();
}

void CameraLayer::SetCamera(Camera* camera)
{
    // Setting the sole camera again must not run the change callbacks.
    if (camera != nullptr && mCameras.size() == 1 && mCameras.front().Get() == camera)
        return;
    mCameras.clear();
    // The list is empty at this point, so PushCamera cannot take its early exit and does the
    // notifying itself.
    if (camera != nullptr)
        PushCamera(camera);
    else if (Scene* scene = mpScene.Get())
        scene->OnActiveCameraChanged();
}

void CameraLayer::SetCameraAgent(const String& agentName)
{
    Scene* scene = mpScene.Get();
    Scene::AgentInfo* info = scene != nullptr ? scene->FindAgentInfo(agentName.View()) : nullptr;
    // An unknown agent empties the layer, and so does an agent without a camera below. A known
    // agent that does not exist at the moment leaves the layer as it is.
    if (info == nullptr) {
        SetCamera(nullptr);
        return;
    }
    Agent* agent = info->mpAgent.Get();
    if (agent == nullptr)
        return;
    SetCamera(agent->mpNode ? agent->mpNode->GetObject<Camera>(Symbol(), false) : nullptr);
}

// ---- The scene's layers ----

CameraLayer* Scene::AddCameraLayer(const String& name, int32_t tag)
{
    CameraLayer* layer = new CameraLayer(this, name, tag);
    // The front of the list is searched first, so the newest layer outranks the older ones.
    // Nothing is announced until a camera is put on it.
    if (layer != nullptr)
        mCameraLayers.PushFront(layer);
    return layer;
}

void Scene::RemoveCameraLayer(const String& name, int32_t tag)
{
    // Noted while the layer still exists, because the comparison below needs the camera that was
    // active before the removal.
    const Ptr<Camera> noted = GetActiveCamera();
    CameraLayer* layer = mCameraLayers.GetHead();
    while (layer != nullptr && !(layer->mName == name && layer->mTag == tag))
        layer = LinkedList<CameraLayer, 0>::Next(layer);
    if (layer == nullptr)
        return;
    const bool changes = noted && noted.Get() == layer->GetFirstLiveCamera();
    mCameraLayers.Remove(layer);
    delete layer;
    // Comes after the deletion, so that the new search cannot find the removed layer.
    if (changes)
        OnActiveCameraChanged();
    GameClock::RequestFrameSkip(1);
}

void Scene::DeleteCameraLayers()
{
    mCameraLayers.DeleteAll();
    // The cache would otherwise go on giving a camera from a deleted layer. No callbacks run here.
    mpActiveCamera.Reset();
}

void Scene::PushCamera(Camera* camera)
{
    // Pushed cameras go to the base layer, so a live camera on a layer in front of it stays
    // active. Without a base layer the push is dropped.
    if (CameraLayer* base = GetBaseCameraLayer())
        base->PushCamera(camera);
}

void Scene::PopCamera(Camera* camera)
{
    if (CameraLayer* base = GetBaseCameraLayer())
        base->PopCamera(camera);
}

void Scene::RemoveCameraEverywhere(Camera* camera)
{
    if (CameraLayer* base = GetBaseCameraLayer())
        base->RemoveCameraEverywhere(camera);
}

void Scene::SetCamera(Camera* camera)
{
    if (CameraLayer* base = GetBaseCameraLayer())
        base->SetCamera(camera);
}

// ---- The active camera ----

Ptr<Camera> Scene::GetActiveCamera()
{
    // A cached camera is returned without a look at the layers, so code that changes them has to
    // call OnActiveCameraChanged.
    if (Camera* cached = mpActiveCamera.Get())
        return cached;
    for (CameraLayer* layer = mCameraLayers.GetHead(); layer != nullptr; layer = LinkedList<CameraLayer, 0>::Next(layer)) {
        if (Camera* camera = layer->GetFirstLiveCamera()) {
            mpActiveCamera = camera;
            return camera;
        }
    }
    return nullptr;
}

void Scene::OnActiveCameraChanged()
{
    // Cleared before the early exits, so the next request searches again even when no callback is
    // run.
    mpActiveCamera.Reset();
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr || mCameraChangeCallbacks.GetSize() == 0)
        return;
    const Ptr<Camera> camera = GetActiveCamera();
    const Agent* agent = camera ? camera->GetAgent() : nullptr;
    if (agent == nullptr)
        return;
    // Copies: a callback may rename the agent, add callbacks or remove the scene.
    const String agentName = agent->mName;
    WeakPtr<Scene> self(this);
    // A callback failing inside an engine function jumps over that function's leaving of the
    // removal walk; the depth found here comes back, or every later removal request would wait.
    DeferredRemovals::Mend mend;
    // The scene is tested before its members are touched, and the size is read on each pass, since
    // the previous callback may have changed either.
    for (int i = 0; self && i < mCameraChangeCallbacks.GetSize(); ++i) {
        // A copy, because a callback that adds another may move the array's storage.
        const String function = mCameraChangeCallbacks[i];
        if (function.Empty() || !lua_checkstack(L, 2))
            continue;
        const int top = lua_gettop(L);
        ScriptManager::PushGlobalRaw(L, function.c_str());
        lua_pushlstring(L, agentName.c_str(), agentName.Length());
        // An error in the callback is dropped.
        lua_pcall(L, 1, 0, 0);
        // Brings the stack back to its height whether or not the call left an error message.
        lua_settop(L, top);
    }
}

void Scene::SetActiveCameraKey(const String& value)
{
    const std::string_view text = value.View();
    const size_t colon = text.find(':');
    // "cutscene:Guy" puts agent Guy on the layers named cutscene. Without a colon the whole text
    // is both layer and agent name, and ":Guy" is ignored.
    const std::string_view layerPart = colon == std::string_view::npos ? text : text.substr(0, colon);
    const std::string_view agentPart = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (layerPart.empty())
        return;
    const String agentName(agentPart);
    CameraLayer* base = GetBaseCameraLayer();
    LinkedList<CameraLayer, 0>::Walk layers(mCameraLayers);
    while (CameraLayer* layer = layers.Next()) {
        // An empty agent name must not clear the base layer, while other layers of that name still
        // receive it.
        if (layer == base && agentPart.empty())
            continue;
        if (layer->mName.View() == layerPart)
            layer->SetCameraAgent(agentName);
    }
}

void Scene::AddCameraChangeCallback(const String& functionName)
{
    // Duplicates are kept, so a function added twice is called twice per change.
    mCameraChangeCallbacks.AppendElement(functionName);
}

// ---- Agents ----

Ptr<Camera> Agent::GetSceneCamera() const
{
    Scene* scene = mpScene.Get();
    return scene != nullptr ? scene->GetActiveCamera() : nullptr;
}
