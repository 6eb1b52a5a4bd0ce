// Saving and restoring a game of 200 run-time property sets of 20 keys each (5 int, 5 float, 5
// String, 5 bool) into one ".save" file, against writing and reading the same sets as 200
// separate "prop" files through MetaStream in the same folder. The restore includes the reset of
// the cache and the copy of every set into its place; the reference reads each file into a fresh
// set.
#include "foundation/ConsoleCapture.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSets = 200;
constexpr int kKeysPerKind = 5;

struct Game {
    ConsoleCapture mQuiet;
    std::string mHost;
    FileSysBase mFileSys;
    DirectoryWin32* mpUser = nullptr;
    ObjCacheMgr mCache;
    std::vector<String> mNames;

    Game()
    {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Flags>();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        SaveGame::RegisterType();
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        mHost = std::string(base) + "/zarn-bench-save-game";
        std::filesystem::create_directories(mHost);
        mpUser = new DirectoryWin32(String("c:\\bench\\"), String(mHost.c_str()));
        mFileSys.AddDirectory(mpUser, false);
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialUser, mpUser);
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialGameData, mpUser);
        for (int s = 0; s < kSets; ++s) {
            mNames.push_back(String(("set " + std::to_string(s) + ".prop").c_str()));
            PropertySet* set = SaveGame::GetRuntimeProperties(mNames.back()).GetObject();
            for (int k = 0; k < kKeysPerKind; ++k) {
                const std::string key = std::to_string(k);
                set->SetKeyValue<int>(Symbol(("int " + key).c_str()), s * 100 + k);
                set->SetKeyValue<float>(Symbol(("float " + key).c_str()), float(s) + 0.25f * float(k));
                set->SetKeyValue<String>(Symbol(("text " + key).c_str()), String(("value of " + key).c_str()));
                set->SetKeyValue<bool>(Symbol(("flag " + key).c_str()), (s + k) % 2 == 0);
            }
        }
        PropertySet::ProcessAllModified();
    }
    ~Game()
    {
        SaveGame::Shutdown();
        mFileSys.RemoveDirectoryA(mpUser);
        delete mpUser;
        std::filesystem::remove_all(mHost);
    }
};

// The cached set of the name as its own "prop" file.
bool WritePropFile(const String& name)
{
    Handle<PropertySet> handle(name);
    MetaStream out;
    out.Open(String("c:\\bench\\") + name, MetaStream::eMode_Write);
    PropertySet::MetaOperation_Serialize(handle.GetObject(), GetMetaClassDescription<PropertySet>(), nullptr, &out);
    return out.Close();
}

Game& TheGame()
{
    static Game sGame;
    return sGame;
}

// The save file as the engine's save writes it, naming the script a restore starts again.
bool Save()
{
    SaveGame game;
    game.mLuaDoFile = "_boot.lua";
    return SaveGameFile::WriteSave(String("bench"), game, SaveGameFile::Picture{});
}

// The save read whole and checked, the resources' part of the reset (the run-time sets emptied,
// the cache purged) and every set put in its place, as the engine's restore does.
bool Restore()
{
    SaveGameFile::StoredSave save;
    std::string hostPath;
    if (SaveGameFile::ReadSave(String("bench.save"), save, hostPath) != SaveGameFile::Fault::None)
        return false;
    SaveGame::ClearRuntimeProperties(false);
    ObjCacheMgr::Get()->PurgeAll();
    SaveGame::GetRestoredGame() = save.mGame;
    SaveGameFile::PutInPlace(save);
    return true;
}

void BM_SaveGame(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state) {
        if (!Save())
            state.SkipWithError("the save failed");
    }
    state.counters["file KB"] = double(std::filesystem::file_size(game.mHost + "/bench.save")) / 1024.0;
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_WritePropFiles(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state) {
        for (const String& name : game.mNames) {
            if (!WritePropFile(name))
                state.SkipWithError("a file could not be written");
        }
    }
}
BENCHMARK(BM_WritePropFiles)->Unit(benchmark::kMillisecond);

void BM_RestoreGame(benchmark::State& state)
{
    TheGame();
    Save();
    for (auto _ : state) {
        if (!Restore())
            state.SkipWithError("the restore failed");
        PropertySet::ProcessAllModified();
    }
}
BENCHMARK(BM_RestoreGame)->Unit(benchmark::kMillisecond);

void BM_ReadPropFiles(benchmark::State& state)
{
    Game& game = TheGame();
    for (const String& name : game.mNames)
        WritePropFile(name);
    for (auto _ : state) {
        for (const String& name : game.mNames) {
            MetaStream in;
            PropertySet set;
            if (!in.Open(name, MetaStream::eMode_Read) ||
                PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &in) ==
                    eMetaOp_Fail)
                state.SkipWithError("a file could not be read");
        }
    }
}
BENCHMARK(BM_ReadPropFiles)->Unit(benchmark::kMillisecond);

} // namespace
