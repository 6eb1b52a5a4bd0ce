/*
 * Supplies the stored form, conversions and checksum of Symbol and DebugString as handlers for the
 * meta system. Each handler receives the object and a userData pointer whose real type depends on
 * the operation, such as a MetaStream for serializing or a String for text. The Init functions
 * attach the handlers to a class description through static tables, and PerformOperation then
 * reaches them by operation. Writing a Symbol uses this route itself: SymbolSerialize stores the
 * value, then passes an empty DebugString to that type's own serialize operation.
 */
#include "meta/MetaSymbolTypes.h"

#include "foundation/Crc.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <cstring>

namespace {

// Only a String source is handled here, by building a Symbol from its text. Other source types,
// and a null userData, go to the default conversion.
int SymbolConvertFrom(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    if (from != nullptr && from->mpFromObjDescription == GetMetaClassDescription<String>()) {
        *static_cast<Symbol*>(object) = Symbol(*static_cast<const String*>(from->mpFromObject));
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFromDefault(object, description, member, userData);
}

int SymbolFromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<Symbol*>(object) = Symbol(*static_cast<const String*>(userData));
    return eMetaOp_Succeed;
}

// A Symbol keeps no text.
int SymbolToString(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Success here does not mean that a text was found: the caller gets an empty String.
    if (userData != nullptr)
        *static_cast<String*>(userData) = String();
    return eMetaOp_Succeed;
}

int SymbolSerialize(void* object, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (stream->GetMode() != MetaStream::eMode_Read) {
        // This runs for each Symbol written, but AddVersionInfo returns the existing entry for a
        // known type, so the version table gains at most one.
        if (const SerializedVersionInfo* compiled = SerializedVersionInfo::GetCompiled(description))
            stream->AddVersionInfo(*compiled);
    }
    // The value passes through a local, so a failed read leaves the Symbol as it was.
    uint64_t value = static_cast<Symbol*>(object)->mCrc64;
    if (stream->Serialize(&value, 8) != 8)
        return eMetaOp_Fail;
    static_cast<Symbol*>(object)->mCrc64 = value;
    // Without debug strings in the file the next field follows the eight bytes directly, and
    // skipping a text would consume part of it.
    if (stream->GetMode() == MetaStream::eMode_Read) {
        // The stored text is dropped as a DebugString's reading drops it, without making one.
        if (stream->CarriesDebugStrings() && !stream->SkipEmptyString() && !stream->SkipString())
            return eMetaOp_Fail;
        return eMetaOp_Succeed;
    }
    // The empty text adds a four-byte zero length, which makes a written Symbol 12 bytes long.
    DebugString text;
    return Meta::PerformOperation(&text, GetMetaClassDescription<DebugString>(), nullptr, eMetaOp_Serialize, stream);
}

// Written empty whatever it holds; a stored text is read and dropped when the file has them.
int DebugStringSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (stream->GetMode() != MetaStream::eMode_Read) {
        DebugString empty;
        return stream->SerializeDebugString(empty) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // The object is not touched by a read and keeps whatever text it held.
    if (stream->CarriesDebugStrings() && !stream->SkipString())
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

int DebugStringObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* state = static_cast<MetaObjectState*>(userData);
    const String& s = *static_cast<const String*>(object);
    // The checksum continues from the value already in the state, so the result depends on the
    // order in which objects are added.
    state->mChecksum = CRC32(state->mChecksum, s.CStr(), s.Length());
    return eMetaOp_Succeed;
}

int DebugStringConvertFrom(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                           void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    if (from != nullptr && from->mpFromObjDescription == GetMetaClassDescription<String>()) {
        *static_cast<String*>(object) = *static_cast<const String*>(from->mpFromObject);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFromDefault(object, description, member, userData);
}

// Copies from userData into the object, as FromString needs; TextCopy goes the other way for
// ToString. Both have the same signature, so swapping them in a table would compile and overwrite
// the wrong side.
int CopyText(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(object) = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

int TextCopy(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(userData) = *static_cast<const String*>(object);
    return eMetaOp_Succeed;
}

// The member record takes a function instead of a description, so the uint64_t description need
// not be filled before Symbol's.
MetaClassDescription* GetUInt64Description()
{
    return GetMetaClassDescription<uint64_t>();
}

} // namespace

namespace Meta {

void InitSymbolDescription(MetaClassDescription& d)
{
    // Static because its address is handed to the description, which outlives this call. The
    // assignment below resets it before the fields are set.
    static MetaMemberDescription sCrc;
    sCrc = MetaMemberDescription();
    sCrc.mpName = "mCrc64";
    sCrc.mOffset = 0;
    sCrc.mpMemberDescGetter = &GetUInt64Description;
    d.AddMember(&sCrc);
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_ConvertFrom, &SymbolConvertFrom, nullptr},
        {eMetaOp_ToString, &SymbolToString, nullptr},
        {eMetaOp_FromString, &SymbolFromString, nullptr},
        {eMetaOp_Serialize, &SymbolSerialize, nullptr},
        {4, &MetaOperation_Return1, nullptr},
        {35, &MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

void InitDebugStringDescription(MetaClassDescription& d)
{
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &DebugStringSerialize, nullptr},
        {eMetaOp_ObjectState, &DebugStringObjectState, nullptr},
        {eMetaOp_ConvertFrom, &DebugStringConvertFrom, nullptr},
        {eMetaOp_ToString, &TextCopy, nullptr},
        {eMetaOp_FromString, &CopyText, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

void InitSecondDebugStringDescription(MetaClassDescription& d)
{
    // A second call must not initialize the record or install the nodes again.
    if (d.IsInitialized())
        return;
    // The getter fills the first record if that has not happened yet, so its name and object
    // operations are ready to copy and it is initialized before this one.
    MetaClassDescription* first = GetMetaClassDescription<DebugString>();
    d.Initialize(first->mpTypeInfoName);
    // Size and object operations are set by hand, since GetMetaClassDescription does this only for
    // its own record.
    d.mClassSize = int32_t(sizeof(String));
    d.mpVTable = first->mpVTable;
    // The stored form and conversions of the first record, and its text, but nothing read from
    // text: a DebugString found by name takes no value from text.
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &DebugStringSerialize, nullptr},
        {eMetaOp_ConvertFrom, &DebugStringConvertFrom, nullptr},
        {eMetaOp_ObjectState, &DebugStringObjectState, nullptr},
        {eMetaOp_ToString, &TextCopy, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

} // namespace Meta
