/*
 * Draws a frame's full-screen after effects. Registered definitions form one linked list, each
 * naming the picture slots it reads and the slot it writes. Scenes queue definitions by name,
 * BuildAfterEffectTrees turns each queued one into a tree whose children write what their parent
 * reads, and DrawNode draws children before parents. BeginAfterEffectFrame looks through the
 * queue, so it comes after queueing and before building, which empties the queue. Between trees,
 * AfterEffectTreeDone hands on the new scene picture and keeps the blur pictures a later tree can
 * use again.
 */
#include "render/aftereffects/FullScreenEffect.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Matrix4.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectSmallBinders.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

struct Definition {
    const char* mpName;
    std::vector<int> mInputs;
    int mOutput;
};

// The slot numbers chain the definitions together: FX_Glow reads slot 4, written by
// FX_GaussianBlurX4, which reads slot 3, and so on down to FX_GaussianBlurX1, which reads slot 0.
// FX_DepthOfField reads slots 2 and 1, so the first blur level stands in its tree twice but is
// drawn once.
const Definition kDefinitions[] = {
    {"FX_Simple", {0}, 0},
    {"FX_GaussianBlurX1", {0, 10}, 1},
    {"FX_GaussianBlurX2", {1, 10}, 2},
    {"FX_GaussianBlurX3", {2, 10}, 3},
    {"FX_GaussianBlurX4", {3, 10}, 4},
    {"FX_DepthOfField", {0, 2, 1}, 0},
    {"FX_Glow", {0, 4}, 0},
    {"FX_DimSelection", {6, 0}, 0},
};

struct State {
    FullScreenEffect* mpHead = nullptr;
    FullScreenEffect* mpTail = nullptr;
    int mCount = 0;
    std::deque<FullScreenEffect*> mQueue;
    // Filled from index 0 without gaps, mTreeCount of them in use. The trees own their nodes but
    // not the definitions the nodes point at.
    FullScreenEffectNode* mTrees[kMaxAfterEffectTrees] = {};
    int mTreeCount = 0;
    unsigned mFlags = 0;
    float mDimAmount = 0.0f;
    // On only while DrawNode binds the inputs of the first blur level in a glow tree;
    // BindRenderTargetSlot then hands out slot 6 in place of slot 0.
    bool mbGlowSource = false;
    String mCurrentTree;
    // Stays -1 until the frame's first tree is drawn; AfterEffectTreeDone searches for later trees
    // from the index after it.
    int mCurrentTreeIndex = -1;
    // What each slot's picture of this frame was drawn from (SourceKey), 0 when not known.
    uint32_t mSourceKeys[RenderTargetSlot::kSlotCount] = {};
};

// Made on the first call, so code running at start-up can use it whatever order the files are
// initialised in.
State& S()
{
    static State sState;
    return sState;
}

// Deleting a root frees its whole tree, so pointers got from GetAfterEffectTree are dead after
// this.
void DeleteTrees()
{
    State& s = S();
    for (FullScreenEffectNode*& tree : s.mTrees) {
        delete tree;
        tree = nullptr;
    }
    s.mTreeCount = 0;
}

bool Named(const FullScreenEffect& effect, const char* name) { return std::strcmp(effect.mName.c_str(), name) == 0; }

void Queue(const char* name) { QueueAfterEffect(String(name)); }

// The earliest registered writer wins. Slot 0 has several writers, but BuildNode skips it and
// never asks for it here.
FullScreenEffect* FindWriter(int slot)
{
    for (FullScreenEffect* effect = S().mpHead; effect; effect = effect->mpNext)
        for (int output : effect->mOutputs)
            if (output == slot)
                return effect;
    return nullptr;
}

bool BuildNode(FullScreenEffectNode& node, int depth)
{
    // The registered definitions nest four deep; a loop in added ones must not run away.
    if (depth > 16) {
        ConsoleLine(0, "Render") << "After effects: the inputs of " << node.mpEffect->mName << " lead round in a circle";
        return false;
    }
    for (int input : node.mpEffect->mInputs) {
        // No child is needed for these: slot 0 comes from the scenes or the tree before, slot 6 is
        // filled outside the trees, and the previous-pass index stands for the node's own passes.
        if (input == 0 || input == 6 || input == RenderTargetSlot::kPreviousPassIndex)
            continue;
        FullScreenEffect* writer = FindWriter(input);
        if (writer == nullptr) {
            ConsoleLine(0, "Render") << "After effects: nothing writes slot " << input << ", which "
                                     << node.mpEffect->mName << " reads";
            return false;
        }
        auto* child = new FullScreenEffectNode(writer);
        // The child joins its parent before its own inputs are followed, so when a deeper level
        // fails, deleting the root frees this child too.
        node.mChildren.push_back(child);
        if (!BuildNode(*child, depth + 1))
            return false;
    }
    return true;
}

bool AnyOutputValid(const FullScreenEffect& effect)
{
    for (int output : effect.mOutputs)
        if (RenderTargetSlot::Get(output)->mbValid)
            return true;
    return false;
}

bool ReadsGlowSource(const FullScreenEffect& effect, const String& tree)
{
    // The root's name decides: under FX_DepthOfField the same blur level reads the scene picture
    // instead.
    return Named(effect, "FX_GaussianBlurX1") && std::strcmp(tree.c_str(), "FX_Glow") == 0;
}

// Every blur level comes down to one of two pictures: the glow source (slot 6), the same through
// all the trees of a frame, or the scene picture (slot 0), which each tree but the last redraws.
// A level drawn from the glow source is therefore the same picture for every glow tree of the
// frame (two scenes with glow make two), and is drawn once.
constexpr uint32_t kGlowSourceKey = 1;

// What a node draws from under the tree of that index and root name: the glow source, or that
// tree's scene picture.
uint32_t SourceKey(const FullScreenEffectNode& node, int tree, const String& root)
{
    bool glowOnly = true;
    size_t child = 0;
    // Inputs and children are walked in step. BuildNode made one child for each input it did not
    // skip, in the same order, so the slots skipped here must stay the same as there.
    for (int input : node.mpEffect->mInputs) {
        if (input == 0)
            glowOnly = glowOnly && ReadsGlowSource(*node.mpEffect, root);
        else if (input != 6 && input != RenderTargetSlot::kPreviousPassIndex)
            glowOnly = glowOnly && child < node.mChildren.size() &&
                       SourceKey(*node.mChildren[child++], tree, root) == kGlowSourceKey;
    }
    // Tree 0 gives 2 and tree 1 gives 3, so no two trees share a scene key and none equals the
    // glow key. The second blur level gets 1 through its child in a glow tree, but 3 under a depth
    // of field tree at index 1.
    return glowOnly ? kGlowSourceKey : kGlowSourceKey + 1 + uint32_t(tree < 0 ? 0 : tree);
}

int FirstOutput(const FullScreenEffect& effect)
{
    // A result of 0 or more can index mSourceKeys directly; -1 stands for no output or a slot
    // number outside the table.
    const int output = effect.mOutputs.empty() ? -1 : effect.mOutputs[0];
    return output >= 0 && output < RenderTargetSlot::kSlotCount ? output : -1;
}

// Whether the child's output already holds what the child would draw in the tree of that index:
// drawn earlier in the same tree, or from the glow source by an earlier tree. (A slot marked valid
// by no node counts as drawn, as it always did.)
bool HoldsPicture(const FullScreenEffectNode& child, int tree, const String& root)
{
    if (!AnyOutputValid(*child.mpEffect))
        return false;
    const int output = FirstOutput(*child.mpEffect);
    const uint32_t key = output >= 0 ? S().mSourceKeys[output] : 0;
    // With FX_Glow as tree 0 and FX_DepthOfField as tree 1, a slot 2 still holding key 1 does not
    // match key 3, so the blur is drawn afresh from the scene picture.
    return key == 0 || key == SourceKey(child, tree, root);
}

// The blur slots holding a picture of the glow source that a later tree of this frame reads.
void CollectGlowPictures(const FullScreenEffectNode& node, int tree, const String& root, unsigned& keep)
{
    for (const FullScreenEffectNode* child : node.mChildren) {
        const int output = FirstOutput(*child->mpEffect);
        // DrawNode does not go below a child whose picture is held, so the walk stops there too.
        // With slot 4 held, keep gains 1 << 4 = 16 and slots 1 to 3 are not asked for on that
        // branch.
        if (output > 0 && output != 6 && RenderTargetSlot::Get(output)->mbValid &&
            S().mSourceKeys[output] == kGlowSourceKey && SourceKey(*child, tree, root) == kGlowSourceKey)
            keep |= 1u << output;
        else
            CollectGlowPictures(*child, tree, root, keep);
    }
}

// The render target and depth-stencil surface that a node pushed, popped again on every road
// out of it.
class TargetPush {
public:
    void Push()
    {
        RenderDevice::PushRenderTarget();
        RenderDevice::PushDepthStencil();
        mbPushed = true;
    }
    // A second call does nothing, which lets DrawNode pop ahead of the final pass and again at its
    // end.
    void Pop()
    {
        if (!mbPushed)
            return;
        RenderDevice::PopRenderTarget();
        RenderDevice::PopDepthStencil();
        mbPushed = false;
    }
    ~TargetPush() { Pop(); }

private:
    bool mbPushed = false;
};

// Whether every pass of an effect draws every texel of its output: a target change makes the
// whole target the viewport, and a single pass's back-buffer viewport is refused by a target it
// does not fit in. Filling such a target black first costs as much as a pass's writes for nothing.
bool CoversTarget(int slot, unsigned passes)
{
    if (passes > 1)
        return true;
    int width = 0, height = 0;
    RenderDevice::GetScreenSize(width, height);
    const RenderTargetSlot& s = *RenderTargetSlot::Get(slot);
    // With a 1280 by 720 screen, a 640 by 360 target refuses the viewport and is covered whole,
    // and an equal target is covered exactly. A 2048 by 1024 target accepts it and would keep
    // texels no pass writes, so the answer is false and the caller clears.
    const bool fits = uint32_t(width) <= s.mWidth && uint32_t(height) <= s.mHeight;
    return !fits || (uint32_t(width) == s.mWidth && uint32_t(height) == s.mHeight);
}

bool BeginOutput(int slot, ZarnEffectInstance* effect, bool clear)
{
    return BeginRenderTargetSlot(slot, effect, true, false, Color(0.0f, 0.0f, 0.0f, 1.0f), clear);
}

// Draws the children whose pictures are not there yet, binds the inputs, then runs the effect's
// passes, swapping the output's two textures between them. The flag last is passed on as false to
// children, so it only ever holds for a root; the final pass of such a root goes into the render
// target that was set on entry instead of into the slot. False means that this node or one below
// it could not be drawn.
bool DrawNode(FullScreenEffectNode& node, bool last)
{
    State& s = S();
    for (FullScreenEffectNode* child : node.mChildren) {
        if (!HoldsPicture(*child, s.mCurrentTreeIndex, s.mCurrentTree) && !DrawNode(*child, false))
            return false;
    }
    FullScreenEffect& definition = *node.mpEffect;
    ZarnEffectInstance* instance = definition.mpEffect;
    ZarnEffect* effect = instance != nullptr ? instance->GetEffect() : nullptr;
    if (effect == nullptr || definition.mOutputs.empty()) {
        ConsoleLine(0, "Render") << "After effects: " << definition.mName << " has no effect to draw with";
        return false;
    }
    const bool glowSource = ReadsGlowSource(definition, s.mCurrentTree);
    if (glowSource)
        s.mbGlowSource = true;
    effect->SetMatrixParameter(kParamWorldViewProjectionMatrix, MatrixOrthoOffCenterLH(0.0f, 1.0f, 0.0f, 1.0f, 0.01f, 100.0f));
    effect->SetFloatParameter(kParamDimSelectionIntensity, s.mDimAmount);
    for (int input : definition.mInputs) {
        if (input == RenderTargetSlot::kPreviousPassIndex)
            continue;
        if (!BindRenderTargetSlot(input, instance)) {
            // Switched off on both ways out of the binding, or a later bind of slot 0 would get
            // the glow source instead of the scene picture.
            s.mbGlowSource = false;
            ConsoleLine(0, "Render") << "After effects: " << definition.mName << " reads slot " << input
                                     << ", which holds no picture this frame";
            return false;
        }
    }
    s.mbGlowSource = false;

    const String technique;
    const unsigned passes = instance->GetPassCount(technique);
    if (passes > 0)
        instance->Begin(nullptr, technique);
    const int output = definition.mOutputs[0];
    const int keyed = FirstOutput(definition);
    // The old key goes before drawing starts and a new one is set only on success, so a former key
    // never stands beside new contents.
    if (keyed >= 0)
        s.mSourceKeys[keyed] = 0;
    if (passes > 1)
        RenderTargetSlot::PrepareMultiPass(output, passes);
    const bool clear = !CoversTarget(output, passes);
    TargetPush push;
    bool ok = true;
    // Only a last root with a single pass skips this and draws straight into the target already
    // set.
    if (!last || passes > 1) {
        push.Push();
        ok = BeginOutput(output, instance, clear);
    }
    for (unsigned pass = 0; ok && pass < passes; ++pass) {
        if (passes == 1)
            RenderDevice::SetFullViewport();
        instance->BeginPass(pass);
        RenderDevice::DrawFullscreenQuad();
        instance->EndPass();
        RenderTargetSlot::Get(output)->mbValid = 1;
        // The picture just drawn becomes the next pass's input; without the swap that pass would
        // read the texture it writes.
        if (passes > 1 && pass < passes - 1)
            ok = RenderTargetSlot::Swap(output) && BindRenderTargetSlot(output, instance);
        if (!ok || passes == 1)
            continue;
        // With three passes in a last root, pass 0 is followed by a new output, pass 1 by the pop,
        // and pass 2 then draws into the target set on entry. With two passes the pop comes right
        // after pass 0.
        if (last) {
            if (pass + 2 == passes)
                push.Pop();
            else if (pass + 2 < passes)
                ok = BeginOutput(output, instance, clear);
        } else if (pass + 1 < passes) {
            ok = BeginOutput(output, instance, clear);
        }
    }
    if (passes > 0)
        instance->End();
    RenderDevice::EndFullscreenQuad();
    if (ok && !last)
        RenderTargetSlot::Get(output)->mbValid = 1;
    // Does nothing if the loop has already popped; otherwise it restores the caller's target
    // before the slot's second texture is given up.
    push.Pop();
    if (passes > 1)
        RenderTargetSlot::ReleaseSecond(output);
    if (ok && keyed >= 0)
        s.mSourceKeys[keyed] = SourceKey(node, s.mCurrentTreeIndex, s.mCurrentTree);
    return ok;
}

} // namespace

// Each node owns its children, so this runs down the whole tree; the definitions belong to the
// list and stay.
FullScreenEffectNode::~FullScreenEffectNode()
{
    for (FullScreenEffectNode* child : mChildren)
        delete child;
}

bool FullScreenEffect::RegisterAll()
{
    for (const Definition& definition : kDefinitions) {
        FullScreenEffect* effect = Create(String(definition.mpName));
        // Definitions made before the missing one stay in the list, and the flags are set only
        // once the whole table is in.
        if (effect == nullptr) {
            ConsoleLine(0, "Render") << "After effects: the effect " << definition.mpName << " is not registered";
            return false;
        }
        effect->mInputs = definition.mInputs;
        effect->mOutputs = {definition.mOutput};
    }
    DeleteTrees();
    S().mFlags = kAfterEffectDepthOfField | kAfterEffectGlow;
    return true;
}

// Returns null and leaves the list alone when no effect instance has that name. New definitions go
// to the tail without a search for an equal name, and Find returns the earliest.
FullScreenEffect* FullScreenEffect::Create(const String& name)
{
    ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol(name));
    if (instance == nullptr)
        return nullptr;
    State& s = S();
    auto* effect = new FullScreenEffect();
    effect->mpEffect = instance;
    effect->mName = name;
    effect->mpPrev = s.mpTail;
    if (s.mpTail)
        s.mpTail->mpNext = effect;
    else
        s.mpHead = effect;
    s.mpTail = effect;
    ++s.mCount;
    return effect;
}

void FullScreenEffect::DestroyAll()
{
    State& s = S();
    // Queued definitions and built trees point at the definitions.
    s.mQueue.clear();
    DeleteTrees();
    while (FullScreenEffect* effect = s.mpHead) {
        s.mpHead = effect->mpNext;
        delete effect;
    }
    s.mpTail = nullptr;
    s.mCount = 0;
}

FullScreenEffect* FullScreenEffect::Find(const String& name)
{
    for (FullScreenEffect* effect = S().mpHead; effect; effect = effect->mpNext)
        if (std::strcmp(effect->mName.c_str(), name.c_str()) == 0)
            return effect;
    return nullptr;
}

FullScreenEffect* FullScreenEffect::GetFirst() { return S().mpHead; }

int FullScreenEffect::GetCount() { return S().mCount; }

// The dim flag is worked out afresh from the dim amount on each call, so setting it by hand does
// not last. Dimming takes the place of glow, and both draw on slot 6. With depth of field on, an
// amount of 0.5 queues FX_DepthOfField then FX_DimSelection, while 0 queues FX_Glow (if its flag
// is set) then FX_DepthOfField. The order counts, since each tree works on the picture the one
// before it left.
void QueueSceneAfterEffects(Scene& scene)
{
    SetAfterEffectFlag(kAfterEffectDimSelection, S().mDimAmount > 0.0f);
    const bool dim = TestAfterEffectFlag(kAfterEffectDimSelection);
    if (TestAfterEffectFlag(kAfterEffectGlow) && !dim)
        Queue("FX_Glow");
    if (GetSceneDepthOfFieldCamera(scene) != nullptr)
        Queue("FX_DepthOfField");
    if (dim)
        Queue("FX_DimSelection");
}

Camera* GetSceneDepthOfFieldCamera(Scene& scene)
{
    if (!TestAfterEffectFlag(kAfterEffectDepthOfField))
        return nullptr;
    Ptr<Camera> camera = scene.GetActiveCamera();
    return camera && camera->IsDOFEnabled() ? camera.Get() : nullptr;
}

void MarkSceneFocus(Scene* scene)
{
    // Null is passed on as well, so a scene without depth of field does not keep the camera of the
    // scene before it.
    ZarnEffectAfterEffectInterface::SetFocusCamera(scene != nullptr ? GetSceneDepthOfFieldCamera(*scene) : nullptr);
}

void QueueAfterEffect(const String& name)
{
    // An unknown name is dropped silently. The same definition may be queued several times, as by
    // two scenes with glow, and gets a tree for each.
    if (FullScreenEffect* effect = FullScreenEffect::Find(name))
        S().mQueue.push_back(effect);
}

bool HasQueuedAfterEffects() { return !S().mQueue.empty(); }

size_t GetQueuedAfterEffectCount() { return S().mQueue.size(); }

// Forgets last frame's pictures and prepares slot 0 for the scenes. The value of multisampled must
// be the same in EndSceneTarget: only the other road pushes a render target here, and only that
// road pops one there.
bool BeginAfterEffectFrame(bool /*queued*/, bool multisampled)
{
    State& s = S();
    s.mCurrentTreeIndex = -1;
    for (int slot = 0; slot < RenderTargetSlot::kSlotCount; ++slot) {
        RenderTargetSlot::Get(slot)->mbValid = 0;
        s.mSourceKeys[slot] = 0;
    }
    // The scene picture's alpha holds focus for depth of field, and clears leave alpha 0: it starts
    // sharp instead, or the blur would spread what stands in focus over the empty background.
    const bool focus = std::any_of(S().mQueue.begin(), S().mQueue.end(), [](const FullScreenEffect* e) {
        return e != nullptr && e->mName == String("FX_DepthOfField");
    });
    const Color& background = RenderDevice::GetBackgroundColor();
    const auto clearInFocus = [&] {
        // The OR fills the top byte, alpha, whatever the background colour holds there; the colour
        // itself is kept.
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget,
                                             0xFF000000u | RenderDevice::PackClearColor(background), 0.0f, 0);
    };
    if (multisampled) {
        if (!RenderTargetSlot::EnsureTarget(0)) {
            ConsoleLine(0, "Render") << "After effects: the scene picture has no render target";
            return false;
        }
        // Prepared as for two passes because the trees both read and write slot 0;
        // EndAfterEffectFrame releases the second texture.
        RenderTargetSlot::PrepareMultiPass(0, 2);
        // The scenes draw into the back buffer, which the frame has cleared to the background.
        if (focus)
            clearInFocus();
        return true;
    }
    // Pushed before the texture is looked for, so EndSceneTarget has something to pop even when
    // slot 0 gets none.
    RenderDevice::PushRenderTarget();
    RenderTargetSlot::PrepareMultiPass(0, 2);
    if (RenderTargetSlot::EnsureTarget(0)) {
        if (PooledRenderTarget* target = RenderTargetSlot::CurrentTexture(0)) {
            RenderDevice::SetRenderTargetTexture(&target->mTexture, false, !focus, background, 0);
            if (focus)
                clearInFocus();
        }
    }
    return true;
}

bool BuildAfterEffectTrees()
{
    State& s = S();
    DeleteTrees();
    if (s.mQueue.size() > size_t(kMaxAfterEffectTrees)) {
        ConsoleLine(0, "Render") << "After effects: " << s.mQueue.size() << " effects queued, only the first "
                                 << kMaxAfterEffectTrees << " are drawn this frame";
        // Cuts from the back, so the effects queued first are the ones drawn.
        s.mQueue.resize(kMaxAfterEffectTrees);
    }
    while (!s.mQueue.empty()) {
        FullScreenEffect* effect = s.mQueue.front();
        s.mQueue.pop_front();
        if (effect == nullptr)
            continue;
        auto* node = new FullScreenEffectNode(effect);
        // On failure only this tree is deleted. Trees built before it and effects still queued
        // remain until ClearAfterEffectQueue drops them.
        if (!BuildNode(*node, 0)) {
            delete node;
            return false;
        }
        s.mTrees[s.mTreeCount++] = node;
    }
    return true;
}

int GetAfterEffectTreeCount() { return S().mTreeCount; }

const FullScreenEffectNode* GetAfterEffectTree(int index)
{
    return index >= 0 && index < S().mTreeCount ? S().mTrees[index] : nullptr;
}

void EndSceneTarget(bool /*queued*/, bool multisampled)
{
    if (multisampled) {
        RenderTargetSlot::Get(0)->mbValid = 1;
        RenderTargetSlot::Swap(0);
        return;
    }
    // After the swap the scenes' picture is the one BindRenderTargetSlot hands out, and marking
    // the slot valid is what lets the trees read it.
    RenderTargetSlot::Swap(0);
    RenderDevice::PopRenderTarget();
    RenderTargetSlot::Get(0)->mbValid = 1;
}

namespace {

// Runs the target change and gives the viewport it had before back; a viewport that does not fit
// the new target is refused by the device, which then keeps the whole target.
template <class Change>
bool KeepingViewport(Change change)
{
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr)
        return change();
    // Read before the change, because setting a target makes the whole of it the viewport.
    const gfx::Viewport viewport = device->GetViewport();
    const bool changed = change();
    device->SetViewport(viewport);
    return changed;
}

} // namespace

bool BeginSceneSourceTarget(int slot, const Color& clear)
{
    return KeepingViewport([&] { return BeginRenderTargetSlot(slot, nullptr, false, false, clear); });
}

void PopSceneSourceTarget()
{
    KeepingViewport([] {
        RenderDevice::PopRenderTarget();
        return true;
    });
}

// True says that the tree exists, not that each of its nodes was drawn. The root's name and index
// are stored first because DrawNode uses them to choose between the glow source and the scene
// picture.
bool RenderAfterEffectTree(int index, bool last)
{
    State& s = S();
    if (index < 0 || index >= s.mTreeCount || s.mTrees[index] == nullptr)
        return false;
    FullScreenEffectNode& root = *s.mTrees[index];
    s.mCurrentTree = root.mpEffect->mName;
    s.mCurrentTreeIndex = index;
    DrawNode(root, last);
    return true;
}

void AfterEffectTreeDone()
{
    State& s = S();
    // The picture this tree drew becomes the one the next tree reads.
    RenderTargetSlot::Swap(0);
    unsigned keep = 0;
    // Only trees still to come can ask for a slot to be kept. After the first of two glow trees
    // slot 4 is kept; if only a depth of field tree follows, nothing is, since its blur starts
    // from the scene picture.
    for (int tree = std::max(s.mCurrentTreeIndex + 1, 0); tree < s.mTreeCount; ++tree)
        CollectGlowPictures(*s.mTrees[tree], tree, s.mTrees[tree]->mpEffect->mName, keep);
    ReleaseIntermediateSlots(keep);
}

void EndAfterEffectFrame()
{
    RenderTargetSlot::ReleaseSecond(0);
    ReleaseAllSlots();
}

void ClearAfterEffectQueue()
{
    // Also needed after a failed build, which can leave both queued effects and finished trees
    // behind.
    S().mQueue.clear();
    S().mCurrentTreeIndex = -1;
    DeleteTrees();
}

// The argument is a mask, not a bit number; with several bits given, one that is set is enough.
bool TestAfterEffectFlag(int bit) { return (S().mFlags & unsigned(bit)) != 0; }

int SetAfterEffectFlag(int bit, bool on)
{
    if (on)
        S().mFlags |= unsigned(bit);
    else
        S().mFlags &= ~unsigned(bit);
    // Gives back the mask passed in, not the flag's earlier state.
    return bit;
}

void SetSelectDimAmount(float amount) { S().mDimAmount = amount; }

float GetSelectDimAmount() { return S().mDimAmount; }

// Gives the slot's picture to the effect, or returns false when the slot holds none this frame.
// Slot 0 must be valid even when the glow source replaces it, as that test comes first. A slot
// with a previous texture hands that one out, under the previous-pass index unless it is slot 0,
// so a later pass of a blur finds its own earlier result there.
bool BindRenderTargetSlot(int slot, ZarnEffectInstance* instance)
{
    RenderTargetSlot* s = RenderTargetSlot::Get(slot);
    ZarnEffect* effect = instance != nullptr ? instance->GetEffect() : nullptr;
    if (!s->mbValid || effect == nullptr)
        return false;
    if (S().mbGlowSource && slot == 0) {
        PooledRenderTarget* glow = RenderTargetSlot::CurrentTexture(6);
        if (glow == nullptr || !RenderTargetSlot::Get(6)->mbValid)
            return false;
        effect->SetRenderTargetTexture(0, &glow->mTexture);
        return true;
    }
    if (s->mpPrevious != nullptr) {
        effect->SetRenderTargetTexture(slot != 0 ? RenderTargetSlot::kPreviousPassIndex : 0, &s->mpPrevious->mTexture);
    } else {
        PooledRenderTarget* current = RenderTargetSlot::CurrentTexture(slot);
        effect->SetRenderTargetTexture(slot, current ? &current->mTexture : nullptr);
    }
    return true;
}

// The slots are set up even when a definition could not be registered.
void RegisterAfterEffects()
{
    FullScreenEffect::RegisterAll();
    InitRenderTargetSlots();
}

void DestroyAfterEffects()
{
    // The render targets go first, then the queue, the trees and the definitions they point at.
    DestroyRenderTargets();
    FullScreenEffect::DestroyAll();
}
