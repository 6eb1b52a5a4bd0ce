#pragma once
// The base of everything a scene draws (mesh and text render objects): it knows its scene and its
// agent and stands in its scene's list of render objects, ordered by render layer. The scene
// prepares it once; the renderer, walking the scene's visible objects, asks it to render pass by
// pass; what those do is the renderer's. An object whose agent is hidden is neither prepared nor
// drawn. Whatever still names it from the renderer's queue is unbound when it is destroyed.
//
// Main thread only.

#include "foundation/LinkedList.h"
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
class RenderObjectInterface;
class Scene;

// A reference to a render object held outside its scene's list (the renderer's queued draws):
// the object unbinds every reference still bound to it when it is destroyed, whatever its class,
// so that none is left pointing at freed memory.
class RenderObjectReference : public ListNode<RenderObjectReference, 0> {
public:
    RenderObjectReference() = default;
    RenderObjectReference(const RenderObjectReference&) = delete;
    RenderObjectReference& operator=(const RenderObjectReference&) = delete;
    ~RenderObjectReference() { Bind(nullptr); }

    // Leaves the object it named, if any, and names this one (null: none).
    void Bind(RenderObjectInterface* object);
    RenderObjectInterface* Get() const { return mpObject; }

private:
    friend class RenderObjectInterface;
    RenderObjectInterface* mpObject = nullptr;
};

class RenderObjectInterface : public ListNode<RenderObjectInterface, 0> {
public:
    // Joins the scene's list (a null scene: none).
    RenderObjectInterface(Scene* scene, Agent* agent, int32_t renderLayer = 0);
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface&) = delete;
    RenderObjectInterface& operator=(const RenderObjectInterface&) = delete;

    virtual void Prepare() {}
    // Asks to be drawn as itself: the renderer walking the scene takes the request
    // (TakeSelfDrawRequest) and, with the new rendering system, queues one self-drawing item;
    // otherwise it draws the object at once.
    virtual void Render(int32_t pass);
    // Whether Render asked to be drawn as itself since the last call; the renderer asks.
    bool TakeSelfDrawRequest()
    {
        const bool asked = mbSelfDrawRequested;
        mbSelfDrawRequested = false;
        return asked;
    }
    // The object's screen rectangle for the selection dimming; false when it drew none.
    // DrawSelectionExtents stays with the rest of this interface, though nothing in the engine calls it.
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

private:
    friend class RenderObjectReference;
    LinkedList<RenderObjectReference, 0> mReferences;
    bool mbSelfDrawRequested = false;
};

inline void RenderObjectReference::Bind(RenderObjectInterface* object)
{
    if (object == mpObject)
        return;
    if (mpObject != nullptr)
        mpObject->mReferences.Remove(this);
    mpObject = object;
    if (object != nullptr)
        object->mReferences.PushBack(this);
}

// Described for the render objects that derive from it; never made through its description.
template <>
struct MetaType<RenderObjectInterface> {
    static const char* TypeInfoName() { return "class RenderObjectInterface"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
