#pragma once
// The run-time description of a serializable type: its name and the two symbols of it, size,
// flags, members in declaration order, operations and object operations. One static record per
// type, zero until its getter first runs; the getter links it into the registry, whose lookups
// (by name symbol or file extension) move what they find to the front.

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaOperation.h"

#include <cstdint>

class MetaClassDescription;
class SerializedVersionInfo;
struct MetaMemberPlan;
struct MetaMemberReadHooks;

enum MetaFlag : uint32_t {
    MetaFlag_NotSerialized = 0x1,
    MetaFlag_NoBlock = 0x2,
    MetaFlag_Container = 0x100,
    MetaFlag_HeapAllocated = 0x400,
    MetaFlag_NotInObjectState = 0x2000,
    MetaFlag_Handle = 0x20000,
    MetaFlag_Initialized = 0x20000000,
};

enum MemberFlag : uint32_t {
    MemberFlag_NotSerialized = 0x1,
    MemberFlag_NoBlock = 0x2,
    MemberFlag_BaseClass = 0x10,
    MemberFlag_EnumInt = 0x40,
    MemberFlag_EnumIntAlt = 0x80,
    MemberFlag_HeapAllocated = 0x400,
    MemberFlag_NotInObjectState = 0x2000,
    MemberFlag_FlagList = 0x40000,
    MemberFlag_TypeResolved = 0x10000000,
};

// A flag of a value-name record that lives on the engine heap together with its name.
constexpr uint32_t kMetaEnumHeapAllocated = 0x400;

// One named value of an int-valued member.
struct MetaEnumDescription {
    const char* mpEnumName = nullptr;
    uint32_t mFlags = 0;
    int32_t mEnumIntValue = 0;
    MetaEnumDescription* mpNext = nullptr;
};

// One named bit of a flag-valued member.
struct MetaFlagDescription {
    const char* mpFlagName = nullptr;
    int32_t mFlagValue = 0;
    MetaFlagDescription* mpNext = nullptr;
};

using MetaClassDescriptionGetter = MetaClassDescription* (*)();

// One member, or one base-class sub-object ("Baseclass_" followed by the base's name).
struct MetaMemberDescription {
    const char* mpName = nullptr;
    int32_t mOffset = 0;
    uint32_t mFlags = 0;
    MetaClassDescription* mpHostClass = nullptr;
    MetaMemberDescription* mpNextMember = nullptr;
    MetaEnumDescription* mpEnumDescriptions = nullptr;  // flags 0x40 / 0x80
    MetaFlagDescription* mpFlagDescriptions = nullptr;  // flag 0x40000
    // The member type's getter until the type is resolved, then the description itself.
    MetaClassDescriptionGetter mpMemberDescGetter = nullptr;
    MetaClassDescription* mpMemberDesc = nullptr;

    // Resolves the getter on first use; later walkers get the stored description.
    MetaClassDescription* GetMemberClassDescription()
    {
        return (mFlags & MemberFlag_TypeResolved) != 0 ? mpMemberDesc : ResolveMemberClassDescription();
    }
    MetaClassDescription* ResolveMemberClassDescription();
    // Frees heap-made value records and zero-fills the static ones.
    void ReleaseValueLists();
};

// Object operations of a type; any entry may be null.
struct MetaClassOperations {
    void* (*New)() = nullptr;
    void (*Delete)(void* object) = nullptr;
    void (*Construct)(void* memory) = nullptr;
    void (*CopyConstruct)(void* memory, const void* source) = nullptr;
    void (*Destroy)(void* object) = nullptr;
    // Replaces the object and description by the most-derived object and its own description.
    void (*CastToConcreteObject)(void** object, MetaClassDescription** description) = nullptr;
};

class MetaClassDescription {
public:
    constexpr MetaClassDescription() = default;

    const char* mpExt = nullptr;
    const char* mpTypeInfoName = nullptr;
    Symbol mHash;
    Symbol mTypeInfoHash;
    uint32_t mFlags = 0;
    int32_t mClassSize = 0;
    SerializedVersionInfo* mpCompiledVersionInfo = nullptr;
    // The member-wise serializer's walk of the members, made on first use (built like the
    // compiled version record, from the members alone).
    MetaMemberPlan* mpMemberPlan = nullptr;
    // Set through Meta::SetMemberReadHooks only.
    const MetaMemberReadHooks* mpMemberReadHooks = nullptr;
    MetaMemberDescription* mpFirstMember = nullptr;
    MetaOperationDescription* mMetaOperationsList = nullptr;
    // The installed functions by id, for the ids the engine has (the list holds them all).
    static constexpr int kOperationTableSize = 34;
    MetaOperation mOperationTable[kOperationTableSize] = {};
    MetaClassDescription* mpNext = nullptr;
    const MetaClassOperations* mpVTable = nullptr;
    // Registry bookkeeping: the record before this one in the list, and when it last went to the
    // front (the list is in falling order of this stamp).
    MetaClassDescription* mpPrev = nullptr;
    uint64_t mFrontStamp = 0;

    // Sets the names and both symbols, marks the record built and pushes it at the registry's
    // head. typeInfoName must live as long as the program.
    void Initialize(const char* typeInfoName);
    bool IsInitialized() const { return (mFlags & MetaFlag_Initialized) != 0; }

    String GetTypeName() const;
    Symbol GetNameSymbol() const;

    void* New() const;
    void Delete(void* object) const;
    bool Construct(void* memory) const;
    bool CopyConstruct(void* memory, const void* source) const;
    void Destroy(void* object) const;
    void CastToConcreteObject(void** object, MetaClassDescription** description) const;

    // Links a member record at the end of the member list and makes this its host.
    void AddMember(MetaMemberDescription* member);
    // The first installed function for an id stays; later ones are ignored.
    void InstallSpecializedMetaOperation(MetaOperationDescription* operation);
    MetaOperation GetOperationSpecialization(int32_t id) const;

    // Registry lookups (a hit moves the record to the registry's head).
    static MetaClassDescription* FindByHash(Symbol symbol);
    static MetaClassDescription* FindByExtension(const char* extension);
    bool MatchesHash(Symbol symbol) const { return symbol == mHash || symbol == mTypeInfoHash; }

    // The sub-object of the wanted type inside object (depth-first over base classes in member
    // order), or null.
    void* CastToBase(void* object, MetaClassDescription* wanted);
    bool IsDerivedFrom(MetaClassDescription* other);
    // A member of this type (not of its bases) with exactly that name, or null.
    MetaMemberDescription* FindMember(const String& name) const;

    // Back to zero (or freed, for heap-made records) with its members, value lists and version
    // record; the registry calls it at shutdown.
    void Release();
};

namespace Meta {

// "class ", "struct ", "std::" and every blank removed, in that order.
String CleanTypeName(const char* typeInfoName);
// Old renderer type names replaced by the current ones, first occurrence of each only.
String LegacyTypeNameToCurrent(const String& name);
// Frees a description's member plan (the serializer makes it again when needed).
void DeleteMemberPlan(MetaClassDescription& description);
// Moves whenever a member plan is freed (members changed, descriptions released): what was worked
// out from descriptions' members before may no longer hold.
uint32_t GetMemberPlanEpoch();
// Marks a read stream keeps per type (MetaStream::SetVersionMark): those with this bit say the
// type's elements are read as their memory image; the others name the serializer's read steps.
constexpr uint32_t kVersionMarkImage = 0x80000000u;
// False: the serializer works out every member afresh at every object instead of following the
// plans (the reference the plans are checked against). True by default.
void SetMemberPlansUsed(bool used);
// Releases every description and empties the registry (application shutdown).
void ReleaseAllDescriptions();
// The head of the registry list, or null.
MetaClassDescription* GetRegistryHead();

} // namespace Meta
