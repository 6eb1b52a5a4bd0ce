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
    // A movie read that never returned reads through the folders and the file system: they stay
    // to the program's end rather than go from under it.
    if (!mbMovieReadStuck) {
        for (FileSys_Directory* directory : mOwnedDirectories)
            delete directory;
        delete mpFileSys;
    }
    mOwnedDirectories.clear();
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
    const bool closed = mpLetGoMovies->CloseAll();
    if (LetGoMovies::Current() == mpLetGoMovies.get())
        LetGoMovies::SetCurrent(nullptr);
    if (closed) {
        mpLetGoMovies.reset();
        return;
    }
    // Its thread is still in the read: the list, and what the read goes through, are kept.
    mbMovieReadStuck = true;
    (void)mpLetGoMovies.release();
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
