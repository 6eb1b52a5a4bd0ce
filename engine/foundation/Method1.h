#pragma once
// A callback bound to a member function of one object of class C taking one T, by value (kinds 6
// and 11) or by address (kinds 7-10 and 12-15). The object is held as a P (Ptr<C>), so counted
// classes stay alive while a callback is bound to them. Nothing is called once the object is null,
// nor with an argument whose stated type is not T's.

#include "foundation/FunctionBase.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/Ptr.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

template <class C, class T, class P = Ptr<C>>
class Method1 : public FunctionBase {
public:
    using ByValue = void (C::*)(T);
    using ByAddress = void (C::*)(const T&);

    Method1(C* obj, ByValue fn) : mpObject(obj)
    {
        mpFunction.byValue = fn;
        mKind = 6;
    }
    Method1(C* obj, ByAddress fn, uint16_t kind = 8) : mpObject(obj), mbByAddress(true)
    {
        mpFunction.byAddress = fn;
        mKind = kind;
    }
    ~Method1() override
    {
        static_assert(sizeof(Method1) <= sizeof(FunctionObjectPoolData), "callbacks fit one pool entry");
        mpObject = nullptr;
    }

    void* GetObject() const override { return mpObject.Get(); }
    void SetObject(void* obj) override { mpObject = static_cast<C*>(obj); }

    void* GetTarget() const override
    {
        uintptr_t code;
        std::memcpy(&code, &mpFunction, sizeof code);
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(mpObject.Get()) + code);
    }
    MetaClassDescription* GetArgumentClassDescription() const override { return MetaDescriptionHook<T>::Get(); }

    bool Call(void* arg, MetaClassDescription* argDesc) override
    {
        if (mpObject.Get() == nullptr || arg == nullptr)
            return false;
        // A value of another described type is not a T (game data may declare a key with any
        // type): it is not passed on. An argument of no stated type is taken as a T.
        if (argDesc != nullptr) {
            const MetaClassDescription* expected = MetaDescriptionHook<T>::Get();
            if (expected != nullptr && expected != argDesc)
                return false;
        }
        C* self = mpObject.Get();
        if (mThisAdjust != 0)
            self = reinterpret_cast<C*>(reinterpret_cast<char*>(self) + mThisAdjust);
        const T& value = *static_cast<const T*>(arg);
        // A kind changed after binding to the other way of passing is not called: the bound
        // member function has the other signature.
        if ((mKind == 6 || mKind == 11) && !mbByAddress && mpFunction.byValue != nullptr) {
            // An argument type that cannot be copied (a controller) is only ever bound by address.
            if constexpr (std::is_copy_constructible_v<T>)
                (self->*mpFunction.byValue)(value);
            else
                return false;
        } else if (((mKind >= 7 && mKind <= 10) || (mKind >= 12 && mKind <= 15)) && mbByAddress &&
                 mpFunction.byAddress != nullptr)
            (self->*mpFunction.byAddress)(value);
        else
            return false;
        return true;
    }

    bool IsSameBinding(const FunctionBase& other) const override
    {
        if (typeid(other) != typeid(*this))
            return false;
        const auto& m = static_cast<const Method1&>(other);
        if (m.mbByAddress != mbByAddress || m.mpObject.Get() != mpObject.Get() || m.mThisAdjust != mThisAdjust)
            return false;
        return mbByAddress ? m.mpFunction.byAddress == mpFunction.byAddress : m.mpFunction.byValue == mpFunction.byValue;
    }

    int32_t mThisAdjust = 0;

private:
    // The bound member function; mbByAddress tells which form is held.
    union {
        ByValue byValue;
        ByAddress byAddress;
    } mpFunction;
    P mpObject;
    bool mbByAddress = false;
};
