#pragma once
// The engine started for a script, with a clock of the test's own: each Frame runs one pass of
// the frame loop that many milliseconds later. Game files (scenes, the agent modules' sets) are
// written by the engine's own writers into the game's data folder; class sets live in the cache.

#include "app/FrameClock.h"
#include "EngineScriptFixture.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"

#include <initializer_list>
#include <string>
#include <utility>

class EngineFramesFixture : public EngineScriptFixture {
protected:
    void SetUp() override
    {
        GameClock::SetTickSourceForTest(&Ticks);
        sNow = 5000;
        EngineScriptFixture::SetUp();
        if (IsSkipped())
            return;
        GameEngine::GetGameWindow()->Show(true);
        FrameClock::InitFrameClock();
    }
    void TearDown() override
    {
        if (GameEngine::Get())
            Scene::RemoveAll();
        GameClock::SetTickSourceForTest(nullptr);
        EngineScriptFixture::TearDown();
    }

    static bool Frame(uint32_t ms = 16)
    {
        sNow += ms;
        return GameEngine::Loop();
    }

    // A scene file of that name; with a scene agent, whose class is the scene module's set and
    // whose scene keys are those given.
    enum class SceneAgent { eNone, ePlain, eStopMotion };
    void WriteScene(const char* file, SceneAgent sceneAgent = SceneAgent::eNone)
    {
        Scene scene;
        scene.SetName(String(file));
        if (sceneAgent != SceneAgent::eNone) {
            WriteModules();
            Scene::AgentInfo* agent = scene.AddAgentInfo(
                String(file), AgentModules::GetModuleProps(AgentModules::eScene), Vector3(), Quaternion(), false);
            if (sceneAgent == SceneAgent::eStopMotion)
                agent->mAgentSceneProps.SetKeyValue(Symbol("Scene Enable Stop Motion"), true);
        }
        WriteGameFile(file, scene);
    }
    // Opens the scene from a script and runs the frame that opens it.
    void Open(const char* file)
    {
        Run(std::string("SceneOpen('") + file + "', '')");
        ASSERT_TRUE(Frame());
        ASSERT_EQ(Run(std::string("return SceneIsActive('") + file + "')"), "true");
    }
    // A class set in the cache deriving from those module sets.
    PropertySet* ClassSet(const char* name, std::initializer_list<int> modules)
    {
        WriteModules();
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set);
        for (int module : modules)
            set->AddParent(AgentModules::GetModuleProps(module), false);
        return set;
    }
    // The module sets' files, as a game ships them (the skeleton's holds no keys of its own).
    void WriteModules()
    {
        if (std::exchange(mModulesWritten, true))
            return;
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        ASSERT_TRUE(AgentModules::WriteModuleFile("module_skeleton.prop", nullptr));
        AgentModules::InitModuleProps();
    }

private:
    bool mModulesWritten = false;

    static uint32_t Ticks() { return sNow; }
    static inline uint32_t sNow = 0;
};
