#pragma once
// One named layer of a scene's camera stack: its own stack of cameras, most recently pushed
// first. The scene's base layer is made on activation and named after the scene; a chore that
// drives a camera puts a layer of its own on top while it plays. Entries are weak: a destroyed
// camera leaves a dead entry that the next look at the front prunes.
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/List.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/WeakPtr.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Scene;

class CameraLayer : public ListNode<CameraLayer, 0> {
public:
    CameraLayer(Scene* scene, const String& name, int32_t tag) : mpScene(scene), mName(name), mTag(tag) {}
    CameraLayer(const CameraLayer&) = delete;
    CameraLayer& operator=(const CameraLayer&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // The front camera, once the dead entries before it are gone; null when none is left.
    Camera* GetFirstLiveCamera();
    // On top, unless it is already the front camera (an older entry of it further back stays).
    void PushCamera(Camera* camera);
    // Only the front-most entry of the camera goes.
    void PopCamera(Camera* camera);
    void RemoveCameraEverywhere(Camera* camera);
    // The camera becomes the layer's only one; null empties the layer.
    void SetCamera(Camera* camera);
    // The camera of the scene's agent of that name; an unknown name empties the layer, an
    // agent not made yet changes nothing.
    void SetCameraAgent(const String& agentName);

    const String& GetName() const { return mName; }
    int32_t GetTag() const { return mTag; }
    int GetEntryCount() const { return int(mCameras.size()); }

    Ptr<Scene> mpScene;
    String mName;
    int32_t mTag = 0;
    List<WeakPtr<Camera>> mCameras;
};
