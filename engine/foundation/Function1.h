/*
 * Keeps either kind of function pointer under one erased type, and mKind alone tells Call which
 * signature to cast back to before calling.
 */
#pragma once
// A callback bound to a plain function taking one T, either by value (kind 1: the callee gets
// its own copy) or by address (kinds 2-5: the callee gets the caller's object).

#include "foundation/FunctionBase.h"
#include "foundation/MetaDescriptionHook.h"

#include <cstring>
#include <typeinfo>

template <class T>
class Function1 : public FunctionBase {
public:
    using ByValue = void (*)(T);
    using ByAddress = void (*)(const T&);

    explicit Function1(ByValue fn) : mpFunction(reinterpret_cast<Code>(fn)) { mKind = 1; }
    explicit Function1(ByAddress fn, uint16_t kind = 4) : mpFunction(reinterpret_cast<Code>(fn)) { mKind = kind; }

    // Checked in a member body, where the class is complete and sizeof is allowed.
    ~Function1() override { static_assert(sizeof(Function1) <= sizeof(FunctionObjectPoolData)); }

    void* GetTarget() const override
    {
        void* target;
        static_assert(sizeof target == sizeof mpFunction);
        // Copies the bits, as a cast from function to object pointer is only conditionally
        // supported.
        std::memcpy(&target, &mpFunction, sizeof target);
        return target;
    }
    MetaClassDescription* GetArgumentClassDescription() const override { return MetaDescriptionHook<T>::Get(); }

    bool Call(void* arg, MetaClassDescription* /*argDesc*/) override
    {
        if (mpFunction == nullptr || arg == nullptr)
            return false;
        const T& value = *static_cast<const T*>(arg);
        // Kind 1 copies the argument at this call; kind 0 or 6 runs nothing and returns false.
        if (mKind == 1)
            reinterpret_cast<ByValue>(mpFunction)(value);
        else if (mKind >= 2 && mKind <= 5)
            reinterpret_cast<ByAddress>(mpFunction)(value);
        else
            return false;
        return true;
    }

    bool IsSameBinding(const FunctionBase& other) const override
    {
        // The type test comes first because it makes the downcast valid; mKind is not compared.
        return typeid(other) == typeid(*this) && static_cast<const Function1&>(other).mpFunction == mpFunction;
    }

private:
    using Code = void (*)();
    Code mpFunction;
};
