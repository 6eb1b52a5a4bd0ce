/*
 * Plays an agent's phoneme keys as blended animation. SetAgent hooks the property callbacks; a
 * table change picks or builds the TableEntry for that table, and a key change takes an idle
 * instance from the entry, or makes one, and gives it its times. PeriodicCall then updates the
 * entries: Envelope sets the contribution of each active instance, which returns to its idle list
 * when its time is up. The instances' values reach the agent through mixers in the entry's
 * mAnimation, which the entry's own controller plays.
 */
#include "chore/LipSync.h"

#include "animation/AnimationManager.h"
#include "animation/AnimationMixerBase.h"
#include "animation/CatmullRomCurve.h"
#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "foundation/Set.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

#include <new>

namespace {

const char* const kPhoneme = "Phoneme";
const char* const kPhonemeOverride = "Phoneme Override";
const char* const kPhonemeTable = "Phoneme Table";
const char* const kPhonemeEnable = "Phoneme Enable";

// The value types here must match the argument types of the callbacks that SetAgent adds for the
// same keys.
void FillDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol(kPhoneme), PhonemeKey::GetDefault());
    set.SetKeyValue(Symbol(kPhonemeOverride), PhonemeKey::GetDefault());
    set.SetKeyValue(Symbol(kPhonemeTable), Handle<PhonemeTable>());
    set.SetKeyValue(Symbol(kPhonemeEnable), true);
}

// The mixer of the entry's animation for values of that name, type and kind; null when none.
AnimationValueInterfaceBase* FindMixer(const Animation& animation, const AnimationValueInterfaceBase& value,
                                       MetaClassDescription* type)
{
    // Name alone is not enough: a mixer is shared only by values that agree in type and kind as
    // well.
    for (const Ptr<AnimationValueInterfaceBase>& mixer : animation.mValues) {
        if (mixer != nullptr && mixer->mName == value.mName && mixer->GetValueClassDescription() == type &&
            mixer->GetKind() == value.GetKind())
            return mixer.Get();
    }
    return nullptr;
}

// A controller that a chore resource drives belongs to its chore, which ends it.
void KillUnlessDriven(Ptr<PlaybackController>& controller)
{
    if (controller && !controller->HasAny(PlaybackController::eDriven))
        controller->Kill();
    controller = nullptr;
}

// The head is unlinked before it is deleted, so the loop ends with an empty list and no link to
// freed memory.
void FreeInstances(LipSync::InstanceList& list)
{
    while (LipSync::PhonemeInstance* instance = list.GetHead()) {
        list.Remove(instance);
        KillUnlessDriven(instance->mpController);
        delete instance;
    }
}

void* NewLipSync() { return new LipSync(); }
void DeleteLipSync(void* object) { delete static_cast<LipSync*>(object); }
void ConstructLipSync(void* memory) { new (memory) LipSync(); }
// The copy takes the current key and the enable flag but neither the agent nor the tables, so it
// plays nothing until SetAgent is called on it.
void CopyConstructLipSync(void* memory, const void* source) { new (memory) LipSync(*static_cast<const LipSync*>(source)); }
void DestroyLipSync(void* object) { static_cast<LipSync*>(object)->~LipSync(); }

void RegisterLipSyncTypes()
{
    GetMetaClassDescription<LipSync>();
}

MetaTypeRegistration sLipSyncTypes(MetaTypeGroup::Further, &RegisterLipSyncTypes);

} // namespace

// ---- Table entries ----

LipSync::TableEntry::~TableEntry()
{
    // The entry's controller ends first, then the instances, then the mixers they fed. The table's
    // handle goes last, because the mixers were given values from animations obtained through that
    // table.
    if (mpController) {
        mpController->Kill();
        mpController = nullptr;
    }
    FreeInstances(mActiveInstances);
    for (auto& [phoneme, list] : mIdleInstances)
        FreeInstances(list);
    mAnimation.Clear();
    mhTable.Detach();
}

// Called once, when the entry is made. Keys started later need no further call, since they act
// through the mixers of the animation applied here.
void LipSync::TableEntry::Apply(Agent& agent)
{
    if (!mpController)
        return;
    if (AnimationManager* manager = AnimationManager::GetForAgent(&agent, true))
        manager->ApplyAnimation(mpController, Ptr<Animation>(&mAnimation),
                                AnimationManager::eApplySkeleton | AnimationManager::eApplyMeshes);
    mpController->Play();
}

// Makes a silent instance that is in no list yet; the caller puts it in the idle or the active
// list. Both mhTable and mpController must be set beforehand. Null when the table has no animation
// for the phoneme.
LipSync::PhonemeInstance* LipSync::TableEntry::CreateInstance(Symbol phoneme, Agent& agent)
{
    const PhonemeTable* table = mhTable.GetObject();
    if (table == nullptr || !mpController)
        return nullptr;
    const String name = table->GetAnimationName(phoneme);
    if (name.Empty())
        return nullptr;
    Ptr<PlaybackController> controller = new PlaybackController();
    if (!controller)
        return nullptr;
    controller->SetName(Symbol(name));
    // Looping lets a key last longer than its animation: the key's times end it, not the
    // animation's length.
    controller->mFlags.Set(PlaybackController::eLooping);
    controller->SetContribution(0.0f);
    controller->SetLength(table->GetPhonemeLength(phoneme));
    controller->SetPriority(mpController->mPriority);
    Animation* animation = table->GetPhonemeAnimation(phoneme, agent, *controller);
    // Without content the controller is let go unparented, so the next purge takes it.
    if (animation == nullptr)
        return nullptr;
    controller->SetParent(mpController);

    auto* instance = new PhonemeInstance();
    if (instance == nullptr) {
        controller->SetParent(nullptr);
        return nullptr;
    }
    instance->mpController = controller;
    instance->mPhoneme = phoneme;
    // Indexing makes the phoneme's list if it is new. The address is kept for the life of the
    // instance, so lists must not be erased from the map or moved while instances exist.
    instance->mpIdleList = &mIdleInstances[phoneme];

    for (const Ptr<AnimationValueInterfaceBase>& value : animation->mValues) {
        if (value == nullptr)
            continue;
        MetaClassDescription* type = value->GetValueClassDescription();
        AnimationValueInterfaceBase* mixer = FindMixer(mAnimation, *value, type);
        if (mixer == nullptr) {
            AnimationMixerBase* made = nullptr;
            MetaOperation create = type != nullptr ? type->GetOperationSpecialization(eMetaOp_CreateAnimMixer) : nullptr;
            if (create != nullptr)
                create(nullptr, type, nullptr, &made);
            // A value type that cannot be mixed shows nothing; the rest of the animation plays.
            if (made == nullptr)
                continue;
            // FindMixer compares names, so the mixer needs the value's name for later instances to
            // find and share it.
            made->mName = value->mName;
            made->mFlags |= value->mFlags;
            mAnimation.AddAnimatedValue(made);
            mixer = made;
        }
        // The cast relies on mAnimation holding nothing but mixers, so plain values must not be
        // added to it. The instance's controller goes in with the value, which is how its
        // contribution weighs on the mix.
        static_cast<AnimationMixerBase*>(mixer)->AddValue(controller.Get(), value.Get(), 1.0f);
    }
    return instance;
}

// Reuses an idle instance of the phoneme, else makes another, so a phoneme that overlaps itself
// gets one instance per key. The returned instance still has zero times: the caller must fill them
// in before the next Update, which would otherwise retire it at once.
LipSync::PhonemeInstance* LipSync::TableEntry::PlayKey(Symbol phoneme, Agent& agent)
{
    PhonemeInstance* instance = nullptr;
    if (auto it = mIdleInstances.find(phoneme); it != mIdleInstances.end() && !it->second.IsEmpty()) {
        instance = it->second.GetHead();
        it->second.Remove(instance);
    } else {
        instance = CreateInstance(phoneme, agent);
    }
    if (instance == nullptr)
        return nullptr;
    instance->mpController->Play();
    mActiveInstances.PushBack(instance);
    return instance;
}

void LipSync::TableEntry::Update(float frameTime)
{
    for (PhonemeInstance* instance = mActiveInstances.GetHead(); instance != nullptr;) {
        // Fetched now because RetireKey moves the instance to another list, after which its link
        // no longer leads through the active ones.
        PhonemeInstance* next = InstanceList::Next(instance);
        const float total = instance->mFadeInTime + instance->mHoldTime + instance->mFadeOutTime;
        if (instance->mElapsed < total) {
            // The contribution is taken before time advances, so a key starts at elapsed 0. With
            // times 0.25, 0.5 and 0.25 and frames of 0.25, four updates give 0, T, 1.125 T and T
            // for a target T; the fourth brings elapsed to 1.0, so the key is retired in that same
            // update and its contribution set to 0.
            const float contribution = Envelope(instance->mElapsed, instance->mFadeInTime, instance->mHoldTime,
                                                instance->mFadeOutTime, instance->mTargetContribution);
            instance->mpController->SetContribution(contribution);
            instance->mElapsed += frameTime;
        }
        // Written as "not before the end" so that times that are not numbers end the key too.
        if (!(instance->mElapsed < total))
            RetireKey(instance);
        instance = next;
    }
}

void LipSync::TableEntry::RemoveKey(PhonemeInstance* instance)
{
    // An instance that has already been retired is ignored; retiring it again would put it in its
    // idle list twice.
    if (instance == nullptr || !mActiveInstances.Contains(instance))
        return;
    RetireKey(instance);
}

// Expects an instance from the active list. Times, contribution and priority are reset so that the
// next PlayKey finds it as silent as a new one, whatever key it last played.
void LipSync::TableEntry::RetireKey(PhonemeInstance* instance)
{
    mActiveInstances.Remove(instance);
    instance->mpController->Stop();
    instance->mElapsed = 0.0f;
    instance->mFadeInTime = 0.0f;
    instance->mHoldTime = 0.0f;
    instance->mFadeOutTime = 0.0f;
    instance->mTargetContribution = 0.0f;
    instance->mpController->SetContribution(0.0f);
    instance->mpController->SetPriority(kIdlePriority);
    instance->mpIdleList->PushBack(instance);
}

int LipSync::TableEntry::GetIdleCount(Symbol phoneme) const
{
    auto it = mIdleInstances.find(phoneme);
    return it != mIdleInstances.end() ? it->second.GetCount() : 0;
}

// ---- The module ----

LipSync::LipSync(const LipSync& other) : Periodic(other), mCurrentKey(other.mCurrentKey), mbEnabled(other.mbEnabled) {}

LipSync::~LipSync()
{
    // Cleared before the entries are deleted, since it points at one of them.
    mCurrentTable = nullptr;
    for (auto& [name, entry] : mTables)
        delete entry.Get();
    mTables.clear();
    ClearAgent();
    // Comes last, when the entries and instances have let go of their controllers, so that the
    // purge can take those too.
    PlaybackController::PurgeUnreferenced();
}

// Rises from 0 to target, holds, and falls back to 0. Halfway through, the segments give 0.5,
// 1.125 and 0.5 times the target, so the hold swells above the target. A fade-in or hold of zero
// length is skipped by its comparison, which avoids dividing by zero; for a zero fade-out the
// caller must not ask at or past the end, as Update makes sure.
float LipSync::Envelope(float elapsed, float fadeIn, float hold, float fadeOut, float target)
{
    // The uniform Catmull-Rom segments through (0, 0, T, T), (0, T, T, 0) and (T, T, 0, 0), their
    // coefficients worked out once: this runs for every playing key of every speaker each frame.
    if (elapsed < fadeIn) {
        const float s = CatmullRomDetail::ClampUnit(elapsed / fadeIn);
        return target * (((-s + 1.5f) * s + 0.5f) * s);
    }
    if (elapsed < fadeIn + hold) {
        const float s = CatmullRomDetail::ClampUnit((elapsed - fadeIn) / hold);
        return target * ((-0.5f * s + 0.5f) * s + 1.0f);
    }
    const float s = CatmullRomDetail::ClampUnit((elapsed - fadeIn - hold) / fadeOut);
    return target * (((s - 1.5f) * s - 0.5f) * s + 1.0f);
}

void LipSync::SetAgent(const Ptr<Agent>& agent)
{
    // The old agent's callbacks must go before mAgent changes, as ClearAgent reaches them through
    // mAgent.
    ClearAgent();
    mAgent = agent;
    PropertySet* props = mAgent ? mAgent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    using KeyHook = Method1<LipSync, PhonemeKey, Ptr<LipSync>>;
    props->AddKeyCallback(Symbol(kPhoneme), new KeyHook(this, &LipSync::OnPhonemeChanged));
    props->AddKeyCallback(Symbol(kPhonemeOverride), new KeyHook(this, &LipSync::OnPhonemeChanged));
    props->AddKeyCallback(Symbol(kPhonemeTable), new Method1<LipSync, Handle<PhonemeTable>, Ptr<LipSync>>(
                                                     this, &LipSync::OnPhonemeTableChanged));
    props->AddKeyCallback(Symbol(kPhonemeEnable),
                          new Method1<LipSync, bool, Ptr<LipSync>>(this, &LipSync::OnPhonemeEnableChanged));
    // Run once now so that a table or key the agent already has takes effect without waiting for a
    // change.
    props->CallCallbacksOfOwner(this);
}

void LipSync::ClearAgent()
{
    if (!mAgent)
        return;
    // The callbacks hold a pointer to this module, so they are removed while the agent can still
    // be reached.
    if (PropertySet* props = mAgent->GetRuntimeProps())
        props->RemoveAllCallbacks(this);
    mAgent = nullptr;
}

// Serves both the phoneme and the override key, so whichever changed last is the current key. Keys
// already playing are not cut off; they run out their own times beneath the new one.
void LipSync::OnPhonemeChanged(PhonemeKey key)
{
    // Kept even when there is no table or agent to play it on.
    mCurrentKey = key;
    if (!mCurrentTable || !mAgent)
        return;
    PhonemeInstance* instance = mCurrentTable->PlayKey(key.mPhoneme, *mAgent);
    if (instance == nullptr)
        return;
    instance->mElapsed = 0.0f;
    instance->mFadeInTime = key.mFadeInTime;
    instance->mHoldTime = key.mHoldTime;
    instance->mFadeOutTime = key.mFadeOutTime;
    instance->mTargetContribution = key.mTargetContribution;
    // Each new key outranks those before it: three overlapping keys get the first priority, then
    // one and two steps more. PeriodicCall starts over once nothing plays.
    instance->mpController->SetPriority(mNextPriority);
    mNextPriority += kKeyPriorityStep;
}

void LipSync::OnPhonemeTableChanged(Handle<PhonemeTable> table)
{
    if (mCurrentTable && mCurrentTable->mhTable.GetObjectName() == table.GetObjectName())
        return;
    if (table.IsEmpty() || table.GetObject() == nullptr) {
        // Only the choice is dropped. The old entry stays in mTables until its keys have ended,
        // and PeriodicCall then deletes it.
        mCurrentTable = nullptr;
        return;
    }
    const String& name = table.GetObjectName();
    // A table chosen again while its old keys still play gets its existing entry back, already
    // applied and with its instances.
    if (auto it = mTables.find(name); it != mTables.end()) {
        mCurrentTable = it->second;
        return;
    }
    TableEntry* entry = CreateTableEntry(table);
    if (entry == nullptr) {
        mCurrentTable = nullptr;
        return;
    }
    mTables[name] = entry;
    mCurrentTable = entry;
    // mAgent is set here, because CreateTableEntry returns null without one.
    entry->Apply(*mAgent);
}

void LipSync::OnPhonemeEnableChanged(bool enabled)
{
    if (enabled == mbEnabled)
        return;
    mbEnabled = enabled;
    // Entries that are no longer current are switched too, as their keys may still be playing.
    // Only the entry's controller changes: the keys go on counting their time while disabled, and
    // a table added meanwhile takes its contribution from mbEnabled.
    for (auto& [name, entry] : mTables) {
        if (entry && entry->mpController)
            entry->mpController->SetContribution(enabled ? 1.0f : 0.0f);
    }
}

LipSync::TableEntry* LipSync::CreateTableEntry(const Handle<PhonemeTable>& table)
{
    const PhonemeTable* loaded = table.GetObject();
    if (loaded == nullptr || !mAgent)
        return nullptr;
    auto* entry = new TableEntry();
    if (entry == nullptr)
        return nullptr;
    entry->mpController = new PlaybackController();
    if (!entry->mpController) {
        delete entry;
        return nullptr;
    }
    PlaybackController& controller = *entry->mpController;
    controller.SetName(Symbol(table.GetObjectName()));
    controller.SetLength(1.0f);
    controller.SetContribution(mbEnabled ? 1.0f : 0.0f);
    controller.mFlags.Set(PlaybackController::eLooping);
    controller.SetPriority(kIdlePriority);
    // Must come before the loop below, since CreateInstance reads the table through this handle.
    entry->mhTable = table;

    // Every playable phoneme has an instance ready before the first key, in ascending order.
    Set<Symbol> phonemes;
    loaded->CollectPhonemes(phonemes);
    for (const Symbol& phoneme : phonemes) {
        if (PhonemeInstance* instance = entry->CreateInstance(phoneme, *mAgent))
            instance->mpIdleList->PushBack(instance);
    }
    return entry;
}

void LipSync::PeriodicCall()
{
    const float frameTime = GameClock::FrameTime();
    int32_t active = 0;
    // One pass: whether an entry goes depends only on its own update and on which entry is
    // current, which an update never changes.
    for (auto it = mTables.begin(); it != mTables.end();) {
        TableEntry* entry = it->second.Get();
        entry->Update(frameTime);
        const int32_t playing = entry->mActiveInstances.GetCount();
        active += playing;
        // Checked after the update, so an unused entry goes in the same frame as its last key. The
        // current entry stays even when silent, ready for the next key.
        if (playing == 0 && entry != mCurrentTable.Get()) {
            it = mTables.erase(it);
            delete entry;
        } else {
            ++it;
        }
    }
    if (active == 0)
        mNextPriority = kFirstKeyPriority;
}

void LipSync::AttachLipSyncModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // The module is only for agents that have a node and whose properties inherit from the
    // module's.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* module = new LipSync();
    if (module == nullptr)
        return;
    module->SetAgent(Ptr<Agent>(&agent));
    agent.mpNode->AddObject<LipSync>(module, Symbol());
}

bool LipSync::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_lipsync.prop", &FillDefaults);
}

const MetaClassOperations* MetaType<LipSync>::GetObjectOperations()
{
    // Static because the caller is given its address.
    static constexpr MetaClassOperations sOperations{&NewLipSync, &DeleteLipSync, &ConstructLipSync,
                                                     &CopyConstructLipSync, &DestroyLipSync, nullptr};
    return &sOperations;
}

// Only the agent, the current table and the current key are described; the set of tables, the
// enable flag and the running priority are not.
void MetaType<LipSync>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mAgent", Meta::OffsetIn(&LipSync::mAgent), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mCurrentTable", Meta::OffsetIn(&LipSync::mCurrentTable), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[2], "mCurrentKey", Meta::OffsetIn(&LipSync::mCurrentKey), 0,
                     &GetMetaClassDescription<PhonemeKey>);
    Meta::LinkMembers(d, sMembers);
}
