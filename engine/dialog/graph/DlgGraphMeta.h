#pragma once
// Helpers shared by the descriptions of the dialog-graph classes.

#include "dialog/graph/DlgObjIDOwner.h"
#include "meta/MetaEnum.h"
#include "meta/MetaMember.h"
#include "meta/MetaType.h"

#include "foundation/Symbol.h"

#include <cstddef>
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

// Object operations of a polymorphic dialog-graph class: made, copied and destroyed as T, and
// cast through its id-owner part to the complete object and that object's own description, so
// that a node held through its base pointer is stored and compared as what it really is.
template <class T, class View>
void CastToConcrete(void** object, MetaClassDescription** description)
{
    if (*object == nullptr)
        return;
    View* owner = static_cast<View*>(static_cast<T*>(*object));
    MetaClassDescription* concrete = owner->GetMetaDescription();
    *object = owner->GetCompleteObject();
    *description = concrete;
}

// View is the base that carries the two virtuals: the id owner, or a child set's own base.
// A node is aligned to a cache line: its class's own operator new gives it that alignment.
template <class T, class View = DlgObjIDOwner>
const MetaClassOperations* PolymorphicOperations()
{
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<T>,          &MetaDetail::DeleteObject<T>,  &MetaDetail::ConstructObject<T>,
        &MetaDetail::CopyConstructObject<T>, &MetaDetail::DestroyObject<T>, &CastToConcrete<T, View>};
    return &sOperations;
}

// Links named values so that a walker meets them in the order given (LinkEnumValues puts each
// new one in front). flags[i], when given, is the i-th record's own flags word.
template <int N>
void LinkEnumValuesInOrder(MetaMemberDescription& member, MetaEnumDescription (&records)[N],
                           const MetaEnumValue (&values)[N], const uint32_t* flags = nullptr)
{
    MetaEnumValue reversed[N];
    for (int i = 0; i < N; ++i)
        reversed[i] = values[N - 1 - i];
    Meta::LinkEnumValues(member, records, reversed, N);
    if (flags != nullptr) {
        for (int i = 0; i < N; ++i)
            records[N - 1 - i].mFlags = flags[i];
    }
}

// Line proxies are recognised by their description's name, so that this model does not depend
// on the language code that defines them.
inline bool IsLineProxyType(MetaClassDescription* type)
{
    static const Symbol sLineProxy("LanguageResProxy");
    return type != nullptr && type->GetNameSymbol() == sLineProxy;
}

} // namespace DlgMeta
