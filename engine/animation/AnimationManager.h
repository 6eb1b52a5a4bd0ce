#pragma once
// The per-agent object that turns playing animations into changes of the agent: each animated
// value goes to the place that consumes it (the skeleton instance, the agent's property set
// through one mixer per key), and once a frame the mixed property values are written back,
// only when they changed so that key callbacks run on real changes. Every manager sits in one
// global list; the agent's node owns it under the empty name.
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>

class Agent;
class Animation;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class PlaybackController;
class PropertyKeyFunction;
class PropertySet;

class AnimationManager : public ListNode<AnimationManager, 0> {
public:
    enum : int32_t {
        eApplySkeleton = 1,
        eApplyMover = 2,
        eApplyMeshes = 4,
        eApplyProperties = 8,
        // The frame's update: a skeleton poses itself when its agent is drawn.
        eApplyAllButSkeleton = ~eApplySkeleton,
    };

    struct AnimatedPropertyValue {
        Symbol mPropertyKey;
        AnimationMixerBase* mpPropertyMixer = nullptr;
        PropertyKeyFunction* mpKeyFunction = nullptr;
        // The equivalence of the mixer's type, fetched once with the mixer.
        MetaOperation mpEquivalence = nullptr;
    };

    using List = LinkedList<AnimationManager, 0>;
    using ControllerSet = Set<Ptr<PlaybackController>, std::less<Ptr<PlaybackController>>>;
    using AnimationSet = Set<Ptr<Animation>, std::less<Ptr<Animation>>>;

    AnimationManager();
    ~AnimationManager();
    // A copy serves the same agent with the same prefixes but owns nothing yet: records and
    // controllers each have one owner. It joins the list like any manager.
    AnimationManager(const AnimationManager& other);
    AnimationManager& operator=(const AnimationManager&) = delete;

    // The agent's manager (made when asked and absent); its agent is set.
    static AnimationManager* GetForAgent(Agent* agent, bool create);
    // The agent's prefixes of animation sets, replaced whole (the manager made when absent);
    // false without an agent node to hold the manager.
    static bool SetAnimationSetPrefixes(Agent* agent, const Set<String>& prefixes);

    void ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation> animation, int32_t flags);
    // The animation and the animations of the same rest of name under the other prefixes, each
    // related one locked on the controller.
    void LoadRelatedAnimations(PlaybackController* controller, Animation* animation, AnimationSet& out);
    void Update(int32_t flags);
    static void UpdateAll(int32_t flags);
    void OnControllerCompleted(const PlaybackController& controller);
    void StopAllControllers();

    static const List& GetList() { return sList; }

    // The record of a key, null when none was made.
    const AnimatedPropertyValue* FindAnimatedProperty(Symbol key) const;

    Ptr<Agent> mpAgent;
    Set<String> mAnimationSetPrefixes;
    int32_t mNumAnimations = 0;
    ControllerSet mpControllers;
    Map<Symbol, AnimatedPropertyValue*> mAnimatedProperties;

private:
    void BindProperty(PropertySet& props, PlaybackController* controller, AnimationValueInterfaceBase* value);
    void WriteProperty(PropertySet& props, AnimatedPropertyValue& record);
    PropertySet* GetProps() const;

    static List sList;
};

// The element type of the manager's controller set; its elements are described as every
// counted pointer is, so they are run-time links only.
template <>
struct MetaType<Ptr<PlaybackController>> {
    static const char* TypeInfoName() { return "class Ptr<class PlaybackController>"; }
};
template <>
MetaClassDescription* GetMetaClassDescription<Ptr<PlaybackController>>();

template <>
struct MetaType<AnimationManager> {
    static const char* TypeInfoName() { return "class AnimationManager"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
