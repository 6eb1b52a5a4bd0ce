/*
 * Keeps a per-agent settings object in step with the agent's runtime properties. Set-up creates
 * the object, binds it to the agent through key callbacks and hands it to the agent's node, where
 * later lookups find it under the same empty symbol. From then on the property set pushes values
 * in through the setters, until the destructor unhooks them. The rest supplies the default
 * property file and the type description through which the meta system can create, copy and
 * destroy the object.
 */
#include "navigation/PathTo.h"

#include "foundation/Method1.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

#include <new>

namespace {

const char* const kEnablePathTo = "Enable Path To (script-enforced)";
const char* const kEnablePathing = "Enable Pathing";
const char* const kPathToDistanceTraveled = "Distance Traveled";
const char* const kPathToMaxPathLength = "Max Path Length";
const char* const kWalkRadius = "Walk Radius";
const char* const kUseDirection = "Use Direction";

// These defaults are separate from the field initialisers in the class and differ in places: the
// walk radius is 0.5 here but 0 in a fresh object. The first key has no callback in SetAgent, so
// its value never reaches a PathTo field.
void DescribePathTo(PropertySet& set)
{
    set.SetKeyValue(Symbol(kEnablePathTo), true);
    set.SetKeyValue(Symbol(kEnablePathing), true);
    set.SetKeyValue(Symbol(kPathToDistanceTraveled), 0.0f);
    set.SetKeyValue(Symbol(kPathToMaxPathLength), 1000.0f);
    set.SetKeyValue(Symbol(kWalkRadius), 0.5f);
    set.SetKeyValue(Symbol(kUseDirection), Vector3(0.0f, 0.0f, 1.0f));
}

void* NewPathTo() { return new (std::nothrow) PathTo(); }
void DeletePathTo(void* object) { delete static_cast<PathTo*>(object); }
void ConstructPathTo(void* memory) { new (memory) PathTo(); }
void CopyConstructPathTo(void* memory, const void* source) { new (memory) PathTo(*static_cast<const PathTo*>(source)); }
void DestroyPathTo(void* object) { static_cast<PathTo*>(object)->~PathTo(); }

void RegisterPathToTypes()
{
    GetMetaClassDescription<PathTo>();
}

MetaTypeRegistration sPathToTypes(MetaTypeGroup::Further, &RegisterPathToTypes);

} // namespace

PathTo::~PathTo()
{
    // The callbacks hold this object's raw address, so they must go before it does, or a later key
    // change would call into freed memory. An object that was never given an agent has nothing to
    // unhook.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = nullptr;
}

void PathTo::SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // Checked before anything is allocated, so an agent that doesn't qualify is left untouched.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* module = new (std::nothrow) PathTo();
    if (module == nullptr)
        return;
    // Binding comes before the hand-over, so the module already holds the agent's values when the
    // node receives it.
    module->SetAgent(Ptr<Agent>(&agent));
    agent.mpNode->AddObject<PathTo>(module, Symbol());
}

PathTo* PathTo::GetForAgent(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<PathTo>(Symbol(), false) : nullptr;
}

bool PathTo::WriteModuleProps()
{
    return AgentModules::WriteModuleFile("module_path_to.prop", &DescribePathTo);
}

void PathTo::SetAgent(const Ptr<Agent>& agent)
{
    // Stored even when the agent has no runtime properties; the settings then keep their initial
    // values.
    mpAgent = agent;
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    using P = PathTo;
    // Each Method1 argument type matches the type DescribePathTo stores under that key.
    props->AddKeyCallback(Symbol(kEnablePathing), new Method1<P, bool>(this, &P::SetEnablePathing));
    props->AddKeyCallback(Symbol(kPathToDistanceTraveled), new Method1<P, float>(this, &P::SetDistanceTraveled));
    props->AddKeyCallback(Symbol(kPathToMaxPathLength), new Method1<P, float>(this, &P::SetMaxPathLength));
    props->AddKeyCallback(Symbol(kWalkRadius), new Method1<P, float>(this, &P::SetRadius));
    props->AddKeyCallback(Symbol(kUseDirection), new Method1<P, Vector3>(this, &P::SetUseDir));
    // Must follow the registrations: it brings in the values already set. Without it, a radius of
    // 0.5 in the properties would leave mRadius at 0 until that key next changed.
    props->CallCallbacksOfOwner(this);
}

const MetaClassOperations* MetaType<PathTo>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewPathTo, &DeletePathTo, &ConstructPathTo, &CopyConstructPathTo,
                                                     &DestroyPathTo, nullptr};
    return &sOperations;
}

void MetaType<PathTo>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is linked to this array and goes on using it after the call.
    // A new described field needs a larger array as well as its own InitMember; mpAgent is not
    // described.
    static MetaMemberDescription sMembers[5];
    Meta::InitMember(sMembers[0], "mEnablePathing", Meta::OffsetIn(&PathTo::mEnablePathing), 0,
                     &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[1], "mDistanceTraveled", Meta::OffsetIn(&PathTo::mDistanceTraveled), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[2], "mMaxPathLength", Meta::OffsetIn(&PathTo::mMaxPathLength), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[3], "mRadius", Meta::OffsetIn(&PathTo::mRadius), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[4], "mUseDir", Meta::OffsetIn(&PathTo::mUseDir), 0, &GetMetaClassDescription<Vector3>);
    Meta::LinkMembers(d, sMembers);
}
