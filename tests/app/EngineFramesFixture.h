#pragma once
// The engine started for a script, with a clock of the test's own: each Frame runs one pass of
// the frame loop that many milliseconds later. Game files are written by the engine's own
// serializers into the game's data folder.

#include "EngineScriptFixture.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "scene/Scene.h"

class EngineFramesFixture : public EngineScriptFixture {
protected:
    void SetUp() override
    {
        GameEngine::SetTickSource(&Ticks);
        sNow = 5000;
        EngineScriptFixture::SetUp();
        if (IsSkipped())
            return;
        GameEngine::GetGameWindow()->Show(true);
        GameEngine::InitFrameClock();
    }
    void TearDown() override
    {
        if (GameEngine::Get())
            Scene::RemoveAll();
        GameEngine::SetTickSource(nullptr);
        EngineScriptFixture::TearDown();
    }

    static bool Frame(uint32_t ms = 16)
    {
        sNow += ms;
        return GameEngine::Loop();
    }
    static String GamePath(const char* file)
    {
        String name = GameEngine::Get()->GetGameDataPath();
        name.Append(file);
        return name;
    }
    template <class T>
    static void WriteGameFile(const char* file, T& object)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(GamePath(file), MetaStream::eMode_Write)) << file;
        ASSERT_NE(Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out),
                  eMetaOp_Fail)
            << file;
        ASSERT_TRUE(out.Close()) << file;
    }

private:
    static uint32_t Ticks() { return sNow; }
    static inline uint32_t sNow = 0;
};
