#pragma once
// An engine callback that calls a script function, so scripts can be attached wherever the engine
// takes callbacks (property keys, subtitles, dialogs). It is compared by its identifier: the
// case-sensitive CRC-32 of the function's name, or the reference when made from a value. Every
// LUAFunction is in one global list so that a shutdown can invalidate them all: references of a
// closed state name nothing.

#include "foundation/FunctionBase.h"
#include "foundation/LinkedList.h"
#include "foundation/String.h"

struct lua_State;

class LUAFunction : public FunctionBase, public ListNode<LUAFunction, 0> {
public:
    static constexpr uint16_t kKind = 16;

    LUAFunction();
    // The function value at index of the main state; the reference is the identifier.
    explicit LUAFunction(int stackIndex);
    ~LUAFunction() override;

    static LUAFunction* ConstructFromName(const String& name);
    // The value at index of L (a thread of the main state), referenced in the main state.
    static LUAFunction* ConstructFromStack(lua_State* L, int index);
    // Releases the current reference and looks the global of that name up; returns the new
    // identifier (0 for an empty name). An undefined global leaves the reference at -1.
    int SetFunctionName(const String& name);

    void* GetTarget() const override;
    bool Call(void* arg, MetaClassDescription* argDesc) override;
    bool IsSameBinding(const FunctionBase& other) const override;

    int GetIdentifier() const { return mIdentifier; }
    int GetReference() const { return mReference; }

    static void ResetAll();
    static LinkedList<LUAFunction, 0>& GetList();

protected:
    // Releases the current reference and references the value at index of L (a thread of the
    // main state) in the main state; the identifier becomes 0. A nil value references nothing.
    void SetFunctionValue(lua_State* L, int index);

private:
    int mIdentifier = 0;
    int mReference = -1;
};
