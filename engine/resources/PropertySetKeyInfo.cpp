// The typed value of one key: its storage, the types it accepts and the notice a store queues.
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"

namespace {

constexpr uint32_t kEnumType = 0x8000;
constexpr uint32_t kScriptEnumType = 0x200;

} // namespace

void* PropertySet::KeyInfo::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void PropertySet::KeyInfo::operator delete(void* block)
{
    GetHeap().Free(block);
}

PropertySet::KeyInfo::~KeyInfo()
{
    DestroyValue();
}

void PropertySet::KeyInfo::DestroyValue()
{
    if (mpValue != nullptr && mpValueType != nullptr)
        mpValueType->Destroy(mpValue);
    if (mpValue != nullptr && mpValue != static_cast<void*>(mInline))
        GetHeap().Free(mpValue);
    mpValue = nullptr;
}

bool PropertySet::KeyInfo::Accepts(MetaClassDescription* type, const void* value) const
{
    if (type == nullptr)
        return false;
    if (mpValueType == nullptr || mpValueType == type)
        return true;
    if ((mpValueType->mFlags & kEnumType) && type == GetMetaClassDescription<int>())
        return true;
    if ((mpValueType->mFlags & kScriptEnumType) && (type->mFlags & kScriptEnumType))
        return true;
    if ((mpValueType->mFlags & MetaFlag_Handle) && type == GetMetaClassDescription<HandleBase>()) {
        const auto* current = static_cast<const HandleBase*>(mpValue);
        if (current == nullptr || current->IsEmpty())
            return true;
        const auto* given = static_cast<const HandleBase*>(value);
        return given != nullptr && !given->IsEmpty() &&
               current->GetObjectDescription() == given->GetObjectDescription();
    }
    return false;
}

bool PropertySet::KeyInfo::SetValue(const void* value, MetaClassDescription* type)
{
    if (!Accepts(type, value))
        return false;
    // A type that cannot be built in place cannot be held by a key.
    if (type->mpVTable == nullptr || type->mpVTable->Construct == nullptr || type->mpVTable->CopyConstruct == nullptr ||
        type->mClassSize <= 0) {
        ConsoleLine(0, nullptr) << "PropertySet: a " << type->GetTypeName() << " cannot be stored in a key.";
        return false;
    }
    if (mpDeclaredType == nullptr)
        mpDeclaredType = type;
    // The key keeps its own type: an accepted value of another type (an int for an enumeration,
    // a HandleBase for a handle) is built as the key's type from the given bytes.
    MetaClassDescription* valueType = mpValueType != nullptr ? mpValueType : type;
    if (mpValue != nullptr) {
        valueType->Destroy(mpValue);
    } else {
        mpValue = valueType->mClassSize <= kInlineBytes ? static_cast<void*>(mInline)
                                                       : GetHeap().Alloc(uint32_t(valueType->mClassSize));
        if (mpValue == nullptr) {
            ConsoleLine(0, nullptr) << "PropertySet: no memory for a " << valueType->GetTypeName() << " value.";
            return false;
        }
    }
    mpValueType = valueType;
    if (value != nullptr)
        valueType->CopyConstruct(mpValue, value);
    else
        valueType->Construct(mpValue);
    // A removal still waiting for the next drain would otherwise erase the value just stored.
    mFlags &= ~uint32_t(eRemovalPending);

    PropertySet* owner = mpOwner;
    if (owner == nullptr)
        return true;
    HandleObjectInfo* entry = owner->mpOwnEntry;
    if (entry != nullptr && entry->HasFlag(HandleObjectInfo::eHeldByCache) &&
        !entry->HasFlag(HandleObjectInfo::eNonPurgable)) {
        // A cached set changed at run time must never be purged and read back from its file.
        ConsoleLine(2, nullptr) << "\"" << entry->GetName() << "\" has been modified, marking it a non-purgable.";
        entry->SetNonPurgable(true);
    }
    owner->QueueKeyChange(owner, mKey);
    return true;
}
