// What the engine object owns while it lives: the folders and the file system, the preference
// sets, the object cache and the movies let go of in its run.
#include "app/GameEngineState.h"

#include "app/movies/LetGoMovies.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "os/EnginePath.h"
#include "resources/ObjCacheMgr.h"

GameEngineState::GameEngineState() = default;

GameEngineState::~GameEngineState() { ReleaseEngineObjects(); }

void GameEngineState::ReleaseEngineObjects()
{
    CloseLetGoMovies();
    for (FileSys_Directory* directory : mOwnedDirectories)
        delete directory;
    mOwnedDirectories.clear();
    delete mpFileSys;
    mpFileSys = nullptr;
    mpUserDirectory = mpGameDataDirectory = mpLocalizedDirectory = nullptr;
    // The preference sets live in the cache: let go of them first, so that it purges them.
    mpPrefs = mpGamePrefs = nullptr;
    mPreferenceSets.clear();
    mpObjectCache.reset();
}

void GameEngineState::CloseLetGoMovies()
{
    if (!mpLetGoMovies)
        return;
    mpLetGoMovies->CloseAll();
    if (LetGoMovies::Current() == mpLetGoMovies.get())
        LetGoMovies::SetCurrent(nullptr);
    mpLetGoMovies.reset();
}

void GameEngineState::AddOwnedDirectory(FileSys_Directory* directory)
{
    if (directory)
        mOwnedDirectories.push_back(directory);
}

PreferenceSet* GameEngineState::FindPreferenceSet(const std::string& name)
{
    for (auto& set : mPreferenceSets) {
        if (os::EqualsNoCase(set->GetName(), name))
            return set.get();
    }
    return nullptr;
}
