#pragma once
// The engine started in-process with a script state, for tests of script functions: Run gives a
// chunk's results as tostring shows them, joined by commas.

#include "EngineFixture.h"

#include "script/ScriptManager.h"

#include <string>

class EngineScriptFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
    }
};
