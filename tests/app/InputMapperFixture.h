#pragma once
// A live script state, an object cache and the input queue switched on, for tests of input
// mappers without a game window. Mappings call recorder functions that log "tag:code/type/agent".

#include "InputTestAgents.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptThreadEnv.h"

#include <initializer_list>
#include <memory>
#include <vector>

struct MappingSpec {
    int32_t code;
    int32_t type;
    const char* function;
    int32_t controllerOverride = -1;
};

class InputMapperFixture : public scripttest::ScriptThreadEnv {
protected:
    void SetUp() override
    {
        ScriptThreadEnv::SetUp();
        Meta::InitializeIntrinsicTypes();
        InputMapperMeta::RegisterTypes();
        mCache = std::make_unique<ObjCacheMgr>();
        mScriptJoints->GetAgentName = &Agent::GetScriptName;
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(true);
        DefineRecorders();
    }
    void TearDown() override
    {
        InputMapper::DeactivateAll();
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(false);
        mHandles.clear();
        mCache->PurgeAll();
        mCache.reset();
        HandleObjectInfo::FreeUnreferencedEntries();
        // The handlers' bindings go with the state, as when the engine ends the scripts.
        InputMapper::ClearAllHandlers();
        ScriptThreadEnv::TearDown();
    }

    void DefineRecorders()
    {
        ASSERT_EQ(Run("Log = {}\n"
                      "function Record(tag, e)\n"
                      "  table.insert(Log, tag .. ':' .. e.code .. '/' .. e.type .. '/' .. e.agentName)\n"
                      "end\n"
                      "for _, tag in ipairs({'A1', 'A2', 'B1', 'B2', 'C1'}) do\n"
                      "  _G[tag] = function(e) Record(tag, e) end\n"
                      "end"),
                  "");
    }
    // What the recorders logged since the last call, space-separated.
    std::string TakeLog()
    {
        if (!Run("LogText = table.concat(Log, ' ') Log = {}").empty())
            return "<no log>";
        return Global("LogText");
    }

    // A mapper held by the cache under the name, with these mappings; inactive.
    InputMapper& NewMapper(const char* name, std::initializer_list<MappingSpec> mappings)
    {
        auto* mapper = static_cast<InputMapper*>(GetMetaClassDescription<InputMapper>()->New());
        for (const MappingSpec& m : mappings)
            mapper->AddEvent(m.code, m.type, String(m.function), m.controllerOverride);
        mHandles.emplace_back(mCache->AddCachedObject<InputMapper>(String(name), mapper));
        EXPECT_EQ(mHandles.back().GetObject(), mapper) << name << " is taken";
        return *mapper;
    }
    static int LockCount(const InputMapper& mapper) { return mapper.GetHandleObjectInfo()->GetLockCount(); }
    static void Queue(int32_t code, int32_t type, InputMapper* target = nullptr, Agent* agent = nullptr,
                      int32_t controller = -1)
    {
        InputMapper::QueueEvent(code, type, 0.25f, 0.5f, agent, controller, target);
    }

    std::unique_ptr<ObjCacheMgr> mCache;
    std::vector<Handle<InputMapper>> mHandles;
};
