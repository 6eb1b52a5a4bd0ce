#include "meta/ScriptEnum.h"

#include "foundation/Heap.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kScriptEnumTypeFlag = 0x200;
// A made type: heap-made (0x400), a script enumeration (0x200) and the two marks every
// enumeration carries (0x8, 0x4).
constexpr uint32_t kMadeTypeFlags = 0x60c;
constexpr uint32_t kMadeMemberFlags = MemberFlag_TypeResolved | MemberFlag_HeapAllocated | MemberFlag_EnumIntAlt;

// What the handlers read of a value of any enumeration type: its current value's name.
String& CurValue(void* object)
{
    return static_cast<ScriptEnum*>(object)->mCurValue;
}

int Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* eq = static_cast<MetaEquivalence*>(userData);
    eq->mbEqual = eq->mpOther != nullptr && CurValue(object) == static_cast<const ScriptEnum*>(eq->mpOther)->mCurValue;
    return eMetaOp_Succeed;
}

int ToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(userData) = CurValue(object);
    return eMetaOp_Succeed;
}

int FromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    CurValue(object) = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

// Every enumeration type mixes as ScriptEnum does.
int CreateAnimMixer(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    Meta::MakeAnimMixer(GetMetaClassDescription<ScriptEnum>(), userData);
    return eMetaOp_Succeed;
}

void FillNodes(MetaOperationDescription* nodes)
{
    nodes[0] = {eMetaOp_Equivalence, &Equivalence, nullptr};
    nodes[1] = {eMetaOp_ToString, &ToString, nullptr};
    nodes[2] = {eMetaOp_FromString, &FromString, nullptr};
    nodes[3] = {eMetaOp_CreateAnimMixer, &CreateAnimMixer, nullptr};
}

void Install(MetaClassDescription& d, MetaOperationDescription* nodes)
{
    for (int i = 0; i < 4; ++i)
        d.InstallSpecializedMetaOperation(&nodes[i]);
}

// A made type and its operation nodes in one heap block: the description comes first, so that
// freeing the description at shutdown frees the nodes with it.
struct MadeType {
    MetaClassDescription mDescription;
    MetaOperationDescription mNodes[4];
};

constexpr char kTypePrefix[] = "ScriptEnum:";
constexpr uint32_t kTypePrefixLength = sizeof(kTypePrefix) - 1;

// A text kept on the engine heap: its characters, its end and the heap's own record of the block.
uint64_t TextBytes(uint64_t length)
{
    return length + 1 + 16;
}

char* HeapCopy(const String& text)
{
    char* copy = static_cast<char*>(GetHeap().Alloc(text.Length() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.Length());
        copy[text.Length()] = '\0';
    }
    return copy;
}

void FreeValues(MetaEnumDescription* value)
{
    while (value != nullptr) {
        MetaEnumDescription* next = value->mpNext;
        GetHeap().Free(const_cast<char*>(value->mpEnumName));
        GetHeap().Free(value);
        value = next;
    }
}

}  // namespace

void MetaType<ScriptEnum>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sCurValue;
    Meta::InitMember(sCurValue, "mCurValue", Meta::OffsetIn(&ScriptEnum::mCurValue), 0, &GetMetaClassDescription<String>);
    d.AddMember(&sCurValue);
}

void ScriptEnum::InstallOperations(MetaClassDescription* made, MetaOperationDescription* nodes)
{
    // Static nodes: installing one that is in the list already changes nothing, and after a
    // shutdown has cleared the description they are linked afresh.
    static MetaOperationDescription sOwn[4];
    MetaClassDescription* own = GetMetaClassDescription<ScriptEnum>();
    own->mFlags |= kScriptEnumTypeFlag;
    if (sOwn[0].mpOpFn == nullptr)
        FillNodes(sOwn);
    Install(*own, sOwn);
    if (made != nullptr && nodes != nullptr) {
        FillNodes(nodes);
        Install(*made, nodes);
    }
}

MetaClassDescription* ScriptEnum::FindType(const String& name)
{
    return MetaClassDescription::FindByHash(Symbol(String::ConcatCStr("ScriptEnum:", name)));
}

uint64_t ScriptEnum::TypeBytes(const String& name, const String* values, int count)
{
    uint64_t bytes = uint64_t(sizeof(MadeType)) + sizeof(MetaMemberDescription) + TextBytes(kTypePrefixLength + name.Length());
    for (int i = 0; i < count; ++i)
        bytes += sizeof(MetaEnumDescription) + TextBytes(values[i].Length());
    return bytes;
}

// The same sum read back from the type, so that what is given back is what was counted.
void ScriptEnum::NoteReleased(const MetaClassDescription& made)
{
    if ((made.mFlags & kMadeTypeFlags) != kMadeTypeFlags)
        return;
    uint64_t bytes = uint64_t(sizeof(MadeType)) + sizeof(MetaMemberDescription) +
                     TextBytes(made.mpTypeInfoName ? std::strlen(made.mpTypeInfoName) : 0);
    if (made.mpFirstMember != nullptr) {
        for (const MetaEnumDescription* v = made.mpFirstMember->mpEnumDescriptions; v != nullptr; v = v->mpNext)
            bytes += sizeof(MetaEnumDescription) + TextBytes(v->mpEnumName ? std::strlen(v->mpEnumName) : 0);
    }
    sMadeBytes -= std::min(bytes, sMadeBytes);
}

MetaClassDescription* ScriptEnum::DefineType(const String& name, const String* values, int count)
{
    const String typeName = String::ConcatCStr(kTypePrefix, name);
    if (MetaClassDescription* existing = MetaClassDescription::FindByHash(Symbol(typeName)))
        return existing;

    MetaClassDescription* base = GetMetaClassDescription<ScriptEnum>();
    void* block = GetHeap().Alloc(uint32_t(sizeof(MadeType)));
    void* memberBlock = GetHeap().Alloc(uint32_t(sizeof(MetaMemberDescription)));
    char* heapName = HeapCopy(typeName);
    // Each value goes in front of the ones after it, so the list keeps the order given.
    MetaEnumDescription* first = nullptr;
    bool complete = block != nullptr && memberBlock != nullptr && heapName != nullptr;
    for (int i = count - 1; i >= 0 && complete; --i) {
        void* valueBlock = GetHeap().Alloc(uint32_t(sizeof(MetaEnumDescription)));
        char* valueName = HeapCopy(values[i]);
        if (valueBlock == nullptr || valueName == nullptr) {
            GetHeap().Free(valueBlock);
            GetHeap().Free(valueName);
            complete = false;
            break;
        }
        auto* value = new (valueBlock) MetaEnumDescription();
        value->mpEnumName = valueName;
        value->mFlags = kMetaEnumHeapAllocated;
        value->mpNext = first;
        first = value;
    }
    if (!complete) {
        FreeValues(first);
        GetHeap().Free(heapName);
        GetHeap().Free(memberBlock);
        GetHeap().Free(block);
        return nullptr;
    }

    auto* made = new (block) MadeType();
    MetaClassDescription& d = made->mDescription;
    d.mpVTable = base->mpVTable;
    d.mClassSize = base->mClassSize;
    d.mpExt = "";
    d.mFlags |= kMadeTypeFlags;

    auto* member = new (memberBlock) MetaMemberDescription();
    member->mpName = "mCurValue";
    member->mOffset = 0;
    member->mFlags = kMadeMemberFlags;
    member->mpMemberDesc = GetMetaClassDescription<String>();
    member->mpEnumDescriptions = first;
    d.AddMember(member);

    InstallOperations(&d, made->mNodes);
    d.Initialize(heapName);
    sMadeBytes += TypeBytes(name, values, count);
    return &d;
}
