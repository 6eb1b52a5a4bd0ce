// The rollover module: its key, the attach operation and module file, the type description, and
// the cursor roll-over that switches cursor sets or calls the game's functions.
#include "render/cursor/Rollover.h"
#include "render/RenderJoints.h"

#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "render/cursor/Cursor.h"
#include "scene/Node.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

const Symbol kCursorProps("Rollover Cursor Props");

// The weak pointer lets GetRolledOnAgent return null once the agent is gone. The names are
// independent of it: ResetStatus keeps them, and ClearCallbacks keeps the agent.
struct RollState {
    WeakPtr<Agent> mRolledOn;
    String mRolledOnCallback;
    String mRolledOffCallback;
};

// Never destroyed: agents freed after static destruction would still reach the weak reference.
RollState& State()
{
    static RollState* sState = new RollState();
    return *sState;
}

// The value types matter as much as the keys: the rollover script functions read these back as
// String, Color and Handle<D3DMesh>, and SetCursorProps receives a Handle<PropertySet>, so a type
// changed here must change there too.
void FillRolloverDefaults(PropertySet& set)
{
    set.SetKeyValue(kCursorProps, Handle<PropertySet>());
    set.SetKeyValue(Symbol("Rollover Mesh"), Handle<D3DMesh>());
    set.SetKeyValue(Symbol("Rollover Text"), String());
    set.SetKeyValue(Symbol("Rollover Text Color"), Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue(Symbol("Rollover Text Background Color"), Color(0.0f, 0.0f, 0.0f, 1.0f));
}

void RegisterRolloverTypes()
{
    GetMetaClassDescription<Rollover>();
}

MetaTypeRegistration sRolloverTypes(MetaTypeGroup::Further, &RegisterRolloverTypes);

} // namespace

// Being noexcept, this lets a new expression yield null without running the constructor when the
// heap returns null.
void* Rollover::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void Rollover::operator delete(void* block)
{
    GetHeap().Free(block);
}

Rollover::Rollover(const Rollover& other) : mpAgent(other.mpAgent), mhCursorProps(other.mhCursorProps) {}

Rollover::~Rollover()
{
    // The key callback holds this object's address, so it has to leave the set before the object
    // dies, and before mpAgent is cleared, since the set is reached through the agent.
    if (PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        props->RemoveAllCallbacks(this);
    mhCursorProps.Reset();
    mpAgent = nullptr;
}

void Rollover::SetAgent(Agent* agent)
{
    // Unhooking first means that binding the same agent twice leaves one callback, not two.
    if (PropertySet* old = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        old->RemoveAllCallbacks(this);
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kCursorProps,
                          new Method1<Rollover, Handle<PropertySet>>(this, &Rollover::SetCursorProps));
    // Runs SetCursorProps at once with the key's present value, so that the load check below sees
    // this agent's cursor set.
    props->CallCallbacksOfOwner(this);
    // GetObject is called for the load alone and its result is dropped. An empty handle, the
    // module's default, names no set and is skipped.
    if (!mhCursorProps.IsEmpty() && !mhCursorProps.IsLoaded())
        mhCursorProps.GetObject();
}

void Rollover::SetCursorProps(const Handle<PropertySet>& props)
{
    mhCursorProps = props;
}

void Rollover::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    AgentModules::AttachObject<Rollover>(agent, moduleProps);
}

bool Rollover::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_rollover.prop", &FillRolloverDefaults);
}

Agent* Rollover::GetRolledOnAgent()
{
    return State().mRolledOn.Get();
}

void Rollover::SetRolledOnAgent(Agent* agent)
{
    State().mRolledOn = agent;
}

void Rollover::SetRolledOnCallback(const String& name)
{
    State().mRolledOnCallback = name;
}

void Rollover::SetRolledOffCallback(const String& name)
{
    State().mRolledOffCallback = name;
}

// Returns a reference into the shared state: setting or clearing the callback changes what a held
// reference reads.
const String& Rollover::GetRolledOnCallback()
{
    return State().mRolledOnCallback;
}

const String& Rollover::GetRolledOffCallback()
{
    return State().mRolledOffCallback;
}

void Rollover::ClearCallbacks()
{
    State().mRolledOnCallback = String();
    State().mRolledOffCallback = String();
}

void Rollover::ResetStatus()
{
    RollState& state = State();
    state.mRolledOn.Reset();
    RenderJoints::Get().ForgetInputRolloverAgent();
}
