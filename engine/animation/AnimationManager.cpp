/*
 * Binds the values of playing animations to one agent and writes the mixed results out once per
 * update. ApplyAnimation collects an animation and its related ones, hands each value to the
 * skeleton, mover, mesh, style module or a property mixer, and hooks the controller's completion.
 * Update then has the skeleton and meshes refresh themselves and writes each property mixer's
 * result into the agent's properties. When a controller completes, its hook takes its values out
 * again. All managers are linked in sList, which UpdateAll walks. An agent must be set, normally
 * through GetForAgent, before anything is applied or updated.
 */
#include "animation/AnimationManager.h"

#include "animation/Animation.h"
#include "animation/AnimationJoints.h"
#include "animation/AnimationMixerBase.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SkeletonInstance.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "meta/MetaOperation.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertyKeyFunction.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"

#include <cstdio>

namespace {

using CompletedHook = Method1<AnimationManager, PlaybackController, Ptr<AnimationManager>>;

// Below this a mixer's value counts as absent, so the property keeps what it last received.
constexpr float kMinContribution = 0.000001f;
// The most passes in a row that may leave the controller set unchanged.
constexpr int kMaxStalls = 10;

// Looked up once, when a property's record is made, and kept there, so the write on each update
// need not search the type again. The result is never null: a type without its own comparison gets
// the default one.
MetaOperation EquivalenceOf(MetaClassDescription* type)
{
    MetaOperation op = type->GetOperationSpecialization(eMetaOp_Equivalence);
    return op != nullptr ? op : &Meta::MetaOperation_EquivalenceDefault;
}

} // namespace

AnimationManager::List AnimationManager::sList;


AnimationManager::AnimationManager() { sList.PushBack(this); }

// The base is built fresh, so the copy gets its own links and its own place in sList. The
// controllers and property records are left behind: the records are raw owning pointers that the
// destructor deletes, and sharing them would delete them twice.
AnimationManager::AnimationManager(const AnimationManager& other)
    : ListNode<AnimationManager, 0>(),
      mpAgent(other.mpAgent),
      mAnimationSetPrefixes(other.mAnimationSetPrefixes),
      mNumAnimations(other.mNumAnimations)
{
    sList.PushBack(this);
}

// The order matters. Leaving sList first keeps UpdateAll from reaching a half-destroyed manager,
// and the controllers are stopped while the agent and the property records still exist, because
// OnControllerCompleted uses both. The records are deleted only after that.
AnimationManager::~AnimationManager()
{
    sList.Remove(this);
    StopAllControllers();
    // Controllers that would not leave must not call back into a manager that is gone.
    for (const Ptr<PlaybackController>& controller : mpControllers) {
        if (controller == nullptr)
            continue;
        // A controller has one hook for each ApplyAnimation call it was given to, so removal is
        // repeated until no match is left.
        const CompletedHook probe(this, &AnimationManager::OnControllerCompleted);
        while (FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe)) {
        }
    }
    for (auto& [key, record] : mAnimatedProperties) {
        delete record->mpKeyFunction;
        delete record->mpPropertyMixer;
        delete record;
    }
    mAnimatedProperties.clear();
    mpControllers.clear();
    mAnimationSetPrefixes.clear();
    mpAgent = nullptr;
}

// The manager lives on the agent's node, so an agent without a node has none. With create false
// the result may be null. The agent pointer is set again on every call, and ApplyAnimation and
// Update do nothing without it.
AnimationManager* AnimationManager::GetForAgent(Agent* agent, bool create)
{
    if (agent == nullptr || agent->mpNode == nullptr)
        return nullptr;
    AnimationManager* manager = agent->mpNode->GetObject<AnimationManager>(Symbol(), create);
    if (manager != nullptr)
        manager->mpAgent = agent;
    return manager;
}

// The new prefixes replace the old ones and are consulted by later LoadRelatedAnimations calls;
// animations already bound are not touched.
bool AnimationManager::SetAnimationSetPrefixes(Agent* agent, const Set<String>& prefixes)
{
    AnimationManager* manager = GetForAgent(agent, true);
    if (manager == nullptr)
        return false;
    manager->mAnimationSetPrefixes = prefixes;
    return true;
}

PropertySet* AnimationManager::GetProps() const
{
    return mpAgent ? mpAgent->GetRuntimeProps() : nullptr;
}

const AnimationManager::AnimatedPropertyValue* AnimationManager::FindAnimatedProperty(Symbol key) const
{
    auto it = mAnimatedProperties.find(key);
    return it == mAnimatedProperties.end() ? nullptr : it->second;
}

// Each target is looked up once before the loop, and its flag is cleared when the target is
// missing. Inside the loop the flag alone therefore guards the pointer: a set eApplySkeleton bit
// means skeleton is not null, and likewise for the mover and props. The skeleton is used only if
// the node already has one, while a missing mover is created.
void AnimationManager::ApplyAnimation(Ptr<PlaybackController>& controller, Ptr<Animation> animation, int32_t flags)
{
    PlaybackController* playing = controller.Get();
    if (playing == nullptr || animation == nullptr || mpAgent == nullptr)
        return;
    // A scene the controller already has is kept; the agent's scene is only the default.
    if (!playing->GetScene())
        playing->SetScene(mpAgent->mpScene);

    // A set, so an animation reached through several prefixes is bound once. It holds at least the
    // animation passed in.
    AnimationSet animations;
    LoadRelatedAnimations(playing, animation.Get(), animations);

    Node* node = mpAgent->mpNode.Get();
    SkeletonInstance* skeleton = nullptr;
    if ((flags & eApplySkeleton) != 0) {
        skeleton = node != nullptr ? node->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
        if (skeleton == nullptr)
            flags &= ~eApplySkeleton;
    }
    Mover* mover = nullptr;
    if ((flags & eApplyMover) != 0) {
        mover = node != nullptr ? node->GetObject<Mover>(Symbol(), true) : nullptr;
        if (mover != nullptr) {
            // The mover learns its agent and the controller before the loop hands it that
            // controller's values.
            mover->SetAgent(mpAgent.Get());
            mover->AddController(playing, animation.Get());
        } else {
            flags &= ~eApplyMover;
        }
    }
    if ((flags & eApplyMeshes) != 0 && (node == nullptr || !AnimationJoints::Get().HasMesh(*mpAgent)))
        flags &= ~eApplyMeshes;
    // Looked up at the first style value only.
    bool styleLooked = false;
    bool hasStyle = false;
    PropertySet* props = (flags & eApplyProperties) != 0 ? GetProps() : nullptr;
    if (props == nullptr)
        flags &= ~eApplyProperties;

    for (const Ptr<Animation>& bound : animations) {
        ++mNumAnimations;
        mpControllers.insert(controller);
        // The targets are handed raw pointers to values the animation owns, so its cache entry is
        // locked through the controller before the first value is passed on.
        if (HandleObjectInfo* entry = bound->GetHandleObjectInfo().Get())
            playing->LockObject(entry);
        for (const Ptr<AnimationValueInterfaceBase>& value : bound->mValues) {
            if (value == nullptr)
                continue;
            // These tests are independent, not alternatives: the kind selects skeleton, mover or
            // mesh, while bits in the value's flags select style and property, so one value can go
            // to several targets.
            const int kind = value->GetKind();
            if ((flags & eApplySkeleton) != 0 && kind == AnimationValueInterfaceBase::eKindSkeletonNode)
                skeleton->AddAnimatedValue(playing, value.Get());
            if ((flags & eApplyMover) != 0 && kind == AnimationValueInterfaceBase::eKindAgentNode)
                mover->AddAnimatedValue(playing, value.Get());
            if ((flags & eApplyMeshes) != 0 &&
                (AnimationValueInterfaceBase::IsTextureKind(kind) || AnimationValueInterfaceBase::IsVertexKind(kind)))
                AnimationJoints::Get().AddMeshValue(*mpAgent, playing, value.Get());
            if ((value->mFlags & AnimationValueInterfaceBase::eValueStyle) != 0) {
                if (!styleLooked) {
                    styleLooked = true;
                    hasStyle = AnimationJoints::Get().HasStyle(*mpAgent);
                }
                if (hasStyle)
                    AnimationJoints::Get().AddStyledValue(*mpAgent, playing, value.Get());
            }
            if ((flags & eApplyProperties) != 0 && (value->mFlags & AnimationValueInterfaceBase::eValueProperty) != 0)
                BindProperty(*props, playing, value.Get());
        }
    }

    if (FunctionBase* hook = new CompletedHook(this, &AnimationManager::OnControllerCompleted))
        playing->mCompletedCallbacks.PushBack(hook);
}

// Ties a value to the property of the same name. The key must already exist in the agent's
// properties or their parents; animation never adds a new one. The first value for a key fixes the
// type of its mixer, and later values of another type are refused with a console line.
void AnimationManager::BindProperty(PropertySet& props, PlaybackController* controller,
                                    AnimationValueInterfaceBase* value)
{
    const Symbol key = value->mName;
    if (!props.ExistKey(key, true))
        return;
    // The mixed result must land in the agent's own set, not in a parent that other sets may
    // share.
    props.CopyKeyFromParent(key);
    MetaClassDescription* type = value->GetValueClassDescription();
    if (type == nullptr)
        return;

    AnimatedPropertyValue* record = nullptr;
    if (auto it = mAnimatedProperties.find(key); it != mAnimatedProperties.end()) {
        record = it->second;
        // A mixer reads every entry as its own type: a value of another type would be misread.
        if (record->mpPropertyMixer->GetValueClassDescription() != type) {
            // Sixteen hex digits and the terminator take 17 of the 24 bytes.
            char name[24];
            std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key.GetCRC()));
            ConsoleLine(2, nullptr) << "Animated property " << name
                                    << " is already animated with values of another type\n";
            return;
        }
    } else {
        // The type's operation returns the new mixer through its last argument. Starting from null
        // lets one test cover both a type without the operation and an operation that made
        // nothing.
        AnimationMixerBase* mixer = nullptr;
        MetaOperation create = type->GetOperationSpecialization(eMetaOp_CreateAnimMixer);
        if (create != nullptr)
            create(nullptr, type, nullptr, &mixer);
        // A type that cannot be mixed does not animate properties.
        if (mixer == nullptr)
            return;
        // Made only once a mixer exists, so a record in the map has a mixer, which the type check
        // above, WriteProperty and OnControllerCompleted use without a null test. The manager owns
        // the record, its mixer and its key function.
        record = new AnimatedPropertyValue;
        record->mPropertyKey = key;
        record->mpPropertyMixer = mixer;
        record->mpKeyFunction = PropertySet::CreateKeyFunction(&props, key);
        record->mpEquivalence = EquivalenceOf(type);
        mixer->mName = key;
        mAnimatedProperties[key] = record;
    }
    // The next write that has a contribution goes through even if the mixed value equals the
    // stored one; WriteProperty clears the bit afterwards.
    record->mpPropertyMixer->mFlags |= AnimationValueInterfaceBase::eValueForceUpdate;
    record->mpPropertyMixer->AddValue(controller, value, 1.0f);
}

// Puts the animation itself into out, then for each prefix the animation whose name has that
// prefix in place of the part before the first underscore. With prefix "hurt", "hero_walk.anm"
// leads to "hurt_walk.anm", since the rest keeps its underscore. A name without an underscore gets
// the prefix in front of the whole name. An animation without a cache entry has no name to build
// on and stays alone.
void AnimationManager::LoadRelatedAnimations(PlaybackController* controller, Animation* animation,
                                             AnimationSet& out)
{
    if (animation == nullptr)
        return;
    out.insert(Ptr<Animation>(animation));
    HandleObjectInfo* entry = animation->GetHandleObjectInfo().Get();
    if (entry == nullptr || mAnimationSetPrefixes.empty())
        return;
    const String& name = entry->GetName();
    const uint32_t underscore = name.Find('_');
    const String rest = underscore == String::npos ? name : name.Substr(underscore);
    const Symbol own(name);
    for (const String& prefix : mAnimationSetPrefixes) {
        String candidate = prefix;
        candidate += rest;
        // The prefix the animation already carries would only find the animation itself again.
        if (Symbol(candidate) == own)
            continue;
        HandleBase handle;
        handle.SetObjectByName(candidate, GetMetaClassDescription<Animation>());
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        // This check makes the cast to Animation below valid: the object behind a handle is
        // untyped.
        if (info == nullptr || info->GetClassDescription() != GetMetaClassDescription<Animation>())
            continue;
        // Most prefixes have no such move: a name the data folders lack is passed over quietly.
        if (info->GetObject() == nullptr && (!info->CanLoad() || !info->Load()))
            continue;
        auto* related = static_cast<Animation*>(info->GetObject());
        if (related == nullptr)
            continue;
        // Related animations are locked here, the one passed in is not; that is left to the
        // caller. With a null controller nothing is locked.
        if (controller != nullptr)
            controller->LockObject(info);
        out.insert(Ptr<Animation>(related));
    }
}

// A hidden agent skips only the skeleton; its mesh values and properties are still written, so
// properties stay current while it is out of sight.
void AnimationManager::Update(int32_t flags)
{
    if (mpAgent == nullptr)
        return;
    if ((flags & eApplySkeleton) != 0 && !mpAgent->IsHidden() && mpAgent->mpNode != nullptr) {
        if (SkeletonInstance* skeleton = mpAgent->mpNode->GetObject<SkeletonInstance>(Symbol(), false))
            skeleton->Update();
    }
    if ((flags & eApplyMeshes) != 0 && mpAgent->mpNode != nullptr)
        AnimationJoints::Get().UpdateMeshValues(*mpAgent);
    if ((flags & eApplyProperties) == 0 || mAnimatedProperties.empty())
        return;
    PropertySet* props = GetProps();
    if (props == nullptr)
        return;
    for (auto& [key, record] : mAnimatedProperties)
        WriteProperty(*props, *record);
}

// Mixes one property and stores it only when something contributes and the value has changed or a
// write is forced.
void AnimationManager::WriteProperty(PropertySet& props, AnimatedPropertyValue& record)
{
    // The bound key was copied into the agent's own set, so it is nearly always found there.
    PropertySet::KeyInfo* local = props.GetKeyInfo(record.mPropertyKey, false, false);
    PropertySet::KeyInfo* info = local != nullptr ? local : props.GetKeyInfo(record.mPropertyKey, false, true);
    if (info == nullptr || info->GetValue() == nullptr)
        return;
    AnimationMixerBase& mixer = *record.mpPropertyMixer;
    MetaClassDescription* type = mixer.GetValueClassDescription();
    mixer.ComputeValue(0.0f, 1.0f);
    // Written as a negated greater-than so that a NaN contribution also counts as absent.
    // Returning here leaves the force bit set, so it still applies once a value contributes.
    if (!(mixer.GetCurrentContribution(1.0f) > kMinContribution))
        return;
    void* mixed = mixer.GetValue();
    // A key holding another type cannot be compared with the mixer's value: it counts as changed.
    if ((mixer.mFlags & AnimationValueInterfaceBase::eValueForceUpdate) == 0 && info->GetValueType() == type) {
        // mbEqual starts false, so a comparison that does not set it leads to a write.
        MetaEquivalence eq{false, info->GetValue()};
        record.mpEquivalence(mixed, type, nullptr, &eq);
        if (eq.mbEqual)
            return;
    }
    // A local key is stored into as the key function would, without finding it a second time.
    if (local != nullptr)
        local->SetValue(mixed, type);
    else if (record.mpKeyFunction != nullptr)
        record.mpKeyFunction->Call(mixed, type);
    mixer.mFlags &= ~AnimationValueInterfaceBase::eValueForceUpdate;
}

void AnimationManager::UpdateAll(int32_t flags)
{
    for (AnimationManager* manager = sList.GetHead(); manager != nullptr;) {
        // The next link is read first, so a manager that leaves the list during its own update
        // does not break the walk.
        AnimationManager* next = List::Next(manager);
        manager->Update(flags);
        manager = next;
    }
}

// The hook on a controller's completed list, undoing what ApplyAnimation bound. The controller
// arrives const, but the removal calls need it as a mutable pointer. It is still used after the
// set drops its reference, so whoever completes it must keep it alive until this returns.
void AnimationManager::OnControllerCompleted(const PlaybackController& done)
{
    auto* controller = const_cast<PlaybackController*>(&done);
    --mNumAnimations;
    mpControllers.erase(Ptr<PlaybackController>(controller));
    if (mpAgent != nullptr && mpAgent->mpNode != nullptr) {
        if (SkeletonInstance* skeleton = mpAgent->mpNode->GetObject<SkeletonInstance>(Symbol(), false))
            skeleton->RemoveController(controller);
        AnimationJoints::Get().RemoveMeshController(*mpAgent, controller);
    }
    // Styled values hang on the agent rather than the node, so they are removed even when the node
    // is gone.
    if (mpAgent != nullptr)
        AnimationJoints::Get().RemoveStyledController(*mpAgent, controller);
    // The records stay in the map with their mixers. A mixer left without a contribution writes
    // nothing, so the property keeps its last value, and a later animation of the same key reuses
    // the record.
    for (auto& [key, record] : mAnimatedProperties)
        record->mpPropertyMixer->RemoveValue(controller);
    const CompletedHook probe(this, &AnimationManager::OnControllerCompleted);
    FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
}

// Each pass takes the set's first controller afresh, since completing one changes the set and
// would invalidate an iterator held across passes.
void AnimationManager::StopAllControllers()
{
    int stalls = 0;
    while (!mpControllers.empty()) {
        const size_t before = mpControllers.size();
        // This reference keeps the controller alive through the three calls below, during which
        // OnControllerCompleted may erase the set's own.
        Ptr<PlaybackController> first = *mpControllers.begin();
        // The container interface may add an empty link: there is nothing to stop behind it.
        if (first == nullptr) {
            mpControllers.erase(mpControllers.begin());
            continue;
        }
        first->Stop();
        first->CallEndCallbacks();
        first->Complete();
        // With a limit of 10, the eleventh pass that leaves the size unchanged gives up.
        // Controllers may then remain in the set, which is why the destructor strips its hooks
        // from them afterwards.
        if (mpControllers.size() == before && ++stalls > kMaxStalls) {
            ConsoleLine(0, nullptr) << "Can't remove all animations!\n";
            return;
        }
    }
}

// Controller pointers share the description of the general pointer, as the mpAgent member below
// does; the set of controllers needs it for its elements.
template <>
MetaClassDescription* GetMetaClassDescription<Ptr<PlaybackController>>()
{
    return GetMetaClassDescription<Ptr<PtrBase>>();
}

// Describes the agent, the count and the controllers. The prefixes and the property records are
// not listed, so code that goes by the description does not see them.
void MetaType<AnimationManager>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is given the addresses of these entries, which must outlive
    // this call.
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mpAgent", Meta::OffsetIn(&AnimationManager::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mNumAnimations", Meta::OffsetIn(&AnimationManager::mNumAnimations), 0,
                     &GetMetaClassDescription<int32_t>);
    Meta::InitMember(sMembers[2], "mpControllers", Meta::OffsetIn(&AnimationManager::mpControllers), 0,
                     &GetMetaClassDescription<AnimationManager::ControllerSet>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
