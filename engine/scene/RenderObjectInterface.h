#pragma once
// The base of everything a scene draws (mesh and text render objects): it knows its scene and its
// agent and stands in its scene's list of render objects, ordered by render layer. The scene asks
// it to prepare once and to render pass by pass; what those do is the renderer's. An object
// whose agent is hidden is neither prepared nor drawn.
//
// Main thread only.

#include "foundation/ListNode.h"
#include "meta/MetaType.h"

#include <cstdint>

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0> {
public:
    // Joins the scene's list (a null scene: none).
    RenderObjectInterface(Scene* scene, Agent* agent, int32_t renderLayer = 0);
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    virtual void Prepare() {}
    // Queues the object's drawing for that pass into the renderer's render lists.
    virtual void Render(int32_t /*pass*/) {}
    // Takes its new place in the scene's list.
    virtual void SetRenderLayer(int32_t layer);

    bool IsAgentHidden() const;
    // The scene's list has gone (the scene is being destroyed).
    void ForgetScene() { mpScene = nullptr; }

    int32_t mRenderLayer = 0;
    Scene* mpScene = nullptr;
    Agent* mpAgent = nullptr;
};

// Described for the render objects that derive from it; never made through its description.
template <>
struct MetaType<RenderObjectInterface> {
    static const char* TypeInfoName() { return "class RenderObjectInterface"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
