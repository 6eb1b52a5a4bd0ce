#pragma once
// Per-thread object slots of the engine's managers (the file system's thread data, the property
// sets' post-load queue). A slot makes its object on first Get and keeps it until it is released
// or destroyed. The engine does its work on the game thread, so a slot holds that thread's
// object; every slot is listed in one registry, in construction order.

#include "foundation/Heap.h"
#include "foundation/LinkedList.h"

#include <new>

class TlsPtrBase : public ListNode<TlsPtrBase, 0> {
public:
    TlsPtrBase();
    virtual ~TlsPtrBase();
    TlsPtrBase(const TlsPtrBase&) = delete;
    TlsPtrBase& operator=(const TlsPtrBase&) = delete;

    // Makes a new object for the slot; null when it cannot be made.
    virtual void* Create() = 0;
    virtual void Destroy(void* object) = 0;

    // The slot's object, made on first use; null only when it could not be made.
    void* GetObject()
    {
        if (mpObject == nullptr)
            mpObject = Create();
        return mpObject;
    }
    bool HasObject() const { return mpObject != nullptr; }
    // Destroys the slot's object (if any); the next get makes a fresh one.
    void Release();

    static const LinkedList<TlsPtrBase, 0>& GetRegistry();

protected:
    void* mpObject = nullptr;
};

template <class T>
class TlsPtr : public TlsPtrBase {
public:
    TlsPtr() = default;
    ~TlsPtr() override { Release(); }

    T* Get() { return static_cast<T*>(GetObject()); }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

    void* Create() override
    {
        void* memory = GetHeap().Alloc(sizeof(T));
        return memory == nullptr ? nullptr : new (memory) T();
    }

    void Destroy(void* object) override
    {
        static_cast<T*>(object)->~T();
        GetHeap().Free(object);
    }
};
