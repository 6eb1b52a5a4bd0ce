#pragma once
// A live script state for thread, object, value and callback tests, with the scratch buffer in
// place (sleeps and yields suspend only once it exists) and helpers to run frames.

#include "ScriptTestEnv.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/FoundationJoints.h"
#include "foundation/ThreadScratch.h"
#include "joints/ScopedJoints.h"
#include "script/ScriptObject.h"

namespace scripttest {

using Lines = std::vector<std::string>;

// Points the description hook of T at a double for as long as it lives, then puts back the getter
// it found: the real description sets the hook only when first built, so a hook cleared here
// would stay cleared for every later test in the program.
template <class T>
class DescriptionHookOverride {
public:
    explicit DescriptionHookOverride(typename MetaDescriptionHook<T>::Getter getter)
        : mpSaved(MetaDescriptionHook<T>::sGetter)
    {
        MetaDescriptionHook<T>::sGetter = getter;
    }
    ~DescriptionHookOverride() { MetaDescriptionHook<T>::sGetter = mpSaved; }
    DescriptionHookOverride(const DescriptionHookOverride&) = delete;
    DescriptionHookOverride& operator=(const DescriptionHookOverride&) = delete;

private:
    typename MetaDescriptionHook<T>::Getter mpSaved;
};

class ScriptThreadEnv : public ScriptEnv {
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        TempBufferGetCurrent();
        // Containers that go leave the script values that held them empty, as in the game.
        mFoundationJoints->ReleaseContainerScriptHolds = &ScriptObject::ReleaseContainerHolds;
        ASSERT_TRUE(ScriptManager::CreateState());
        mCapture.Clear();
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        ScriptManager::SetFrameTime(0.0f);
        ScriptEnv::TearDown();
    }

    void Frame(float seconds = 0.1f)
    {
        ScriptManager::SetFrameTime(seconds);
        ScriptManager::Update();
    }
    // The ScriptOutput lines since the last call.
    Lines Printed()
    {
        Lines lines = LinesOn("ScriptOutput");
        Lines fresh(lines.begin() + long(mPrintedSeen), lines.end());
        mPrintedSeen = lines.size();
        return fresh;
    }
    int ThreadCount() const { return ScriptObject::GetThreadList().GetCount(); }

    size_t mPrintedSeen = 0;
    ScopedJoints<FoundationJoints> mFoundationJoints;
};

} // namespace scripttest
