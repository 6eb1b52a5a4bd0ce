#pragma once
// A live script state for thread, object, value and callback tests, with the scratch buffer in
// place (sleeps and yields suspend only once it exists) and helpers to run frames.

#include "ScriptTestEnv.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptLinks.h"
#include "script/ScriptObject.h"

namespace scripttest {

using Lines = std::vector<std::string>;

class ScriptThreadEnv : public ScriptEnv {
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        TempBufferGetCurrent();
        GetScriptLinks() = ScriptLinks();
        ASSERT_TRUE(ScriptManager::CreateState());
        mCapture.Clear();
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        GetScriptLinks() = ScriptLinks();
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
};

} // namespace scripttest
