/*
 * Hangs modules on agents' nodes and keeps each module's mSelectable in step with the "Selectable"
 * key of its agent's runtime properties. AttachToAgent makes a module, and SetAgent registers the
 * key callback and fires it once for the present value. The constructor and destructor enter the
 * module in a shared list and take it out. One separate flag holds the persistent idle setting.
 */
#include "render/aftereffects/AfterEffect.h"

#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

namespace {

// Constant-initialised, so the list is ready before start-up code of another file could make a
// module.
constinit AfterEffect::List sModules;
bool sbPersistentIdle = false;

const Symbol& SelectableKey()
{
    static const Symbol sKey("Selectable");
    return sKey;
}

void FillDefaults(PropertySet& set) { set.SetKeyValue(SelectableKey(), false); }

void NoConstruct(void*) {}
void NoCopyConstruct(void*, const void*) {}
void DeleteModule(void* object) { delete static_cast<AfterEffect*>(object); }
void DestroyModule(void* object) { static_cast<AfterEffect*>(object)->~AfterEffect(); }

void RegisterAfterEffectTypes() { GetMetaClassDescription<AfterEffect>(); }

MetaTypeRegistration sAfterEffectTypes(MetaTypeGroup::Further, &RegisterAfterEffectTypes);

} // namespace

AfterEffect::AfterEffect() { sModules.PushBack(this); }

AfterEffect::~AfterEffect()
{
    // The callbacks hold a plain pointer to this module; one left behind would call into freed
    // memory when the key next changes.
    if (PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    sModules.Remove(this);
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, which is what the null test in AttachToAgent relies on.
void* AfterEffect::operator new(std::size_t size) noexcept { return GetHeap().Alloc(uint32_t(size)); }

void AfterEffect::operator delete(void* block) { GetHeap().Free(block); }

void AfterEffect::SetAgent(const Ptr<Agent>& agent)
{
    // Taken off even when the same agent is set again, or the module would be called twice for one
    // change.
    if (PropertySet* old = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    mpAgent = agent;
    // Without an agent or runtime properties the module follows no key and mSelectable keeps its
    // last value.
    PropertySet* props = agent ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(SelectableKey(), new Method1<AfterEffect, bool>(this, &AfterEffect::SetSelectable));
    props->CallCallbacksOfOwner(this);
}

void AfterEffect::AttachToAgent(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* module = new AfterEffect();
    if (module == nullptr)
        return;
    module->SetAgent(Ptr<Agent>(&agent));
    agent.mpNode->AddObject(module, Symbol());
}

bool AfterEffect::WriteDefaultProperties()
{
    return AgentModules::WriteModuleFile("module_after_effect.prop", &FillDefaults);
}

AfterEffect* AfterEffect::Find(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<AfterEffect>(Symbol(), false) : nullptr;
}

AfterEffect::List& AfterEffect::GetList() { return sModules; }

void SetStyleIdlePersistentBehavior(bool on) { sbPersistentIdle = on; }

bool GetStyleIdlePersistentBehavior() { return sbPersistentIdle; }

const MetaClassOperations* MetaType<AfterEffect>::GetObjectOperations()
{
    // Made only by the attach step, which hangs it on its agent's node.
    static constexpr MetaClassOperations sOperations{nullptr, &DeleteModule, &NoConstruct, &NoCopyConstruct,
                                                     &DestroyModule, nullptr};
    return &sOperations;
}

void MetaType<AfterEffect>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sSelectable;
    Meta::InitMember(sSelectable, "mSelectable", Meta::OffsetIn(&AfterEffect::mSelectable), 0,
                     &GetMetaClassDescription<bool>);
    d.AddMember(&sSelectable);
}
