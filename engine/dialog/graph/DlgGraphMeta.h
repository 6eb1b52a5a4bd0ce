#pragma once
// Helpers shared by the descriptions of the dialog-graph classes.

#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include "foundation/Symbol.h"

#include <cstdint>

namespace DlgMeta {

// Every dialog-graph description carries flag 8; nothing in the engine reads it.
constexpr uint32_t kDescriptionFlag8 = 0x8;
// Declared on many members; it changes nothing in the stored bytes.
constexpr uint32_t kMemberFlag20 = 0x20;
// Answered with success by every dialog-graph type; nothing rests on it.
constexpr int32_t kOperation4 = 4;
// Writes the object's id into the caller's DlgObjID.
constexpr int32_t kOperationWriteID = 36;

// A base-class entry: the base's offset measured on raw storage, so that hosts that link
// themselves into lists or generate ids when made are never built to measure them.
template <class Host, class Base>
void InitBase(MetaMemberDescription& member, const char* name, uint32_t extraFlags)
{
    alignas(Host) unsigned char storage[sizeof(Host)];
    Host* host = reinterpret_cast<Host*>(storage);
    const size_t offset = size_t(reinterpret_cast<unsigned char*>(static_cast<Base*>(host)) - storage);
    Meta::InitMember(member, name, offset, MemberFlag_BaseClass | extraFlags, &GetMetaClassDescription<Base>);
}

// Line proxies are recognised by their description's name, so that this model does not depend
// on the language code that defines them.
inline bool IsLineProxyType(MetaClassDescription* type)
{
    static const Symbol sLineProxy("LanguageResProxy");
    return type != nullptr && type->GetNameSymbol() == sLineProxy;
}

} // namespace DlgMeta
