// The trigger module: its list and keys, the attach operation and module file, the type
// description, and the pass that finds agents coming and going.
#include "scene/Trigger.h"

#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "foundation/Transform.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Filled by both constructors and emptied by the destructor, so each live trigger is in it once,
// in creation order.
Trigger::TriggerList sTriggers;
// The trigger whose pass is running; cleared when a script callback deletes it.
Trigger* spUpdating = nullptr;
// Counts script calls made by triggers: after one, anything may have changed.
uint32_t sCallbacksMade = 0;

// The selectable list with each one's scene, in list order, shared by the triggers of a pass
// and made again once the list changed.
struct ListEntry {
    // A raw pointer: good only while the list generation is the one the entry was made under.
    Selectable* mpSelectable;
    // Null when the selectable has no agent; Update then passes over it, since it compares against
    // a scene that is not null.
    Scene* mpScene;
    // Kept by value so a pass can find its place again even after the selectable itself was
    // deleted.
    uint64_t mSerial;
};
std::vector<ListEntry> sEntries;
// Starts at the largest value, so the first call sees a mismatch and builds the list.
uint64_t sEntriesGeneration = ~uint64_t(0);

// Hands out the one shared vector, refilled in place. A reference stays good across a rebuild, but
// indices and elements do not, so a caller that ran a script must compare generations before using
// its index again.
const std::vector<ListEntry>& CurrentEntries()
{
    if (sEntriesGeneration != Selectable::GetListGeneration()) {
        sEntries.clear();
        using List = Selectable::SelectableList;
        for (Selectable* s = Selectable::GetSelectableList().GetHead(); s != nullptr; s = List::Next(s)) {
            Agent* agent = s->GetAgent();
            sEntries.push_back({s, agent != nullptr ? agent->mpScene.Get() : nullptr, s->GetSerial()});
        }
        sEntriesGeneration = Selectable::GetListGeneration();
    }
    return sEntries;
}

const Symbol kEnteredCallback("Trigger Entered Callback");
const Symbol kExitedCallback("Trigger Exited Callback");
const Symbol kTargetName("Trigger Target Name");
const Symbol kEnabled("Trigger Enabled");

const char kSelectableFile[] = "module_selectable.prop";
// The parent the module file is written with, while it is being written.
const Handle<PropertySet>* spSelectableParent = nullptr;

// Passed to WriteModuleFile as a plain function taking only the set, which is why the parent
// handle arrives through spSelectableParent.
void FillTriggerDefaults(PropertySet& set)
{
    // The zone is a selectable's box: the trigger's set stands on the selectable's.
    if (spSelectableParent != nullptr)
        set.AddParent(*spSelectableParent, false);
    // Keeps the zone out of picks made with gameSelectableOnly; the trigger's own tests do not
    // look at this flag.
    set.SetKeyValue(Symbol("Game Selectable"), false);
    set.SetKeyValue(Symbol("Selection Color"), Color(1.0f, 0.25f, 0.25f, 1.0f));
    // With the minimum below, the default zone is 1 wide, 0.25 high and 1 deep, centred on the
    // agent in x and z and rising from its origin.
    set.SetKeyValue(Symbol("Extents Max"), Vector3(0.5f, 0.25f, 0.5f));
    set.SetKeyValue(Symbol("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f));
    // An empty callback name is a working setting: FireCallback then builds the function's name
    // from the two agents' names.
    set.SetKeyValue(kEnteredCallback, String());
    set.SetKeyValue(kExitedCallback, String());
    set.SetKeyValue(kTargetName, String());
    set.SetKeyValue(kEnabled, true);
}

void RegisterTriggerTypes()
{
    GetMetaClassDescription<Trigger>();
}

MetaTypeRegistration sTriggerTypes(MetaTypeGroup::Further, &RegisterTriggerTypes);

// Null for a null agent, one without a node, or a node without a selectable. Update calls it a
// second time after a script ran, to see whether its own selectable is still the same.
Selectable* SelectableOf(Agent* agent)
{
    if (agent == nullptr || !agent->mpNode)
        return nullptr;
    return agent->mpNode->GetObject<Selectable>(Symbol(), false);
}

} // namespace

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* Trigger::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void Trigger::operator delete(void* block)
{
    GetHeap().Free(block);
}

Trigger::TriggerList& Trigger::GetTriggerList()
{
    return sTriggers;
}

Trigger::Trigger()
{
    sTriggers.PushBack(this);
}

// A copy takes the current values but hooks no keys: later changes to the agent's properties reach
// it only after SetAgent.
Trigger::Trigger(const Trigger& other)
    : ListNode<Trigger, 0>(), mpAgent(other.mpAgent), mSelectablesInside(other.mSelectablesInside),
      mEnteredCallback(other.mEnteredCallback), mExitedCallback(other.mExitedCallback),
      mTargetName(other.mTargetName), mbEnabled(other.mbEnabled)
{
    // In the list, so the destructor's unlink finds it; with nobody inside, so it fires its own
    // enter callbacks rather than the original's exits.
    mSelectablesInside.clear();
    sTriggers.PushBack(this);
}

// The key callbacks hold this pointer, so they are removed while mpAgent still leads to the
// property set. Clearing spUpdating tells a running Update that its trigger is gone.
Trigger::~Trigger()
{
    if (spUpdating == this)
        spUpdating = nullptr;
    if (PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    sTriggers.Remove(this);
    mpAgent = nullptr;
}

// Moves the key callbacks from the old agent's runtime set to the new one's. A null agent, or one
// without runtime properties, leaves the trigger unhooked with its last values.
void Trigger::SetAgent(Agent* agent)
{
    if (PropertySet* old = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kEnteredCallback, new Method1<Trigger, String>(this, &Trigger::SetEnteredCallback));
    props->AddKeyCallback(kExitedCallback, new Method1<Trigger, String>(this, &Trigger::SetExitedCallback));
    props->AddKeyCallback(kTargetName, new Method1<Trigger, String>(this, &Trigger::SetTargetName));
    props->AddKeyCallback(kEnabled, new Method1<Trigger, bool>(this, &Trigger::SetEnabled));
    // Runs the four setters with the set's current values, so it has to follow the registrations
    // above.
    props->CallCallbacksOfOwner(this);
}

void Trigger::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    AgentModules::AttachObject<Trigger>(agent, moduleProps);
}

bool Trigger::WriteModuleDefaults()
{
    // Without a cache (a tool writing the files) a stand-in of the selectable's set gives the
    // parent its name; the file stores nothing more of it.
    std::unique_ptr<ObjCacheMgr> ownCache;
    // Declared ahead of the handle below, so the handle is destroyed first on either way out and
    // does not outlive this cache.
    if (ObjCacheMgr::Get() == nullptr)
        ownCache = std::make_unique<ObjCacheMgr>();
    bool written = false;
    {
        Handle<PropertySet> parent;
        parent.SetObjectByName(String(kSelectableFile), GetMetaClassDescription<PropertySet>());
        if (parent.GetObject() == nullptr && ownCache) {
            auto* standIn = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            parent = Handle<PropertySet>(ownCache->AddCachedObject<PropertySet>(String(kSelectableFile), standIn));
        }
        if (parent.GetObject() == nullptr) {
            ConsoleLine(0, nullptr) << "Trigger::WriteModuleDefaults: \"" << kSelectableFile
                                    << "\" cannot be loaded; \"module_trigger.prop\" is not written";
            return false;
        }
        spSelectableParent = &parent;
        written = AgentModules::WriteModuleFile("module_trigger.prop", &FillTriggerDefaults);
        // Points at a local handle, so it is reset before that handle goes out of scope.
        spSelectableParent = nullptr;
    }
    return written;
}

// A script run by Update may delete triggers, even the current one, so the loop touches no trigger
// once its Update has returned.
void Trigger::UpdateAll()
{
    TriggerList::Walk triggers(sTriggers);
    while (Trigger* trigger = triggers.Next())
        trigger->Update();
}

// With no target name it tests each other selectable of its agent's scene; with one, only that
// agent's. A disabled trigger returns before any test and keeps its inside list, so comings and
// goings meanwhile are reported, as a net change, by the first pass after it is enabled again.
void Trigger::Update()
{
    if (!mbEnabled)
        return;
    Agent* agent = mpAgent.Get();
    Selectable* own = SelectableOf(agent);
    if (own == nullptr)
        return;
    Trigger* const outer = spUpdating;
    spUpdating = this;
    Scene* const scene = agent->mpScene.Get();
    if (mTargetName.Empty() && scene != nullptr) {
        // The zone's place is taken once, and again only after a script ran.
        Transform ownPlace = agent->GetWorldTransform();
        uint32_t callbacks = sCallbacksMade;
        const std::vector<ListEntry>* entries = &CurrentEntries();
        uint64_t generation = Selectable::GetListGeneration();
        for (size_t i = 0; i < entries->size();) {
            // Copied, because a script run during the test may cause the shared vector to be
            // refilled.
            const ListEntry entry = (*entries)[i++];
            if (entry.mpSelectable == own || entry.mpScene != scene)
                continue;
            TestPlaced(*own, ownPlace, entry.mpSelectable);
            // An unchanged count means no script ran, so all pointers and the zone's place still
            // hold. Otherwise spUpdating is compared first, so that a deleted trigger ends the
            // loop before its agent is looked at.
            if (callbacks == sCallbacksMade)
                continue;
            // A script may have deleted this trigger, its agent, its own selectable or others.
            if (spUpdating != this || SelectableOf(agent) != own)
                break;
            callbacks = sCallbacksMade;
            ownPlace = agent->GetWorldTransform();
            if (generation != Selectable::GetListGeneration()) {
                // Go on with the first selectable made after the one just tested.
                entries = &CurrentEntries();
                generation = Selectable::GetListGeneration();
                i = 0;
                // Serials rise along the list. If 5 was just tested in 3, 5, 8 and the script
                // deleted 3 and made 9, the list is now 5, 8, 9 and the scan stops at 8; it would
                // also do so had 5 been deleted.
                while (i < entries->size() && (*entries)[i].mSerial <= entry.mSerial)
                    ++i;
            }
        }
    } else if (scene != nullptr) {
        Scene::AgentInfo* info = scene->FindAgentInfo(std::string_view(mTargetName.c_str(), mTargetName.Length()));
        if (Selectable* target = info != nullptr ? SelectableOf(info->mpAgent.Get()) : nullptr)
            TestSelectable(own, target);
    }
    // If the trigger was deleted, the marker is already null and stays so; no member is read here.
    if (spUpdating == this)
        spUpdating = outer;
}

bool Trigger::IsInside(const Selectable* selectable) const
{
    return std::find(mSelectablesInside.begin(), mSelectablesInside.end(), selectable) != mSelectablesInside.end();
}

void Trigger::TestSelectable(Selectable* own, Selectable* other)
{
    if (Agent* ownAgent = own->mpAgent.Get())
        TestPlaced(*own, ownAgent->GetWorldTransform(), other);
}

// Compares the remembered state with the present overlap and fires only on a change: outside,
// inside, inside, outside gives one enter and one exit. A hidden agent counts as outside, so
// hiding it within the zone fires the exit.
void Trigger::TestPlaced(const Selectable& own, const Transform& ownPlace, Selectable* other)
{
    Agent* otherAgent = other->mpAgent.Get();
    if (otherAgent == nullptr)
        return;
    const bool wasInside = IsInside(other);
    const bool inside = !otherAgent->mbHidden && BoundingBox::IntersectsOriented(own.mBoundingBox, ownPlace,
                                                                                 other->mBoundingBox,
                                                                                 otherAgent->GetWorldTransform());
    if (inside && !wasInside) {
        // The inside list is changed before the callback, since the script may delete this
        // trigger.
        mSelectablesInside.push_back(other);
        FireCallback(other, true);
    } else if (wasInside && !inside) {
        RemoveSelectable(other);
        FireCallback(other, false);
    }
}

void Trigger::FireCallback(Selectable* other, bool entered)
{
    Agent* self = mpAgent.Get();
    Agent* otherAgent = other->mpAgent.Get();
    if (self == nullptr || otherAgent == nullptr)
        return;
    // Counted even if no function turns out to be defined; the pass then merely repeats its
    // checks.
    ++sCallbacksMade;
    // Nothing of this trigger is read once a script runs: the script may delete it.
    const String& name = entered ? mEnteredCallback : mExitedCallback;
    if (!name.Empty()) {
        // A copy, as name refers to a member that would go with the trigger during the call.
        const String function = name;
        // A named callback that is not defined does nothing; there is no fall back to the built
        // name.
        if (!ScriptManager::IsFunctionDefined(function))
            return;
        Ptr<ScriptObject> trigger = ScriptObject::GetForAgent(self);
        // With a target set, the script gets the trigger and a null; otherwise the visitor first,
        // then the trigger.
        if (!mTargetName.Empty()) {
            ScriptManager::CallFunctionWithObjects(function, trigger, nullptr);
            return;
        }
        Ptr<ScriptObject> visitor = ScriptObject::GetForAgent(otherAgent);
        ScriptManager::CallFunctionWithObjects(function, visitor, trigger);
        return;
    }
    // Visitor "Guy" entering trigger "Door" calls "GuyEnteredDoor", without arguments.
    String function = otherAgent->mName;
    function.Append(entered ? "Entered" : "Exited");
    function.Append(self->mName);
    if (ScriptManager::IsFunctionDefined(function))
        ScriptManager::CallFunctionByName(function);
}

void Trigger::RemoveSelectable(Selectable* selectable)
{
    mSelectablesInside.erase(std::remove(mSelectablesInside.begin(), mSelectablesInside.end(), selectable),
                             mSelectablesInside.end());
}

// Fires no exits. Whatever still stands in a zone counts as new and fires its enter callback at
// the next test.
void Trigger::ClearAll()
{
    for (Trigger* t = sTriggers.GetHead(); t != nullptr; t = TriggerList::Next(t))
        t->mSelectablesInside.clear();
}

// The inside lists hold bare pointers, so a selectable must leave them before its memory is
// reused: a new one at the same address would pass for already inside. No exit is fired.
void Trigger::RemoveSelectableFromAll(Selectable* selectable)
{
    for (Trigger* t = sTriggers.GetHead(); t != nullptr; t = TriggerList::Next(t))
        t->RemoveSelectable(selectable);
}

void MetaType<Trigger>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is given the members' addresses. The agent and the inside
    // list are not described.
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mEnteredCallback", Meta::OffsetIn(&Trigger::mEnteredCallback), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mExitedCallback", Meta::OffsetIn(&Trigger::mExitedCallback), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[2], "mTargetName", Meta::OffsetIn(&Trigger::mTargetName), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[3], "mbEnabled", Meta::OffsetIn(&Trigger::mbEnabled), 0,
                     &GetMetaClassDescription<bool>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
