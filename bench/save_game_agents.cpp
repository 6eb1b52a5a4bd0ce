// Saving and restoring a game whose one scene holds 200 agents, each moved from where the scene
// put it: SaveGameConnection::Save (each agent's record, the scene agents' run-time sets, the
// checksum, the file written whole beside the old one and renamed over it) and the restore's
// part that is not the game's reset (the file read whole and checked, the sets put in place, the
// records put back on the agents by the next set-up pass). The reference writes the same bytes to a file
// and reads them back with the C library, a plain copy of the save through the disk. A console is
// published as the engine publishes its own, showing what a run without --verbose shows, and
// nothing listens: a listener would have every detail line made.
#include "app/saves/SaveGameConnection.h"
#include "foundation/ConsoleBase.h"
#include "foundation/ConsoleLine.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"
#include "script/ScriptManager.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kAgents = 200;

struct World {
    ConsoleBase mConsole;
    std::string mHost;
    FileSysBase mFileSys;
    DirectoryWin32* mpUser = nullptr;
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpScene = nullptr;
    std::vector<Ptr<Agent>> mAgents;

    World()
    {
        DebugOutputSetEcho(false);
        mConsole.SetDebugThreshold(kConsoleDetail - 1);
        SetConsole(&mConsole);
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));

        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        mHost = std::string(base) + "/zarn-bench-save-agents";
        std::filesystem::create_directories(mHost);
        mpUser = new DirectoryWin32(String("c:\\bench\\"), String(mHost.c_str()));
        mFileSys.AddDirectory(mpUser, false);
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialUser, mpUser);
        // A save names the script that starts the game again, and a restore refuses one whose script
        // is gone.
        if (FILE* boot = std::fopen((mHost + "/_boot.lua").c_str(), "wb"))
            std::fclose(boot);

        auto* classSet = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> klass(mpCache->AddCachedObject<PropertySet>(String("prop.prop"), classSet));
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("Room"));
        mpCache->AddCachedObject<Scene>(String("room.scene"), mpScene);
        for (int i = 0; i < kAgents; ++i)
            mpScene->AddAgent(String(("Agent" + std::to_string(i)).c_str()), klass);
        PropertySet::ProcessAllModified();
        mpScene->Activate();
        Agent::SetupPendingAgents();
        for (int i = 0; i < kAgents; ++i) {
            Ptr<Agent> agent = Agent::FindAgent("Agent" + std::to_string(i));
            if (agent && agent->mpNode) {
                agent->mpNode->SetLocalPosition(Vector3(float(i), 0.5f, float(i % 7)));
                mAgents.push_back(agent);
            }
        }
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

std::string SavePath()
{
    return TheWorld().mHost + "/bench.save";
}

// One save, and one restore with the agents' records applied as the next frame applies them.
bool Save(benchmark::State& state)
{
    if (SaveGameConnection::Save(String("bench"), false))
        return true;
    state.SkipWithError("the save failed");
    return false;
}

// One world for every run: the game's reset, which would take the scene and its agents down, and
// the script the restore starts are left out, so that each restore puts the records back on the
// same 200 agents.
bool Restore(benchmark::State& state)
{
    SaveGameFile::StoredSave save;
    std::string hostPath;
    if (SaveGameFile::ReadSave(String("bench.save"), save, hostPath) != SaveGameFile::Fault::None ||
        !ScriptManager::ScriptExists(save.mGame.mLuaDoFile)) {
        state.SkipWithError("the restore failed");
        return false;
    }
    SaveGame::GetRestoredGame() = save.mGame;
    SaveGameFile::PutInPlace(save);
    Agent::PlaceRestoredAgents();
    PropertySet::ProcessAllModified();
    return true;
}

void BM_SaveAndRestoreScene(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.mAgents.size() != size_t(kAgents)) {
        state.SkipWithError("the scene's agents were not made");
        return;
    }
    for (auto _ : state) {
        if (!Save(state) || !Restore(state))
            break;
    }
    state.counters["file KB"] = double(std::filesystem::file_size(SavePath())) / 1024.0;
    state.counters["records"] = double(SaveGame::GetRestoredGame().mAgentInfo.GetSize());
}
BENCHMARK(BM_SaveAndRestoreScene)->Unit(benchmark::kMicrosecond);

// The two halves alone, to show where the time goes.
void BM_SaveOnly(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state) {
        if (!Save(state))
            break;
    }
}
BENCHMARK(BM_SaveOnly)->Unit(benchmark::kMicrosecond);

void BM_RestoreOnly(benchmark::State& state)
{
    TheWorld();
    SaveGameConnection::Save(String("bench"), false);
    for (auto _ : state) {
        if (!Restore(state))
            break;
    }
}
BENCHMARK(BM_RestoreOnly)->Unit(benchmark::kMicrosecond);

// The same bytes written to a file and read back, as a copy through the disk would.
void BM_PlainCopyOfTheSave(benchmark::State& state)
{
    World& w = TheWorld();
    SaveGameConnection::Save(String("bench"), false);
    std::vector<char> bytes(std::filesystem::file_size(SavePath()));
    if (FILE* in = std::fopen(SavePath().c_str(), "rb")) {
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
    }
    const std::string copy = w.mHost + "/copy.save";
    std::vector<char> back(bytes.size());
    for (auto _ : state) {
        FILE* out = std::fopen(copy.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            state.SkipWithError("the copy could not be written");
            break;
        }
        std::fclose(out);
        FILE* in = std::fopen(copy.c_str(), "rb");
        if (in == nullptr || std::fread(back.data(), 1, back.size(), in) != back.size()) {
            state.SkipWithError("the copy could not be read");
            break;
        }
        std::fclose(in);
        benchmark::DoNotOptimize(back.data());
    }
    state.counters["file KB"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_PlainCopyOfTheSave)->Unit(benchmark::kMicrosecond);

} // namespace
