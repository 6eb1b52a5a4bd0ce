#include "scene/ObjOwner.h"

#include "foundation/Heap.h"

void* ObjOwner::ObjData::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void ObjOwner::ObjData::operator delete(void* block)
{
    GetHeap().Free(block);
}

ObjOwner::ObjData* ObjOwner::FindObjData(Symbol name, const MetaClassDescription* type) const
{
    for (ObjData* entry = mObjData.GetHead(); entry != nullptr; entry = entry->next) {
        if (entry->mpClassDescription == type && entry->mName == name)
            return entry;
    }
    return nullptr;
}

ObjOwner::ObjData* ObjOwner::AddObjData(void* object, MetaClassDescription* type, Symbol name)
{
    auto* entry = new ObjData;
    if (entry == nullptr) {
        // Without an entry nobody would ever delete it.
        if (type != nullptr)
            type->Delete(object);
        return nullptr;
    }
    entry->mName = name;
    entry->mpClassDescription = type;
    entry->mpObject = object;
    mObjData.PushBack(entry);
    return entry;
}

bool ObjOwner::RemoveObjData(Symbol name, const MetaClassDescription* type)
{
    ObjData* entry = FindObjData(name, type);
    if (entry == nullptr)
        return false;
    // Off the list first: the object's destructor may reach this owner again.
    mObjData.Remove(entry);
    if (entry->mpClassDescription != nullptr)
        entry->mpClassDescription->Delete(entry->mpObject);
    delete entry;
    return true;
}

void ObjOwner::DeleteAllObjData()
{
    // An object's destructor may reach this owner again; take each entry off before deleting it.
    while (ObjData* entry = mObjData.GetTail()) {
        mObjData.Remove(entry);
        if (entry->mpClassDescription != nullptr)
            entry->mpClassDescription->Delete(entry->mpObject);
        delete entry;
    }
}
