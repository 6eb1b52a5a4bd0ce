#pragma once
// A property-key callback that calls a script function as f(key, current value). It matches
// another when both name the same function and watch the same key, so a script can take off
// by name what it put on by name; one made from a function value matches no name.
//
// The set owns the callback once it is added (it is deleted with the set's callbacks); the set
// pointer is not counted. Main thread only.

#include "foundation/Symbol.h"
#include "script/LUAFunction.h"

class PropertySet;

class LUAPropertyKeyCallback : public LUAFunction {
public:
    LUAPropertyKeyCallback(Symbol key, PropertySet* set, MetaClassDescription* keyType);

    // The function from a script argument: a text (or number) names a global, looked up now;
    // any other value is the function itself.
    void SetFunctionFromArgument(lua_State* L, int index);

    void* GetTarget() const override;
    MetaClassDescription* GetArgumentClassDescription() const override { return mpKeyType; }
    // The value handed in is ignored: the key's value is read again from the set, parents
    // searched, so the script sees what the key shows now.
    bool Call(void* arg, MetaClassDescription* argDesc) override;
    bool IsSameBinding(const FunctionBase& other) const override;

    Symbol GetKey() const { return mKey; }

private:
    Symbol mKey;
    PropertySet* mpSet;
    MetaClassDescription* mpKeyType;
};
