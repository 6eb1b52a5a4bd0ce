#pragma once
// A reference to a named resource through its cache entry. A handle never owns the object: it
// holds one reference on the entry, and the object is loaded by the first access that needs it.
// Handle<T> types the object; HandleLock<T> also keeps a loaded object from being unloaded.
//
// Handles belong to the main thread.

#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleObjectInfo.h"

class MetaClassDescription;

class HandleBase {
public:
    HandleBase() = default;
    HandleBase(HandleObjectInfo* entry) { Attach(entry); }
    HandleBase(const Ptr<HandleObjectInfo>& entry) { Attach(entry.Get()); }
    HandleBase(const HandleBase& other) { Attach(other.mpHandleObjectInfo); }
    // An empty handle, the usual case in the elements that hold many, goes without a call.
    ~HandleBase()
    {
        if (mpHandleObjectInfo != nullptr)
            Detach();
    }

    // The new entry is counted before the old one is released, so self-assignment is harmless.
    HandleBase& operator=(HandleObjectInfo* entry)
    {
        Assign(entry);
        return *this;
    }
    HandleBase& operator=(const Ptr<HandleObjectInfo>& entry)
    {
        Assign(entry.Get());
        return *this;
    }
    HandleBase& operator=(const HandleBase& other)
    {
        Assign(other.mpHandleObjectInfo);
        return *this;
    }

    void Detach();
    void Reset() { Detach(); }

    // Points at the cached entry of the name (created unloaded when missing); nothing is loaded.
    // Without a type the name's extension decides; no type found gives the placeholder. Without
    // an object cache the handle becomes empty.
    void SetObjectByName(const String& name, MetaClassDescription* type);

    // The object, loading it first when a load is due; null for an empty or failed handle.
    void* GetHandleObjectPointer() const;
    const String& GetObjectName() const;
    MetaClassDescription* GetObjectDescription() const;
    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleObjectInfo; }

    bool IsLoaded() const;
    bool HasFailed() const;
    // Failed to load because no file of its name was found: a missing file, not an unreadable one.
    bool HasNoFile() const;
    bool HasNoPendingLoad() const;
    bool IsHeldByCache() const;
    bool IsEmpty() const { return mpHandleObjectInfo == nullptr; }
    bool QuickSave() const;
    bool Reload(const String& fileName) const;
    // Meta operation 13 for the handle's entry: loads it when needed and asks its object to load
    // what it depends on.
    bool LoadDependentResources() const;

    static bool IsCachedObject(const void* object);

    // The placeholder: what empty, missing and unknown names resolve to.
    static void CreatePlaceholder();
    static void ReleasePlaceholder();
    static HandleBase& sPlaceholder;

    friend bool operator==(const HandleBase& a, const HandleBase& b);
    friend bool operator<(const HandleBase& a, const HandleBase& b) { return a.GetObjectName().LessThan(b.GetObjectName()); }
    friend bool operator<=(const HandleBase& a, const HandleBase& b) { return !(b < a); }
    friend bool operator>(const HandleBase& a, const HandleBase& b) { return b < a; }
    friend bool operator>=(const HandleBase& a, const HandleBase& b) { return !(a < b); }
    friend bool operator<(const HandleBase& a, const String& b) { return a.GetObjectName().LessThan(b); }
    friend bool operator<=(const HandleBase& a, const String& b) { return !b.LessThan(a.GetObjectName()); }
    friend bool operator>(const HandleBase& a, const String& b) { return b.LessThan(a.GetObjectName()); }
    friend bool operator>=(const HandleBase& a, const String& b) { return !a.GetObjectName().LessThan(b); }

protected:
    void Attach(HandleObjectInfo* entry)
    {
        mpHandleObjectInfo = entry;
        if (entry)
            entry->ModifyRefCount(1);
    }
    void Assign(HandleObjectInfo* entry);

    HandleObjectInfo* mpHandleObjectInfo = nullptr;
};

template <class T>
class Handle : public HandleBase {
public:
    using HandleBase::HandleBase;
    Handle() = default;
    Handle(const Handle& other) : HandleBase(other) {}
    // A handle set by name with T's description.
    explicit Handle(const String& name) { HandleBase::SetObjectByName(name, GetMetaClassDescription<T>()); }
    Handle& operator=(const Handle& other)
    {
        Assign(other.mpHandleObjectInfo);
        return *this;
    }
    using HandleBase::operator=;

    using HandleBase::SetObjectByName;
    void SetObjectByName(const String& name) { HandleBase::SetObjectByName(name, GetMetaClassDescription<T>()); }
    T* GetObject() const { return static_cast<T*>(GetHandleObjectPointer()); }
    T* operator->() const { return GetObject(); }
    T& operator*() const { return *GetObject(); }
};

template <class T>
class HandleLock : public Handle<T> {
public:
    HandleLock() = default;
    HandleLock(const HandleBase& other) { *this = other; }
    HandleLock(const HandleLock& other) : Handle<T>() { *this = other; }
    // Locks the cached entry of the name with T's description.
    explicit HandleLock(const String& name) : HandleLock(Handle<T>(name)) {}
    ~HandleLock() { Unlock(); }

    HandleLock& operator=(const HandleBase& other)
    {
        HandleObjectInfo* entry = other.GetHandleObjectInfo();
        if (entry)
            entry->ModifyLockCount(1);
        Unlock();
        this->Assign(entry);
        return *this;
    }
    HandleLock& operator=(const HandleLock& other) { return *this = static_cast<const HandleBase&>(other); }

    void Detach()
    {
        Unlock();
        HandleBase::Detach();
    }
    void Reset() { Detach(); }

private:
    void Unlock()
    {
        if (this->mpHandleObjectInfo)
            this->mpHandleObjectInfo->ModifyLockCount(-1);
    }
};
