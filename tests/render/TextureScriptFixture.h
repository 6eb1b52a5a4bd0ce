#pragma once
// A texture fixture with a live script state and object cache, for the texture script functions
// and the conversions they queue; every conversion still queued is dropped at the end.
#include "TextureFixture.h"

#include "foundation/ThreadScratch.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"
#include "script/ScriptRun.h"

#include <string>

class TextureScriptFixture : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        TempBufferGetCurrent();
        mCache = new ObjCacheMgr();
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        TextureConvertQueue::Shutdown("the test ends");
        ScriptManager::Shutdown();
        delete mCache;
        ScriptFileAccess::SetUnrestricted(false);
        TextureFixture::TearDown();
    }

    std::string Run(const std::string& chunk) { return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk); }

    ObjCacheMgr* mCache = nullptr;
};
