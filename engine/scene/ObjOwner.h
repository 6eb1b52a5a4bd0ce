#pragma once
// The named, typed objects that a node owns: an agent's modules (under the empty name) and
// whatever else a subsystem hangs on a node. Entries keep the order they were added in. Objects
// are made and deleted through their type descriptions, so the owner needs none of their headers.

#include "foundation/LinkedList.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"

#include <cstddef>
#include <cstdint>

class ObjOwner {
public:
    struct ObjData : public ListNode<ObjData, 0> {
        Symbol mName;
        MetaClassDescription* mpClassDescription = nullptr;
        void* mpObject = nullptr;

        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* block);
    };
    using ObjDataList = LinkedList<ObjData, 0>;

    ObjOwner() = default;
    ObjOwner(const ObjOwner&) = delete;
    ObjOwner& operator=(const ObjOwner&) = delete;
    ~ObjOwner() { DeleteAllObjData(); }

    // The first owned T of that name. An entry whose object is null ends the search as absent;
    // with create, a new T (through its type's New) is then appended all the same, null or not.
    template <class T>
    T* GetObject(Symbol name, bool create)
    {
        MetaClassDescription* type = GetMetaClassDescription<T>();
        if (ObjData* entry = FindObjData(name, type); entry != nullptr && entry->mpObject != nullptr)
            return static_cast<T*>(entry->mpObject);
        if (!create)
            return nullptr;
        T* object = static_cast<T*>(type->New());
        AddObjData(object, type, name);
        return object;
    }
    template <class T>
    T* AddObjData(T* object, Symbol name)
    {
        AddObjData(object, GetMetaClassDescription<T>(), name);
        return object;
    }
    template <class T>
    T* AddObject(T* object, Symbol name)
    {
        return AddObjData(object, name);
    }

    // The first entry of that name and type, whatever its object.
    ObjData* FindObjData(Symbol name, const MetaClassDescription* type) const;
    // Appends an entry at the tail; the owner deletes the object with the entry.
    ObjData* AddObjData(void* object, MetaClassDescription* type, Symbol name);
    // Takes off the first entry of that name and type, deletes its object through the type and
    // frees the entry; false when there is none.
    bool RemoveObjData(Symbol name, const MetaClassDescription* type);
    // Deletes the objects through their types, newest first, and frees the entries.
    void DeleteAllObjData();

    int GetObjDataCount() const { return mObjData.GetCount(); }
    const ObjDataList& GetObjDataList() const { return mObjData; }

private:
    ObjDataList mObjData;
};
