#pragma once
// A callback that stores the value it is called with into one key of one set, so that a change
// of one property can drive another.

#include "foundation/FunctionBase.h"
#include "foundation/Symbol.h"

class PropertySet;

class PropertyKeyFunction : public FunctionBase {
public:
    // The set is not counted: whoever binds the function keeps the set alive longer.
    PropertyKeyFunction(PropertySet* set, Symbol key) : mpSet(set), mKey(key) { mKind = 3; }

    void* GetTarget() const override { return nullptr; }
    void Call2(void*, MetaClassDescription*, void*, MetaClassDescription*) override {}  // sets one value, not two
    bool Call(void* value, MetaClassDescription* type) override;
    bool IsSameBinding(const FunctionBase& other) const override;

    Symbol GetKey() const { return mKey; }

private:
    PropertySet* mpSet;
    Symbol mKey;
};
