#pragma once
// A chore resource being bound, as a sound or a line sees it, without a chore: the controller,
// flags, chore name and control values are what the test sets. Values it is handed are refused.

#include "animation/ChoreResourceBinding.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <map>

class FakeResourceBinding : public ChoreResourceBinding {
public:
    Agent* GetAgent() const override { return nullptr; }
    PlaybackController* GetResourceController() const override { return mpController; }
    int32_t GetResourceFlags() const override { return mFlags; }
    int GetResourceBlockCount() const override { return 0; }
    void GetResourceBlock(int, float&, float&) const override {}
    AnimationValueInterfaceBase* FindResourceControlValue(Symbol name) const override
    {
        const auto found = mControlValues.find(name);
        return found != mControlValues.end() ? found->second : nullptr;
    }
    String GetChoreName() const override { return mChoreName; }
    bool AddResourceValue(PlaybackController*, AnimationValueInterfaceBase*, float, float) override { return false; }

    PlaybackController* mpController = nullptr;
    int32_t mFlags = 0;
    String mChoreName;
    std::map<Symbol, AnimationValueInterfaceBase*> mControlValues;
};
