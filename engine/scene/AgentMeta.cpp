// The Agent type description and the links that make agents script values.
#include "scene/AgentMeta.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace {

// The byte offset of a member of a class that is not standard-layout, without making one.
template <class C, class M>
int32_t OffsetOf(M C::*member)
{
    // No constructor runs on this storage; it only lends an aligned address to subtract from. The
    // result counts from the start of C, so it includes the base classes laid out before the
    // member.
    alignas(C) unsigned char storage[sizeof(C)];
    C* c = reinterpret_cast<C*>(storage);
    return int32_t(reinterpret_cast<unsigned char*>(&(c->*member)) - storage);
}

// Keeps the count that Agent::Destroy reads: only above zero does it look up the agent's script
// object and delete it. Each attach therefore needs its matching detach.
int OnScriptObjectAttached(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++static_cast<Agent*>(object)->mScriptObjectCount;
    return eMetaOp_Succeed;
}

int OnScriptObjectDetached(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    --static_cast<Agent*>(object)->mScriptObjectCount;
    return eMetaOp_Succeed;
}

// The caller passes a String as userData to receive the result; an agent named "Door" gives
// "Agent: Door". A null on either side fails before anything is written.
int GetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = String("Agent: ") + static_cast<Agent*>(object)->mName;
    return eMetaOp_Succeed;
}

void RegisterAgentTypes()
{
    GetMetaClassDescription<Ptr<PtrBase>>();
    GetMetaClassDescription<HandleLock<PropertySet>>();
    GetMetaClassDescription<Agent>();
}

MetaTypeRegistration sAgentTypes(MetaTypeGroup::Further, &RegisterAgentTypes);

} // namespace

void MetaType<Agent>::InitMetaDescription(MetaClassDescription& d)
{
    // Static, because the description is handed the addresses of these entries and they must
    // outlive this call. The size 5 also stands in the table below and in the loop, so a further
    // member means raising all three.
    static MetaMemberDescription sMembers[5];
    const struct {
        const char* mpName;
        int32_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    } members[5] = {
        {"mName", OffsetOf(&Agent::mName), &GetMetaClassDescription<String>},
        {"mbHidden", OffsetOf(&Agent::mbHidden), &GetMetaClassDescription<bool>},
        {"mpNode", OffsetOf(&Agent::mpNode), &GetMetaClassDescription<Ptr<PtrBase>>},
        {"mpScene", OffsetOf(&Agent::mpScene), &GetMetaClassDescription<Ptr<PtrBase>>},
        {"mhProps", OffsetOf(&Agent::mhProps), &GetMetaClassDescription<HandleLock<PropertySet>>},
    };
    for (int i = 0; i < 5; ++i) {
        sMembers[i] = MetaMemberDescription();
        sMembers[i].mpName = members[i].mpName;
        sMembers[i].mOffset = members[i].mOffset;
        sMembers[i].mpMemberDescGetter = members[i].mpGetter;
        d.AddMember(&sMembers[i]);
    }
    static MetaOperationDescription sOps[] = {
        {eMetaOp_ScriptLock, &OnScriptObjectAttached, nullptr},
        {eMetaOp_ScriptUnlock, &OnScriptObjectDetached, nullptr},
        {eMetaOp_GetObjectName, &GetObjectName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

void Agent::PushScriptProperties(lua_State* L, void* agent)
{
    HandleObjectInfo* entry = static_cast<Agent*>(agent)->mhProps.GetHandleObjectInfo();
    if (entry != nullptr)
        ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
    else
        lua_pushnil(L);
}

// The text belongs to mName, so the pointer must not be kept across SetName or the agent's
// destruction.
const char* Agent::GetScriptName(void* agent) { return static_cast<Agent*>(agent)->mName.c_str(); }
