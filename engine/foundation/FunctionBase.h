#pragma once
// A callback that can sit in an intrusive list, be compared with another by what it is bound to,
// name the type of its argument, and be called with a pointer to an argument of that type.
// Property keys and playback controllers keep lists of them. Every callback object lives in one
// entry of the function-object pool.

#include "foundation/GPool.h"
#include "foundation/LinkedList.h"

#include <cstddef>
#include <cstdint>

class MetaClassDescription;

class FunctionBase : public ListNode<FunctionBase, 0> {
public:
    // mFlags bit: the list that holds the callback neither deletes it when emptied or searched.
    static constexpr uint16_t kNotOwned = 1;

    // One pool entry: large enough for a Function1 and for a Method1 of any class.
    struct FunctionObjectPoolData {
        alignas(8) unsigned char mBytes[64];
    };
    using Pool = GPool<FunctionObjectPoolData, 54272, 5120, -2>;

    // Null when the pool cannot grow: a new-expression then builds nothing and yields null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size);

    FunctionBase() = default;
    FunctionBase(const FunctionBase&) = delete;
    FunctionBase& operator=(const FunctionBase&) = delete;
    virtual ~FunctionBase() = default;

    virtual void* GetObject() const { return nullptr; }
    // An identity of the binding (function, or object plus method); callers compare it.
    virtual void* GetTarget() const = 0;
    virtual MetaClassDescription* GetArgumentClassDescription() const { return nullptr; }
    // GetReserved1 to GetReserved3, Call4 and Call3 stay with the rest of this interface, though
    // nothing in the engine calls them.
    virtual int GetReserved1() const { return 0; }
    virtual int GetReserved2() const { return 0; }
    virtual int GetReserved3() const { return 0; }
    virtual void SetObject(void* /*obj*/) {}
    virtual void Call4(void*, MetaClassDescription*, void*, MetaClassDescription*, void*, MetaClassDescription*,
                       void*, MetaClassDescription*) {}
    virtual void Call3(void*, MetaClassDescription*, void*, MetaClassDescription*, void*, MetaClassDescription*) {}
    virtual void Call2(void*, MetaClassDescription*, void*, MetaClassDescription*) {}
    // True when a bound function ran; an empty or unbound callback does nothing.
    virtual bool Call(void* /*arg*/, MetaClassDescription* /*argDesc*/) { return false; }

    // True when other is the same kind of callback bound to exactly the same target. Unlike a
    // comparison of GetTarget sums, two different bindings never match.
    virtual bool IsSameBinding(const FunctionBase& other) const = 0;

    bool IsOwned() const { return (mFlags & kNotOwned) == 0; }

    // The callback in list bound as probe is, or null.
    static FunctionBase* FindInList(const LinkedList<FunctionBase, 0>& list, const FunctionBase& probe);
    // Takes the match of probe off the list and deletes it unless it is not owned; false when none.
    static bool RemoveFromList(LinkedList<FunctionBase, 0>& list, const FunctionBase& probe);
    // Empties the list, deleting every owned callback.
    static void ClearList(LinkedList<FunctionBase, 0>& list);
    // Calls every callback of the list, head first, with the same argument.
    static void CallList(const LinkedList<FunctionBase, 0>& list, void* arg, MetaClassDescription* argDesc);

    uint16_t mKind = 0;
    uint16_t mFlags = 0;
};
