#pragma once
// The engine object's state and the process-wide engine values the services read: the exit actions,
// the reset code, names, the frame clock, the data folders and the preference stack. The shell
// above makes, runs and ends the engine object. Main thread only.

#include "app/FrameClock.h"
#include "app/preferences/PreferenceSet.h"
#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "app/host/GameNames.h"
#include "foundation/ConsoleBase.h"
#include "foundation/GameClock.h"
#include "foundation/DCArray.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "sound/SoundSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileSysBase;
class LetGoMovies;
class ObjCacheMgr;
class FileSys_Directory;
class GameWindow;

// The services the engine's state is made of each keep their own; the engine's names for them
// reach them through these bases.
class GameEngineState : public ExitActions, public EngineRestart, public GameNames, public FrameClock {
public:
    // ---- Other engine state ----
    static void SetSuspended(bool suspended) { sbSuspended = suspended; }
    static bool IsSuspended() { return sbSuspended; }
    // IsSpaceHeldAtStart, GetUserArchivePadSize, GetChoreAgentGroupFilter, PlatformUsesUserArchive,
    // GetPlatformArchiveValue, GetProcessorCount, GetPrefTimedTextMinSeconds and GetPrefTimedTextSecondsPerLetter
    // stay with the rest of this interface, though nothing in the engine calls them.
    static bool IsSpaceHeldAtStart() { return sbSpaceHeldAtStart; }
    static int32_t GetUserArchivePadSize() { return sUserArchivePadSize; }
    static bool HasCommandText();
    static bool GetChoreAgentGroupFilter();
    static bool PlatformUsesUserArchive() { return false; }
    static int GetPlatformArchiveValue() { return 0; }
    static int GetProcessorCount();
    static float GetPrefTimedTextMinSeconds();
    static float GetPrefTimedTextSecondsPerLetter();

    // ---- Fatal reports ----
    static void SetFatalErrorReportEnabled(bool enabled) { sbFatalReportEnabled = enabled; }
    static int FatalErrorReport(const char* label, const char* file, int line, const char* message);
    // ReportAssert stays with the rest of this interface, though nothing in the engine calls it.
    static int ReportAssert(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The script collector's statistics start again. The scene frame resets them through the script
    // room, below this one; this stays with the rest of this interface, though nothing calls it.
    static void ResetScriptCollectionStats();
    // Ends the process now with this code, without a shutdown: only the render device is released
    // (while its window still exists) and then the window.
    [[noreturn]] static void EndProcessNow(int code);

    // ---- The run ----
    // The exit code of a start that finds its game, or its user-data folder, in use by another
    // copy.
    static constexpr int kExitAlreadyRunning = 3;
    static GameEngineState* Get() { return spEngine; }
    static GameWindow* GetGameWindow() { return spGameWindow; }
    // The post-update script call ("EnginePostUpdate") at the end of each frame with time.
    static void SetDoPostUpdateScriptCall(bool on);
    static bool GetDoPostUpdateScriptCall();

    // Ends the run at the next pump pass with this exit code (0 normal, else failure).
    static void RequestQuit(int exitCode);

    // ---- Folders and preferences ----
    // The start folder's host form; set by the entry before start-up, kept across restarts.
    static void SetStartFolderHost(const std::string& hostFolder);
    // The player's program mounts the game's folders read-only, so that any write into them is
    // refused with a line even where the player could write; tests that make their data through
    // a running engine leave it off.
    static void SetGameFoldersReadOnly(bool readOnly) { sbGameFoldersReadOnly = readOnly; }
    static PreferenceSet* GetPrefs();
    static void SetSubProject(const String& name);
    bool MountToolDirectory();
    // Mounts the folder the player's files go into (preferences, saves, what a run makes), made
    // when missing; one that cannot be had takes no writes. False, with a line, when another copy
    // of the engine writes in it: nothing is mounted, and the start goes no further.
    bool MountUserDirectory();
    // Whether the last start found its user-data folder in use by another copy.
    static bool IsUserDataFolderInUse() { return sbUserDataFolderInUse; }
    // What tells one user-data folder from another, however its name is written.
    static std::string UserDataFolderLockName(const std::string& hostFolder);
    // The lock a run holds on its user-data folder, a file inside it ("<name>.lock").
    static constexpr const char* kUserDataLockFile = ".zarn-user-data";
    bool SetupDataFoldersAndPrefs();
    // The engine's own callbacks on its preferences; the caller adds the rooms' above and then
    // calls them all once.
    void RegisterPrefCallbacks();
    bool SavePrefsFiles();
    // The running engine's SavePrefsFiles; false without one.
    static bool SaveCurrentPrefsFiles();
    void ChooseLanguageDatabase();
    void SyncOpenLocalizations();
    void EnableOpenLocalizations(const PrefStringSet& names);
    void SetLocalizationEnabled(const String& name, bool enable);
    // The running engine's SetLocalizationEnabled, and its EnableOpenLocalizations of these names;
    // nothing without one.
    static void SetLocalizationOpen(const String& name, bool open);
    static void ApplyOpenLocalizations(const Set<String>& names);
    // Lists the names in the chain matching a mask, each once, sorted.
    std::vector<std::string> ListChainFiles(const char* mask) const;
    void AddOwnedDirectory(FileSys_Directory* directory);
    // Waits for the movies let go of in this run (as long as LetGoMovies::kCloseWait) and closes
    // them; later ones end where they are let go of. Before the archives and the file system go,
    // which a movie still in a read past the wait keeps to the program's end.
    void CloseLetGoMovies();
    const String& GetGameDataPath() const { return mGameDataPath; }
    const std::string& GetUserHost() const { return mUserHost; }
    // The preference sets the engine keeps by name ("prefs.prop", "game_prefs.prop", "prefs_*").
    PreferenceSet* FindPreferenceSet(const std::string& name);

    // The volume factors the preference callbacks keep in the audio system (master, voice, sound,
    // music, ambient), with the scene's.
    using AudioLevels = AudioVolumeFactors;

    // Instance fields.
    const char* mpCommandText = nullptr;
    bool mbRunning = false;
    bool mbGameDataEntered = false;
    bool mbChoreAgentGroupFilter = true;
    ConsoleBase mConsole;

protected:
    // Only the shell makes and ends the engine object.
    GameEngineState();
    ~GameEngineState();

    // The folders, the file system, the preference sets and the object cache, while the engine's
    // console still hears what they report. Safe to call twice.
    void ReleaseEngineObjects();
    FileSys_Directory* MountFolder(const String& enginePath, const std::string& hostFolder, bool atFront, bool scan,
                                   uint32_t flags);

    std::vector<FileSys_Directory*> mOwnedDirectories;
    FileSysBase* mpFileSys = nullptr;
    // The movies let go of in this run, closed before the file system that opened them.
    std::unique_ptr<LetGoMovies> mpLetGoMovies;
    // A movie let go of was still in a read at shut-down: the file system is kept for it.
    bool mbMovieReadStuck = false;
    std::unique_ptr<ObjCacheMgr> mpObjectCache;
    std::vector<std::unique_ptr<PreferenceSet>> mPreferenceSets;
    PreferenceSet* mpPrefs = nullptr;
    PreferenceSet* mpGamePrefs = nullptr;
    FileSys_Directory* mpUserDirectory = nullptr;
    FileSys_Directory* mpGameDataDirectory = nullptr;
    FileSys_Directory* mpLocalizedDirectory = nullptr;
    String mGameDataPath;
    std::string mGameDataHost;
    std::string mUserHost;
    std::string mProjectHost;

    static GameEngineState* spEngine;
    static GameWindow* spGameWindow;
    static bool sbSuspended;
    static bool sbSpaceHeldAtStart;
    static int32_t sUserArchivePadSize;
    static String sStartFolder;
    static std::string sStartFolderHost;
    static bool sbStartFolderTaken;
    static bool sbGameFoldersReadOnly;
    static bool sbUserDataFolderInUse;
    static int sRunExitCode;

    static bool sbFatalReportEnabled, sbFatalReportShown;
};
