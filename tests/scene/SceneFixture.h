#pragma once
// Scenes made in the test and held by the cache under "<name>.scene", an empty renderer side and no pending requests; every scene is removed again
// before the agents and the cache go.

#include "SceneTestEnv.h"

#include "foundation/ThreadScratch.h"
#include "scene/AgentMeta.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

#include <cstring>
#include <string>
#include <vector>

namespace scenetest {

class SceneFixture : public SceneTest {
protected:
    SceneFixture()
    {
        Scene::ClearRequests();
    }
    ~SceneFixture() override
    {
        if (ScriptManager::GetLuaState() != nullptr)
            ScriptManager::Shutdown();
        Scene::RemoveAll();
        Scene::ClearRequests();
    }

    // A script state that knows agents and cache entries; shut down with the fixture.
    void StartScripts()
    {
        TempBufferGetCurrent();
        mScriptJoints->GetAgentDescription = &GetMetaClassDescription<Agent>;
        mScriptJoints->PushAgentProperties = &Agent::PushScriptProperties;
        mScriptJoints->GetAgentName = &Agent::GetScriptName;
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void Run(const char* chunk)
    {
        lua_State* L = ScriptManager::GetLuaState();
        ASSERT_EQ(luaL_loadbuffer(L, chunk, std::strlen(chunk), "=test"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    static std::string Global(const char* name)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(name));
        return results.GetSize() == 1 ? results[0].c_str() : "";
    }

    // An inactive scene of that name and priority, cached as "<name>.scene".
    Scene* MakeScene(const std::string& name, int32_t priority = 0)
    {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name.c_str()));
        scene->SetRenderPriority(priority);
        mCache->AddCachedObject<Scene>(String((name + ".scene").c_str()), scene);
        return scene;
    }

    static std::vector<std::string> SceneOrder()
    {
        std::vector<std::string> names;
        for (Scene* s = Scene::GetSceneList().GetHead(); s != nullptr; s = Scene::SceneList::Next(s))
            names.push_back(s->GetName().c_str());
        return names;
    }
    static std::vector<std::string> InfoOrder(const Scene& scene)
    {
        std::vector<std::string> names;
        for (Scene::AgentInfo* i = scene.GetAgentList().GetHead(); i != nullptr; i = Scene::AgentInfoList::Next(i))
            names.push_back(i->mAgentName.c_str());
        return names;
    }

    static const Vector3 kOrigin;
    static const Quaternion kIdentity;
};

inline const Vector3 SceneFixture::kOrigin(0.0f, 0.0f, 0.0f);
inline const Quaternion SceneFixture::kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

} // namespace scenetest
