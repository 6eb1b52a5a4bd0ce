#include "script/ScriptPropertyLinks.h"

#include "foundation/String.h"
#include "meta/MetaClassDescription.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

PropertySet* SetOf(void* set)
{
    return static_cast<PropertySet*>(set);
}

} // namespace

namespace ScriptPropertyLinks {

bool GetKeyInfo(void* set, Symbol key, MetaClassDescription** type, void** value)
{
    PropertySet::KeyInfo* info = SetOf(set)->GetKeyInfo(key, false, true);
    if (info == nullptr)
        return false;
    *type = info->GetValueType();
    *value = info->GetValue();
    return true;
}

void MarkKeyHeld(void* set, Symbol key)
{
    if (PropertySet::KeyInfo* info = SetOf(set)->GetKeyInfo(key, false, true))
        info->mFlags |= PropertySet::KeyInfo::eScriptHoldsContainer;
}

// Sets that never go into saves, and run-time sets, which always do, carry no such mark.
void MarkChangedByScript(void* set)
{
    Flags& flags = SetOf(set)->mPropertyFlags;
    if ((flags.Get() & (PropertySet::eNeverInSaves | PropertySet::eRuntimeSet)) == 0)
        flags.Set(PropertySet::eWantedInSaves);
}

void SetKeyValue(void* set, Symbol key, const void* value, MetaClassDescription* type)
{
    SetOf(set)->SetKeyValue(key, value, type, true);
}

void SetKeyFromText(void* set, Symbol key, const char* text)
{
    PropertySet* properties = SetOf(set);
    properties->CopyKeyFromParent(key);
    PropertySet::KeyInfo* info = properties->GetKeyInfo(key, false, false);
    MetaClassDescription* type = info != nullptr ? info->GetValueType() : nullptr;
    if (type == nullptr || info->GetValue() == nullptr)
        return;
    if (MetaOperation fromString = type->GetOperationSpecialization(eMetaOp_FromString)) {
        const String value(text);
        fromString(info->GetValue(), type, nullptr, const_cast<String*>(&value));
    }
    properties->QueueKeyChange(properties, key);
}

// Every handle type is a HandleBase and nothing more; the key's copy of it takes what its own type
// adds (a locking handle locks the entry).
void SetKeyHandle(void* set, Symbol key, MetaClassDescription* handleType, HandleObjectInfo* entry)
{
    if (HandleMeta::GetResourceType(handleType) == nullptr || handleType->mClassSize != int32_t(sizeof(HandleBase)))
        return;
    const HandleBase handle(entry);
    SetOf(set)->SetKeyValue(key, &handle, handleType, true);
}

} // namespace ScriptPropertyLinks
