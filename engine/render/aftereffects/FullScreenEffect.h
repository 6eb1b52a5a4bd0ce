#pragma once
// The after effects: full-screen effects of the effect library, each reading render-target slots
// and writing one. Every effect a frame asks for becomes a tree of effect passes (the effects
// that write the slots it reads below it), drawn children first; the scenes with after effects
// are drawn into slot 0 and the glow or selection picture into slot 6, the trees combine them,
// and the last tree draws into the back buffer. The frame renderer drives the per-frame calls in
// the order of SceneRenderLoop. Main thread only.

#include "foundation/Color.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;
class Scene;
class ZarnEffectInstance;

class FullScreenEffect {
public:
    FullScreenEffect* mpPrev = nullptr;
    FullScreenEffect* mpNext = nullptr;
    ZarnEffectInstance* mpEffect = nullptr;
    String mName;
    std::vector<int> mInputs;  // the slots read, in binding order
    std::vector<int> mOutputs; // the slots written; only the first is used

    // The eight definitions in order; false at the first whose effect is not registered (those
    // made before it stay). Then no trees and the flags at 3.
    static bool RegisterAll();
    // A definition for a registered effect, appended to the list; null when there is none.
    static FullScreenEffect* Create(const String& name);
    static void DestroyAll();
    // The first definition of exactly that name, or null.
    static FullScreenEffect* Find(const String& name);
    static FullScreenEffect* GetFirst();
    static int GetCount();
};

// A node of a pass tree: the definition it draws and the nodes that write its inputs.
struct FullScreenEffectNode {
    FullScreenEffect* mpEffect = nullptr;
    std::vector<FullScreenEffectNode*> mChildren;

    explicit FullScreenEffectNode(FullScreenEffect* effect) : mpEffect(effect) {}
    ~FullScreenEffectNode();
    FullScreenEffectNode(const FullScreenEffectNode&) = delete;
    FullScreenEffectNode& operator=(const FullScreenEffectNode&) = delete;
};

// Bits of the effect flags.
enum AfterEffectFlag : int { kAfterEffectDepthOfField = 1, kAfterEffectGlow = 2, kAfterEffectDimSelection = 4 };
// Room for this many trees a frame; what is queued beyond it is dropped for that frame.
constexpr int kMaxAfterEffectTrees = 10;

// Per frame, in this order.
void QueueSceneAfterEffects(Scene& scene);
// The scene's active camera when depth of field is on and the camera has it; else null.
Camera* GetSceneDepthOfFieldCamera(Scene& scene);
// Around a scene's colour pass (null after it): while its camera has depth of field, the mesh
// effects write how sharp each pixel is into the scene picture's alpha.
void MarkSceneFocus(Scene* scene);
// Queues the first definition of that name; a name no definition has queues nothing.
void QueueAfterEffect(const String& name);
bool HasQueuedAfterEffects();
size_t GetQueuedAfterEffectCount();
bool BeginAfterEffectFrame(bool queued, bool multisampled);
bool BuildAfterEffectTrees();
int GetAfterEffectTreeCount();
const FullScreenEffectNode* GetAfterEffectTree(int index);
void EndSceneTarget(bool queued, bool multisampled);
// The glow and selection picture that a scene's own passes draw (slot 6, after a push of the
// render target), begun cleared and then popped again, each keeping the viewport the scene draws
// with: a new render target makes the whole target the viewport, and under the forced 16:9 frame
// the picture would then no longer lie over the scene's.
bool BeginSceneSourceTarget(int slot, const Color& clear);
void PopSceneSourceTarget();
bool RenderAfterEffectTree(int index, bool last);
void AfterEffectTreeDone();
void EndAfterEffectFrame();
void ClearAfterEffectQueue();

bool TestAfterEffectFlag(int bit);
int SetAfterEffectFlag(int bit, bool on);
void SetSelectDimAmount(float amount);
float GetSelectDimAmount();

// Binds slot k as an input of the effect: its previous target (under the previous-pass index, or
// under 0 for slot 0) when it has one, else its current texture; slot 6 in place of slot 0 while
// the glow tree's first blur level binds. False when the slot holds no picture of this frame.
bool BindRenderTargetSlot(int slot, ZarnEffectInstance* effect);

// The device's creation and release steps.
void RegisterAfterEffects();
void DestroyAfterEffects();
