#pragma once
// The base of everything a scene draws (mesh and text render objects): it knows its scene and its
// agent and stands in its scene's list of render objects, ordered by render layer. The scene asks
// it to prepare once and to render pass by pass; what those do is the renderer's. An object
// whose agent is hidden is neither prepared nor drawn.
//
// Main thread only.

#include "foundation/ListNode.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

// The passes an object renders in (Render, and the render list the scene flushes after them):
// which of its triangle sets draw, and how. The opaque list is sorted by state before it draws;
// the alpha list draws in the order its items came.
enum RenderObjectPass : int32_t {
    eObjectPassOpaque = 0,
    eObjectPassAlpha = 1,
    eObjectPassGlow = 2,            // the glowing sets, each with the glow effect
    eObjectPassGlowing = 4,         // the glowing sets with their own effects
    eObjectPassGlowingOpaque = 5,   // the same, opaque sets only
    eObjectPassPreZ = 6,            // depth only, with the pre-Z effect
};

class Agent;
class PropertySet;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0> {
public:
    // Joins the scene's list (a null scene: none).
    RenderObjectInterface(Scene* scene, Agent* agent, int32_t renderLayer = 0);
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    virtual void Prepare() {}
    // With the new rendering system, queues one self-drawing item; otherwise draws at once.
    virtual void Render(int32_t pass);
    // The object's screen rectangle for the selection dimming; false when it drew none.
    virtual bool DrawSelectionExtents() { return false; }
    // Draws at once with the object's own device calls; objects that only queue effect items
    // draw nothing here.
    virtual void Draw(int32_t /*pass*/) {}
    virtual void SetAgent(Agent* agent) { mpAgent = agent; }
    // Takes its new place in the scene's list, behind the objects of its new layer; the same
    // layer changes nothing.
    virtual void SetRenderLayer(int32_t layer);

    // A process-wide property set no render code keys; other subsystems keep choices there.
    static Handle<PropertySet> GetGlobalProps();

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
