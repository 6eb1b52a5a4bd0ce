// Where the game's files come from and where the player's go: the directory chain, the preference
// stack and the language.
#include "app/host/GameNames.h"
#include "app/GameEngineState.h"

#include "app/preferences/EngineSettingNames.h"
#include "app/preferences/PreferenceFile.h"
#include "app/host/RegistrySettings.h"
#include "app/saves/SaveFolderName.h"
#include "app/StepProbe.h"
#include "chore/ChoreAgentInst.h"
#include "foundation/ConsoleLine.h"
#include "language/scripted/LanguageDatabase.h"
#include "os/EnginePath.h"
#include "resources/ObjCacheMgr.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/InstanceLock.h"
#include "os/KnownFolders.h"
#include "os/ProcessPaths.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/KZArchive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefsFile = "prefs.prop";
bool sbPrefsFileUnusable = false;

std::string HostJoin(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string EngineFolderOf(const std::string& host)
{
    std::string path = os::ToEngineSeparators(host);
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// The child of a host folder whose name matches without regard to case; empty when none.
std::string FindHostChild(const std::string& parent, const std::string& name, bool folder)
{
    std::error_code ec;
    const std::string exact = HostJoin(parent, name);
    if (folder ? fs::is_directory(exact, ec) : fs::is_regular_file(exact, ec))
        return exact;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (os::EqualsNoCase(entryName, name) && (folder ? entry.is_directory(ec) : entry.is_regular_file(ec)))
            return HostJoin(parent, entryName);
    }
    return std::string();
}

// Sub-folders of a host folder in name order: the order sub-project numbers count in.
std::vector<std::string> ListSubfolders(const std::string& parent)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        if (entry.is_directory(ec))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The game's own folders are only read: an installed game's may not be writable at all.
uint32_t GameFolderFlags(bool readOnly)
{
    return readOnly ? uint32_t(FileSys_Directory::kFlagReadOnly) : 0u;
}

bool IsAutorun() { return GameNames::GetExecutableFileName() == "autorun.exe"; }

// "Enable Subtitles" for a new preference file: on for any installed language but English.
bool SubtitlesForInstallLanguage()
{
    String language;
    if (!ReadRegistryString(GetInstallKey(), os::RegistryHive::LocalMachine, "Language", language))
        return false;
    return !(language == "english");
}

// Moves an unreadable preference file out of the way under a name that is still free.
bool KeepAside(FileSys_Directory& directory, std::string& keptAs)
{
    for (int n = 1; n < 100; ++n) {
        keptAs = n == 1 ? std::string(kPrefsFile) + ".unreadable" : std::string(kPrefsFile) + ".unreadable-" + std::to_string(n);
        if (!directory.HasFile(keptAs.c_str()))
            return directory.RenameFile(kPrefsFile, keptAs.c_str());
    }
    return false;
}

// The folder the player's files go into, made when missing; why says why it cannot be used, and is
// empty when it can.
std::string ChooseUserDataFolder(const std::string& startFolderHost, std::string& why)
{
    // The player's files never go into the game's folders: an installed game's may be shared or
    // read-only, and removing the player's files would remove the game's.
    why.clear();
    if (IsAutorun()) {
        why = "the game's own folder is no place for the player's files";
        return startFolderHost;
    }
    std::string documents;
    // The documents folder falls back under the user's data folder when the desktop names none.
    os::OsError error = os::GetKnownFolder(os::KnownFolder::Documents, true, documents);
    if (error != os::OsError::Ok && os::GetKnownFolderPath(os::KnownFolder::Documents, documents) != os::OsError::Ok)
        documents.clear();
    if (documents.empty()) {
        why = "the user has no documents folder";
        return std::string();
    }
    const std::string games = HostJoin(documents, "Corvane Games");
    String name = ChooseSaveFolderName(games, startFolderHost);
    if (name.Empty() || os::CheckContainedName(name.View()) != os::OsError::Ok)
        name = "Game";
    const std::string host = HostJoin(games, name.CStr());
    if (host == startFolderHost) {
        why = "it is the game's own folder";
        return host;
    }
    // Held once per process, and kept across restarts: what another program puts at its name
    // during the run never takes a write.
    if (error == os::OsError::Ok && os::IsFolderHeld(host) && os::HoldFolderOnce(host) == os::OsError::Ok)
        return host;
    // The documents folder is the player's choice of place, a link or not; below it the engine's
    // folders are made and held from it, never through a link.
    if (error == os::OsError::Ok)
        error = os::HoldFolderOnce(documents);
    if (error == os::OsError::Ok)
        error = os::CreateFolder(games, false);
    if (error == os::OsError::Ok)
        error = os::CreateFolder(host, false);
    if (error == os::OsError::Ok && (os::GetFileAccess(host) & os::AccessWrite) == 0)
        why = "it is not writable";
    else if (error == os::OsError::Ok)
        error = os::HoldFolderOnce(host);
    if (error != os::OsError::Ok)
        why = os::OsErrorText(error);
    return host;
}

// Every name the language folders below "Localized\" hold, open or not: only where these are
// found changes when a localization opens or closes. Each folder's tree is open or closed as a
// whole, and is left as it was.
Set<String> LanguageFolderFileNames(FileSys_Directory& localized)
{
    Set<String> names;
    for (FileSys_Directory* folder : localized.GetSubDirectories()) {
        const bool closed = folder->IsUnavailable();
        folder->SetUnavailable(false, true, String());
        folder->GetFileNames(names, String("*"));
        folder->SetUnavailable(closed, true, String());
    }
    return names;
}

// The lock a run holds on its user-data folder, kept across restarts; the process's end lets go.
os::InstanceLock sUserDataLock;
std::string sUserDataLockName;
std::string sCleanedUserHost;

}  // namespace

FileSys_Directory* GameEngineState::MountFolder(const String& enginePath, const std::string& hostFolder, bool atFront,
                                           bool scan, uint32_t flags)
{
    auto* directory = new DirectoryWin32(enginePath, String(hostFolder.c_str()), scan);
    directory->SetFlags(flags);
    AddOwnedDirectory(directory);
    mpFileSys->AddDirectory(directory, atFront);
    return directory;
}

bool GameEngineState::MountToolDirectory()
{
    FileSys_Directory* tool =
        MountFolder(sStartFolder, sStartFolderHost, true, false, GameFolderFlags(sbGameFoldersReadOnly));
    mpFileSys->SetSpecialDirectory(3, tool);
    return true;
}

bool GameEngineState::MountUserDirectory()
{
    // When no folder of the player's own can be had, the game runs on and each write is refused
    // with its line.
    std::string why;
    std::string host = ChooseUserDataFolder(sStartFolderHost, why);
    const bool usable = why.empty();
    // One copy writes in a folder at a time: two games of one name, or one game copied to a second
    // folder, would otherwise write each other's saves and preferences. A folder that takes no
    // writes needs no lock.
    sbUserDataFolderInUse = false;
    const std::string lockName = usable ? UserDataFolderLockName(host) : std::string();
    if (lockName != sUserDataLockName) {
        sUserDataLock.Release();
        sUserDataLockName.clear();
        if (!lockName.empty()) {
            // The lock lies in the folder it guards: every copy that writes there meets it, whatever
            // runtime folder its session gave it.
            const os::OsError locked = sUserDataLock.AcquireIn(host, kUserDataLockFile);
            if (locked == os::OsError::Locked) {
                sbUserDataFolderInUse = true;
                ConsoleLine(0, nullptr) << "Another copy of zarn is running a game that keeps its player's files in \""
                                        << host << "\" (the same game, or one of the same name): this one ends with exit code "
                                        << kExitAlreadyRunning << ".";
                return false;
            }
            if (locked == os::OsError::Ok)
                sUserDataLockName = lockName;
            else
                ConsoleLine(0, nullptr) << "Warning, no lock could be made in the user-data folder \"" << host << "\" ("
                                        << os::OsErrorText(locked) << "): another copy of zarn could write there too, "
                                        << "so the unfinished files there are left alone (they may be that copy's).";
        }
    }
    // What a killed run left half-written is the engine's own, and no other copy writes here now;
    // without the lock another copy may be writing them.
    static_assert(std::string_view(kUserDataLockFile) == ".zarn-user-data",
                  "the platform's list of the engine's own names holds this lock's file");
    const bool lockHeld = !lockName.empty() && sUserDataLockName == lockName;
    if (usable && lockHeld && sCleanedUserHost != host) {
        sCleanedUserHost = host;
        if (const int removed = os::RemoveLeftTemporaries(host); removed > 0)
            ConsoleLine(0, nullptr) << "Removed " << removed << " unfinished file" << (removed == 1 ? "" : "s")
                                    << " an earlier run left in \"" << host << "\".";
    }
    if (!usable) {
        if (host.empty())
            host = "/nonexistent/Corvane Games";  // a place no system has: never made, never read
        ConsoleLine(0, nullptr) << "Warning, the user-data folder \"" << host << "\" cannot be used (" << why
                                << "): nothing the game saves can be written this run.";
    }
    mUserHost = host;
    // Its folders are mounted too: what the engine made there in an earlier run (a texture in
    // "Textures", a database in "Language") is found by its name like the game's files.
    auto* user = new DirectoryWin32(String(EngineFolderOf(host).c_str()), String(host.c_str()), usable);
    user->SetFlags(FileSys_Directory::kFlagUserKind | (usable ? 0u : uint32_t(FileSys_Directory::kFlagReadOnly)));
    if (!usable)
        user->SetRefusal("the user-data folder \"" + host + "\" cannot be used");
    AddOwnedDirectory(user);
    mpFileSys->AddDirectory(user, true);
    mpUserDirectory = user;
    mpFileSys->SetSpecialDirectory(0, mpUserDirectory);
    return true;
}

std::string GameEngineState::UserDataFolderLockName(const std::string& hostFolder)
{
    // A checksum of the real path, so that two ways of writing one folder are one folder.
    std::error_code ec;
    const std::string real = fs::weakly_canonical(hostFolder, ec).string();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : (ec ? hostFolder : real))
        hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return std::string("zarn-user-data") + suffix;
}

bool GameEngineState::SetupDataFoldersAndPrefs()
{
    const std::string pack = FindHostChild(sStartFolderHost, "Pack", true);
    if (pack.empty() || os::SetCurrentFolder(pack) != os::OsError::Ok)
        return false;
    StepProbe::Report("InitGlobalArchives");
    InitGlobalArchives(String(EngineFolderOf(pack).c_str()));

    mProjectHost = sStartFolderHost;
    std::string gameData = pack;
    const uint32_t subProject = GetResetCode() & 0xF;
    const std::vector<std::string> subs = subProject ? ListSubfolders(pack) : std::vector<std::string>();
    if (subProject != 0) {
        // A number past the last sub-folder leaves "Pack" itself as the game data folder.
        if (subProject <= subs.size()) {
            mProjectHost = pack;
            gameData = HostJoin(pack, subs[subProject - 1]);
        }
    } else {
        const std::string def = FindHostChild(pack, "default", true);
        if (!def.empty() && os::SetCurrentFolder(def) == os::OsError::Ok) {
            mProjectHost = pack;
            gameData = def;
        }
    }
    mbGameDataEntered = true;
    mGameDataHost = gameData;
    // Reads below it (the scripts' among them) start from the folder held open, one name at a time.
    if (const os::OsError held = os::HoldFolder(gameData); held != os::OsError::Ok)
        ConsoleLine(0, nullptr) << "Warning, the game-data folder \"" << gameData << "\" cannot be held open ("
                                << os::OsErrorText(held) << ").";
    mGameDataPath = String(EngineFolderOf(gameData).c_str());
    mpGameDataDirectory = MountFolder(mGameDataPath, gameData, true, true,
                                      FileSys_Directory::kFlagGameDataKind | GameFolderFlags(sbGameFoldersReadOnly));
    mpFileSys->SetSpecialDirectory(2, mpGameDataDirectory);
    mpFileSys->SelectSpecialDirectory(2);

    // The localisation folder is searched first; its language folders stay hidden until enabled.
    String localizedPath = mGameDataPath;
    localizedPath.Append("Localized\\");
    mpLocalizedDirectory = mpGameDataDirectory->FindDirectory(localizedPath);
    if (mpLocalizedDirectory != nullptr) {
        mpLocalizedDirectory->SetUnavailable(true, true, String());
        mpLocalizedDirectory->SetUnavailable(false, false, String());
        mpFileSys->AddDirectory(mpLocalizedDirectory, true);
    }
    mpGameDataDirectory->ScanSubArchives();

    // The shipped defaults: every "prefs_*" beside "prefs_gamewindow.prop", else of the game-data
    // folder, in byte order. They are read first, so that a new preference file starts windowed
    // when the game's defaults ask for it.
    std::vector<std::unique_ptr<PreferenceSet>> defaults;
    FileSys_Directory* shipped = mpFileSys->FindDirectoryForFile("prefs_gamewindow.prop");
    if (shipped == nullptr)
        shipped = mpGameDataDirectory;
    if (auto* folder = dynamic_cast<DirectoryWin32*>(shipped)) {
        std::set<std::string> names;
        std::error_code ec;
        const String mask("prefs_*");
        for (const fs::directory_entry& entry : fs::directory_iterator(folder->GetHostFolder().c_str(), ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file(ec) && mask.MatchesWildcard(name.c_str()))
                names.insert(name);
        }
        for (const std::string& name : names) {
            if (FindPreferenceSet(name))
                continue;
            std::unique_ptr<PreferenceSet> set = PreferenceSet::Load(name);
            if (!set) {
                ConsoleLine(0, nullptr) << "Warning, cannot read the preference defaults \"" << name << "\"";
                continue;
            }
            defaults.push_back(std::move(set));
        }
    }
    const bool gameWantsWindow =
        std::any_of(defaults.begin(), defaults.end(),
                    [](const std::unique_ptr<PreferenceSet>& set) { return set->Get<bool>("Windowed", false); });

    // The player's preference file.
    sbPrefsFileUnusable = false;
    bool exists = mpFileSys->ExistFile(kPrefsFile);
    if (exists && !sbSpaceHeldAtStart) {
        PreferenceSet probe;
        FileInterface* file = mpFileSys->LocateFile(kPrefsFile, FileInterface::kModeRead, 0);
        const bool readable = PreferenceFile::Read(file, probe);
        if (!readable) {
            FileSys_Directory* holder = mpFileSys->FindDirectoryForFile(kPrefsFile);
            std::string keptAs;
            if (holder && KeepAside(*holder, keptAs)) {
                ConsoleLine(0, nullptr) << "Warning, the preference file could not be read; it is kept as \"" << keptAs
                                        << "\" and the defaults are used.";
                exists = false;
            } else {
                ConsoleLine(0, nullptr) << "Warning, the preference file could not be read and cannot be moved aside; "
                                           "the defaults are used and it is left as it is.";
                sbPrefsFileUnusable = true;
            }
        }
    }
    if (!sbPrefsFileUnusable && (!exists || sbSpaceHeldAtStart)) {
        ConsoleLine(kConsoleDetail, nullptr) << "Creating preferences!";
        PreferenceSet fresh;
        fresh.SetValue("Windowed", sbSpaceHeldAtStart || gameWantsWindow);
        fresh.SetValue(EngineSettingNames::kEnableSubtitles.CStr(), SubtitlesForInstallLanguage());
        PreferenceFile::Write(*mpUserDirectory, kPrefsFile, fresh);
    }
    auto gamePrefs = std::make_unique<PreferenceSet>("game_prefs.prop");
    if (!sbPrefsFileUnusable) {
        PreferenceFile::Read(mpFileSys->LocateFile(kPrefsFile, FileInterface::kModeRead, 0), *gamePrefs);
    }
    mpGamePrefs = gamePrefs.get();
    mPreferenceSets.push_back(std::move(gamePrefs));
    for (std::unique_ptr<PreferenceSet>& set : defaults) {
        if (!mpGamePrefs->HasParent(set.get(), false))
            mpGamePrefs->AddParent(set.get());
        mPreferenceSets.push_back(std::move(set));
    }

    mpPrefs->AddParent(mpGamePrefs);

    FileSys_Directory* project = MountFolder(String(EngineFolderOf(mProjectHost).c_str()), mProjectHost, false, false,
                                             GameFolderFlags(sbGameFoldersReadOnly));
    mpFileSys->SetSpecialDirectory(1, project);
    return true;
}

void GameEngineState::RegisterPrefCallbacks()
{
    PreferenceSet& prefs = *mpPrefs;
    using namespace EngineSettingNames;
    const String* const volumes[5] = {&kVolumeMaster, &kVolumeVoice, &kVolumeSound, &kVolumeMusic, &kVolumeAmbient};
    const String* const mixes[5] = {&kAudioMixMaster, &kAudioMixVoice, &kAudioMixSound, &kAudioMixMusic,
                                    &kAudioMixAmbient};
    for (int i = 0; i < 5; ++i) {
        prefs.AddKeyCallback(volumes[i]->CStr(), [i](const PrefValue& v) {
            if (auto f = std::get_if<float>(&v))
                SetAudioPreferenceVolume(AudioTarget(i), *f);
        });
        prefs.AddKeyCallback(mixes[i]->CStr(), [i](const PrefValue& v) {
            if (auto f = std::get_if<float>(&v))
                SetAudioMixVolume(AudioTarget(i), *f);
        });
    }
    prefs.AddKeyCallback(kGameLanguageDatabase.CStr(), [](const PrefValue& v) {
        if (auto s = std::get_if<std::string>(&v))
            LanguageDatabase::SetGameLangDB(String(s->c_str()));
    });
    prefs.AddKeyCallback(kChoreAgentGroupFilterIncludesNonskeleton.CStr(), [this](const PrefValue& v) {
        if (auto b = std::get_if<bool>(&v)) {
            mbChoreAgentGroupFilter = *b;
            ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(*b);
        }
    });
    prefs.AddKeyCallback(kOpenLocalizations.CStr(), [this](const PrefValue& v) {
        if (auto s = std::get_if<PrefStringSet>(&v))
            EnableOpenLocalizations(*s);
    });

    const std::string langDb = prefs.Get<std::string>(kGameLanguageDatabase.CStr(), std::string());
    if (prefs.ExistKey(kGameLanguageDatabase.CStr()))
        LanguageDatabase::SetGameLangDB(String(langDb.c_str()));
    ChooseLanguageDatabase();

    if (PreferenceSet* window = FindPreferenceSet("prefs_gamewindow.prop"))
        window->SetValue("Fullscreen Size", PrefVector2{1024.0f, 768.0f});
    if (PreferenceSet* general = FindPreferenceSet("prefs_general.prop"))
        general->SetValue(kEnableSubtitles.CStr(), false);
}

void GameEngineState::ChooseLanguageDatabase()
{
    const String language = GetInstallLanguage();
    if (language.Empty())
        return;
    String file = language;
    file.Append(".langdb");
    if (mpFileSys->ExistFile(file)) {
        ConsoleLine(0, nullptr) << "Enabling language database \"" << file << "\" to match system language setting \""
                                << language << "\".";
        LanguageDatabase::SetGameLangDB(file);
        mpPrefs->SetValue(EngineSettingNames::kGameLanguageDatabase.CStr(), std::string(file.CStr()));
        SyncOpenLocalizations();
    } else if (!ListChainFiles("*.langdb").empty()) {
        // A game that ships no language database at all needs none; one that ships others may
        // have misnamed the player's.
        ConsoleLine(0, nullptr) << "Warning, unable to find language database \"" << file
                                << "\" to match system language setting \"" << language
                                << "\": no such file in the game's folders; the language stays as the preferences say.";
    }
}

void GameEngineState::SyncOpenLocalizations()
{
    const std::string current =
        mpPrefs->Get<std::string>(EngineSettingNames::kGameLanguageDatabase.CStr(), std::string());
    PrefStringSet open = mpPrefs->Get<PrefStringSet>(EngineSettingNames::kOpenLocalizations.CStr(), PrefStringSet());
    // A localization is named after its database without the extension, as the language code
    // opens it; a file name with its extension (kept by earlier runs) names no folder.
    const auto stem = [](const std::string& file) { return os::LowerAscii(file.substr(0, file.rfind('.'))); };
    for (const std::string& name : ListChainFiles("*.langdb")) {
        open.erase(os::LowerAscii(name));
        if (!os::EqualsNoCase(name, current))
            open.erase(stem(name));
    }
    open.erase(os::LowerAscii(current));
    if (!current.empty())
        open.insert(stem(current));
    mpPrefs->SetValue(EngineSettingNames::kOpenLocalizations.CStr(), open);
}

void GameEngineState::EnableOpenLocalizations(const PrefStringSet& names)
{
    String localizedPath = mGameDataPath;
    localizedPath.Append("Localized\\");
    FileSys_Directory* localized = mpFileSys->FindDirectory(localizedPath);
    if (localized == nullptr)
        return;
    // The cache keeps what a file of a language folder gave under the file's name: once the name
    // is found in another folder (the folder closes, or one opening now comes first), it is let
    // go of, so that the next lookup reads the open language's own file. What a script or a
    // playing sound holds stays with it.
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    std::vector<ObjCacheMgr::FileLocation> before;
    if (cache != nullptr)
        before = cache->NoteFileLocations(LanguageFolderFileNames(*localized));
    localized->SetUnavailable(true, true, String());
    localized->SetUnavailable(false, false, String());
    for (const std::string& name : names) {
        // Only a folder the tree already holds can answer, so no name leads anywhere else.
        String path = localizedPath;
        path.Append(name);
        path.Append("\\");
        if (FileSys_Directory* folder = localized->FindDirectory(path)) {
            folder->SetUnavailable(false, true, String());
            ConsoleLine(1, nullptr) << "Enabled localization: \"" << name << "\"";
        } else {
            ConsoleLine(1, nullptr) << "Failed to enable localization: \"" << name << "\"";
        }
    }
    if (cache != nullptr)
        cache->LetGoOfMovedFiles(before);
}

void GameEngineState::SetLocalizationEnabled(const String& name, bool enable)
{
    PrefStringSet open = mpPrefs->Get<PrefStringSet>(EngineSettingNames::kOpenLocalizations.CStr(), PrefStringSet());
    const std::string lower = os::LowerAscii(name.View());
    if (enable)
        open.insert(lower);
    else
        open.erase(lower);
    mpPrefs->SetValue(EngineSettingNames::kOpenLocalizations.CStr(), open);
}

void GameEngineState::SetLocalizationOpen(const String& name, bool open)
{
    if (GameEngineState* engine = Get())
        engine->SetLocalizationEnabled(name, open);
}

void GameEngineState::ApplyOpenLocalizations(const Set<String>& names)
{
    GameEngineState* engine = Get();
    if (engine == nullptr)
        return;
    PrefStringSet open;
    for (const String& name : names)
        open.insert(std::string(name.CStr()));
    engine->EnableOpenLocalizations(open);
}

std::vector<std::string> GameEngineState::ListChainFiles(const char* mask) const
{
    Set<String> names;
    mpFileSys->GetFileNames(names, String(mask));
    std::vector<std::string> out;
    for (const String& name : names)
        out.emplace_back(name.CStr());
    return out;
}

bool GameEngineState::SavePrefsFiles()
{
    if (IsAutorun() || mpGamePrefs == nullptr || sbPrefsFileUnusable)
        return false;
    mpGamePrefs->ImportKeysFrom(*mpPrefs);
    // Once the player's files are removed (SaveLoadRemoveUserFiles) no folder holds the file: it
    // is made anew where it lived.
    FileSys_Directory* holder = mpFileSys->FindDirectoryForFile(kPrefsFile);
    if (holder == nullptr)
        holder = mpUserDirectory;
    if (holder == nullptr)
        return false;
    return PreferenceFile::Write(*holder, kPrefsFile, *mpGamePrefs);
}

bool GameEngineState::SaveCurrentPrefsFiles()
{
    return Get() != nullptr && Get()->SavePrefsFiles();
}

void GameEngineState::SetSubProject(const String& name)
{
    GameEngineState* engine = spEngine;
    if (engine == nullptr || engine->mpFileSys->GetSpecialDirectory(1) == nullptr)
        return;
    String wanted = name;
    wanted.ForwardToBackSlashes();
    const std::vector<std::string> subs = ListSubfolders(engine->mProjectHost);
    for (size_t i = 0; i < subs.size() && i < 15; ++i) {
        if (os::EqualsNoCase(subs[i], wanted.View())) {
            SetResetCode((GetResetCode() & ~0xFu) | uint32_t(i + 1));
            return;
        }
    }
}
