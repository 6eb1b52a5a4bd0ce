// The chore script functions: playing chores (and waiting for them), the chore a controller plays,
// and editing a loaded chore's length, agents, attachments and resources. Edits change the loaded
// chore, so they hold for every later play until the chore is unloaded.
#include "animation/AnimationManager.h"
#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerBase.h"
#include "animation/AnimationMixerValueInfo.h"
#include "animation/CatmullRomCurve.h"
#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"
#include "animation/Procedural_LookAt.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Random.h"
#include "meta/MetaFoundationTypes.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kDefaultPriority = 100;
constexpr float kDegreesToRadians = 0.0174532924f;

int32_t IntArg(lua_State* L, int index)
{
    return CatmullRomDetail::TruncateToInt(lua_tonumber(L, index));
}

float FloatArg(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

// The chore of the handle, loaded now when it can be; null when it cannot.
Chore* LoadedChore(const Handle<Chore>& handle) { return handle.GetObject(); }

ChoreAgent* FindChoreAgent(Chore* chore, const String& name)
{
    if (chore == nullptr)
        return nullptr;
    return chore->GetAgent(chore->FindAgent(name)).Get();
}

// Agent instances and mixers of a playing chore point into its records: those are not taken away
// under them.
bool IsPlaying(const Chore* chore, const char* function)
{
    for (ChoreInst* inst = ChoreInst::GetList().GetHead(); inst != nullptr; inst = ChoreInst::InstList::Next(inst)) {
        if (inst->GetChore() == chore) {
            ConsoleLine(0, "ScriptError") << function << ": \"" << chore->mName
                                          << "\" is playing and cannot be changed that way now.\n";
            return true;
        }
    }
    return false;
}

int Play(lua_State* L, bool wait)
{
    const int count = lua_gettop(L);
    const Handle<Chore> handle = ScriptManager::ToHandle<Chore>(L, 1);
    const int32_t priority = count >= 2 ? IntArg(L, 2) : kDefaultPriority;
    Map<String, String> remap;
    for (int i = 3; count > 3 && i + 1 <= count; i += 2)
        remap[ScriptTextArg(L, i)] = ScriptTextArg(L, i + 1);
    lua_settop(L, 0);
    Chore* chore = LoadedChore(handle);
    if (chore == nullptr)
        return wait ? 0 : ScriptReturnNil(L);

    Ptr<PlaybackController> controller = new PlaybackController();
    if (!controller || !chore->CreateInstance(priority, wait || count > 3 ? &remap : nullptr, controller.Get()))
        return wait ? 0 : ScriptReturnNil(L);
    controller->Play();
    controller->mFlags.Clear(PlaybackController::eLooping);
    if (wait)
        return ScriptManager::YieldUntilControllerEnds(L, controller.Get(), "ChorePlayAndWait");
    return LuaPushPlaybackController(L, controller);
}

// ChorePlay(chore [, priority = 100 [, chore agent name, world agent name, ...]]) → the controller
// of the chore now playing, its agents remapped by the name pairs; nil when the chore does not load
// or cannot play.
int LuaChorePlay(lua_State* L) { return Play(L, false); }

// ChorePlayAndWait(chore [, priority [, chore agent name, world agent name, ...]]) → nothing; plays
// the chore and sleeps the thread until it ends.
int LuaChorePlayAndWait(lua_State* L) { return Play(L, true); }

// ChoreGetAgents(chore) → a table of its agents' names, keyed from 0; nil when it does not load.
int LuaChoreGetAgents(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    lua_settop(L, 0);
    if (chore == nullptr)
        return ScriptReturnNil(L);
    // Copies: pushing allocates, and a finaliser the collector runs then may unload the chore.
    std::vector<std::string> names;
    for (int i = 0; i < chore->GetNumAgents(); ++i) {
        Ptr<ChoreAgent> agent = chore->GetAgent(i);
        names.emplace_back(agent ? agent->mAgentName.View() : std::string_view());
    }
    lua_newtable(L);
    for (size_t i = 0; i < names.size(); ++i) {
        lua_pushnumber(L, lua_Number(i));
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_settable(L, -3);
    }
    return 1;
}

// ChoreGetLength(chore) → its length in seconds; 0 when it does not load.
int LuaChoreGetLength(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    return ScriptReturnNumber(L, chore != nullptr ? chore->mLength : 0.0f);
}

// ChoreSetLength(chore, seconds) → true when the length was set (0 or less recomputes it from the
// chore's resources); false when the chore does not load.
int LuaChoreSetLength(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    const float length = FloatArg(L, 2);
    lua_settop(L, 0);
    if (chore == nullptr)
        return ScriptReturnBool(L, false);
    chore->SetLength(length);
    return ScriptReturnBool(L, true);
}

// ChoreRemoveAgent(chore, agent name) → true when the agent was removed; false when it is not in
// the chore, or (with a console line) while the chore plays.
int LuaChoreRemoveAgent(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    const String name = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    const int index = chore != nullptr ? chore->FindAgent(name) : -1;
    if (index < 0 || IsPlaying(chore, "ChoreRemoveAgent"))
        return ScriptReturnBool(L, false);
    chore->RemoveAgent(index);
    return ScriptReturnBool(L, true);
}

// The named chore agent's attachment, or null.
ChoreAgent::Attachment* AttachmentArg(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    ChoreAgent* agent = FindChoreAgent(chore, ScriptTextArg(L, 2));
    return agent != nullptr ? &agent->mAttachment : nullptr;
}

// ChoreSetAttachmentAgent(chore, agent name, target agent name, node name) → nothing; the chore
// agent attaches to the target's node while it plays ("" for no attachment).
int LuaChoreSetAttachmentAgent(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const String target = ScriptTextArg(L, 3);
    const String node = ScriptTextArg(L, 4);
    lua_settop(L, 0);
    if (attachment != nullptr) {
        attachment->mbDoAttach = target.Length() != 0;
        attachment->mAttachTo = target;
        attachment->mAttachToNode = node;
    }
    return 0;
}

// ChoreSetAttachmentPosition(chore, agent name, x, y, z) → nothing; the attachment's offset.
int LuaChoreSetAttachmentPosition(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const Vector3 position(FloatArg(L, 3), FloatArg(L, 4), FloatArg(L, 5));
    lua_settop(L, 0);
    if (attachment != nullptr)
        attachment->mAttachPos = position;
    return 0;
}

// ChoreSetAttachmentRotation(chore, agent name, x, y, z degrees) → nothing; the attachment's
// orientation.
int LuaChoreSetAttachmentRotation(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const float a = FloatArg(L, 3) * kDegreesToRadians;
    const float b = FloatArg(L, 4) * kDegreesToRadians;
    const float c = FloatArg(L, 5) * kDegreesToRadians;
    lua_settop(L, 0);
    if (attachment != nullptr) {
        Quaternion rotation;
        rotation.SetEuler(a, b, c);
        attachment->mAttachQuat = rotation;
    }
    return 0;
}

// ChoreSetAttachmentQuaternion(chore, agent name, x, y, z, w) → nothing; the attachment's
// orientation.
int LuaChoreSetAttachmentQuaternion(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const Quaternion rotation(FloatArg(L, 3), FloatArg(L, 4), FloatArg(L, 5), FloatArg(L, 6));
    lua_settop(L, 0);
    if (attachment != nullptr)
        attachment->mAttachQuat = rotation;
    return 0;
}

// ChoreSetAttachmentPreserveWorldPos(chore, agent name, preserve) → nothing; whether attaching
// keeps the world position.
int LuaChoreSetAttachmentPreserveWorldPos(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const bool preserve = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (attachment != nullptr)
        attachment->mbAttachPreserveWorldPos = preserve;
    return 0;
}

// ChoreSetAttachmentLeaveAttached(chore, agent name, leave) → nothing; whether the agent stays
// attached when the chore ends.
int LuaChoreSetAttachmentLeaveAttached(lua_State* L)
{
    ChoreAgent::Attachment* attachment = AttachmentArg(L);
    const bool leave = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (attachment != nullptr)
        attachment->mbLeaveAttachedWhenComplete = leave;
    return 0;
}

// ChoreResourceRemoveAnimatedValue(chore, resource index, value name) → nothing; removes the
// animated value from the resource's control animation. Refused with a console line while the chore
// plays.
int LuaChoreResourceRemoveAnimatedValue(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    const int32_t index = IntArg(L, 2);
    const Symbol name(ScriptTextArg(L, 3).c_str());
    lua_settop(L, 0);
    // GetResource answers null outside the chore's resources.
    Ptr<ChoreResource> resource = chore != nullptr ? chore->GetResource(index) : nullptr;
    if (!resource)
        return 0;
    Ptr<AnimationValueInterfaceBase> value = resource->mControlAnimation.FindAnimatedValue(name, nullptr, 0);
    if (!value || IsPlaying(chore, "ChoreResourceRemoveAnimatedValue"))
        return 0;
    resource->mControlAnimation.RemoveAnimatedValue(value);
    return 0;
}

// ChoreAgentEnableRandomSFX(chore, agent) → nothing; enables one of the agent's voice (.vox)
// resources at random and disables the others.
int LuaChoreAgentEnableRandomSFX(lua_State* L)
{
    Chore* chore = LoadedChore(ScriptManager::ToHandle<Chore>(L, 1));
    Ptr<Agent> agent = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (chore == nullptr || !agent)
        return 0;
    ChoreAgent* choreAgent = FindChoreAgent(chore, agent->mName);
    if (choreAgent == nullptr)
        return 0;
    DCArray<ChoreResource*> voices;
    for (int i = 0; i < choreAgent->mResources.GetSize(); ++i) {
        Ptr<ChoreResource> resource = chore->GetResource(choreAgent->mResources[i]);
        if (!resource)
            continue;
        const std::string_view name = resource->mResName.View();
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && name.substr(dot + 1) == "vox")
            voices.AppendElement(resource.Get());
    }
    const int count = voices.GetSize();
    if (count == 0)
        return 0;
    int pick = int(float(Random::Draw()) / float(Random::kMaxDraw) * float(count));
    if (pick > count - 1)
        pick = count - 1;
    for (int i = 0; i < count; ++i)
        voices[i]->SetEnabled(i == pick);
    return 0;
}

// ChoreForceLookAtConstraint(agent, chore name, value name, constraint) → nothing; forces that
// constraint on the look-at values of the agent in the playing chore.
int LuaChoreForceLookAtConstraint(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Symbol choreName(ScriptTextArg(L, 2).c_str());
    const Symbol valueName(ScriptTextArg(L, 3).c_str());
    const int32_t constraint = IntArg(L, 4);
    lua_settop(L, 0);
    AnimationManager* manager = agent ? AnimationManager::GetForAgent(agent.Get(), true) : nullptr;
    if (manager == nullptr)
        return 0;
    PlaybackController* controller = nullptr;
    for (const Ptr<PlaybackController>& playing : manager->mpControllers) {
        if (playing && playing->mName == choreName) {
            controller = playing.Get();
            break;
        }
    }
    ChoreInst* inst = controller != nullptr ? controller->GetObject<ChoreInst>(Symbol(), false) : nullptr;
    Ptr<ChoreAgentInst> agentInst = inst != nullptr ? inst->FindAgentInstanceOfAgent(agent) : nullptr;
    if (!agentInst)
        return 0;
    Ptr<AnimationValueInterfaceBase> value = agentInst->FindAnimatedValue(valueName, nullptr, 0);
    auto* mixer = dynamic_cast<AnimationMixer<Quaternion, 0>*>(value.Get());
    if (mixer == nullptr)
        return 0;
    MetaClassDescription* lookAtType = GetMetaClassDescription<Procedural_LookAt_Value>();
    for (const AnimationMixerBase::ValueList* list : {&mixer->mActiveValues, &mixer->mInactiveValues}) {
        for (AnimationMixerValueInfo* entry = list->GetHead(); entry != nullptr;
             entry = AnimationMixerBase::ValueList::Next(entry)) {
            AnimationValueInterfaceBase* entryValue = entry->mpValue.Get();
            if (entryValue == nullptr || entryValue->GetMetaClassDescription() != lookAtType)
                continue;
            if (Procedural_LookAt* lookAt = static_cast<Procedural_LookAt_Value*>(entryValue)->mpLookAt)
                lookAt->mForcedConstraint = constraint;
        }
    }
    return 0;
}

// ControllerGetChore(controller) → the chore it plays.
// The chore of the instance the controller owns; nil when it plays none.
int LuaControllerGetChore(lua_State* L)
{
    PlaybackController* c = LuaToController(L, 1);
    ChoreInst* inst = c != nullptr ? c->GetObject<ChoreInst>(Symbol(), false) : nullptr;
    if (inst == nullptr || inst->mhChore.IsEmpty())
        return ScriptReturnNil(L);
    const HandleBase chore = inst->mhChore;
    lua_settop(L, 0);
    return ScriptManager::PushHandle(L, chore);
}

ScriptFunctionGroup sChoreGroup;
ScriptRegistration sPlay(sChoreGroup, LuaChorePlay, "ChorePlay");
ScriptRegistration sPlayAndWait(sChoreGroup, LuaChorePlayAndWait, "ChorePlayAndWait");
ScriptRegistration sGetAgents(sChoreGroup, LuaChoreGetAgents, "ChoreGetAgents");
ScriptRegistration sGetLength(sChoreGroup, LuaChoreGetLength, "ChoreGetLength");
ScriptRegistration sControllerGetChore(sChoreGroup, LuaControllerGetChore, "ControllerGetChore");
ScriptRegistration sSetLength(sChoreGroup, LuaChoreSetLength, "ChoreSetLength");
ScriptRegistration sRemoveAgent(sChoreGroup, LuaChoreRemoveAgent, "ChoreRemoveAgent");
ScriptRegistration sAttachmentAgent(sChoreGroup, LuaChoreSetAttachmentAgent, "ChoreSetAttachmentAgent");
ScriptRegistration sAttachmentPosition(sChoreGroup, LuaChoreSetAttachmentPosition, "ChoreSetAttachmentPosition");
ScriptRegistration sAttachmentRotation(sChoreGroup, LuaChoreSetAttachmentRotation, "ChoreSetAttachmentRotation");
ScriptRegistration sAttachmentQuaternion(sChoreGroup, LuaChoreSetAttachmentQuaternion, "ChoreSetAttachmentQuaternion");
ScriptRegistration sAttachmentPreserve(sChoreGroup, LuaChoreSetAttachmentPreserveWorldPos,
                                       "ChoreSetAttachmentPreserveWorldPos");
ScriptRegistration sAttachmentLeave(sChoreGroup, LuaChoreSetAttachmentLeaveAttached, "ChoreSetAttachmentLeaveAttached");
ScriptRegistration sRemoveValue(sChoreGroup, LuaChoreResourceRemoveAnimatedValue, "ChoreResourceRemoveAnimatedValue");
ScriptRegistration sRandomSFX(sChoreGroup, LuaChoreAgentEnableRandomSFX, "ChoreAgentEnableRandomSFX");
ScriptRegistration sForceLookAt(sChoreGroup, LuaChoreForceLookAtConstraint, "ChoreForceLookAtConstraint");

} // namespace
