#pragma once
// The engine object's state and the process-wide engine values the services read: the exit actions,
// the reset code, names, the frame clock, the data folders and the preference stack. The shell
// above makes, runs and ends the engine object. Main thread only.

#include "app/PreferenceSet.h"
#include "foundation/ConsoleBase.h"
#include "foundation/GameClock.h"
#include "foundation/DCArray.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "language/LanguageResID.h"
#include "sound/SoundSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileSysBase;
class LetGoMovies;
class ObjCacheMgr;
class FileSys_Directory;
class GameWindow;

class GameEngineState {
public:
    // ---- Exit actions ----
    class HardwareExit {
    public:
        virtual ~HardwareExit() = default;
        virtual void Request() { mbRequested = true; }
        virtual bool IsRequested() const { return mbRequested; }
        virtual void Perform() {}
        virtual bool IsConfirmed() const { return mbConfirmed; }
        virtual bool Confirm() { mbConfirmed = true; return true; }
        virtual bool IsAvailable() const { return IsEnabled(); }
        virtual int Enable(bool enable) { mEnableCount += enable ? 1 : -1; return enable ? 1 : -1; }
        virtual bool IsEnabled() const { return mEnableCount > 0; }
        virtual bool TryPerform();
        virtual bool CanPerform() const { return mbRequested && IsAvailable(); }

        int32_t mEnableCount = 1;
        bool mbConfirmed = false;
        bool mbRequested = false;
    };
    class HardwareExitReset : public HardwareExit {
    public:
        void Perform() override;
    };
    class HardwareExitPower : public HardwareExit {};
    class HardwareExitChannel : public HardwareExit {};
    class HardwareExitDataScreen : public HardwareExit {};
    class HardwareExitManual : public HardwareExit {};

    static HardwareExit* GetHardwareExitReset();
    static HardwareExit* GetHardwareExitPower();
    static HardwareExit* GetHardwareExitChannel();
    static HardwareExit* GetHardwareExitDataScreen();
    static HardwareExit* GetHardwareExitManual();
    // Lowers (false) or raises again (true) the enable count of the reset, power, channel and
    // manual actions, as a save does around its writing; the data screen's is left.
    static void EnableExitActionsForSave(bool enable);
    static void PollHardwareExits();

    // ---- Restart and reset code ----
    static constexpr uint32_t kInitialResetCode = 0x10;
    static void RequestRestart() { sbRestart = true; }
    static bool IsRestarting() { return sbRestart; }
    // Only a finished start-up clears the request; tests that ask for one take it back here.
    static void CancelRestart() { sbRestart = false; }
    static void SetResetReason(uint32_t bits, bool replace);
    static uint32_t GetResetCode() { return sResetCode; }
    // Replaces the whole code (a restored game's, or a test's).
    static void SetResetCode(uint32_t code) { sResetCode = code; }
    static void SetResetUserBit(int index, bool on);
    static bool GetResetUserBit(int index);
    // 2 after a hardware reset (0x20), 3 for 0x40, else 1: what scripts are told.
    static int GetResetReasonForScripts();

    // ---- Names and texts (bounded: a longer text is cut, never run past its buffer) ----
    static constexpr size_t kGameNameBytes = 512, kSaveDataGameNameBytes = 128, kSaveDataCommentBytes = 64;
    static void SetGameName(const char* text);
    static void SetFriendlyName(const char* text);
    static void SetSaveDataGameName(const char* text);
    static void SetSaveDataComment(const char* text);
    static const char* GetGameName();
    static const char* GetFriendlyName();
    static const char* GetSaveDataGameName();
    static const char* GetSaveDataComment();
    static const char* GetProjectName() { return ""; }
    // The id the language database and dialogs stamp into the records they make.
    static void SetProjectID(int32_t id) { sProjectID = id; SetCurrentLanguageProjectID(uint32_t(id)); }
    static int32_t GetProjectID() { return sProjectID; }
    static void SetPermitsManualSaves(bool permits) { sbPermitsManualSaves = permits; }
    static bool GetPermitsManualSaves() { return sbPermitsManualSaves; }
    static void SetExecutablePath(const char* path);
    static const String& GetExecutablePath();
    // The executable's file name (after its last separator).
    static String GetExecutableFileName();
    static const char* GetMainModulePath();

    // ---- Other engine state ----
    static void SetSuspended(bool suspended) { sbSuspended = suspended; }
    static bool IsSuspended() { return sbSuspended; }
    static bool IsSpaceHeldAtStart() { return sbSpaceHeldAtStart; }
    static int32_t GetUserArchivePadSize() { return sUserArchivePadSize; }
    static bool HasCommandText();
    static bool GetChoreAgentGroupFilter();
    static void PlatformStorageAccess(bool begin) { sStorageAccessDepth += begin ? 1 : -1; }
    static int GetPlatformStorageDepth() { return sStorageAccessDepth; }
    static bool PlatformUsesUserArchive() { return false; }
    static int GetPlatformArchiveValue() { return 0; }
    static int GetProcessorCount();
    static float GetPrefTimedTextMinSeconds();
    static float GetPrefTimedTextSecondsPerLetter();

    // ---- Frame clock ----
    // The clock's values live in GameClock, which every room reads; the app advances it from the
    // machine's milliseconds (or a test's, GameClock::SetTickSourceForTest).
    static constexpr float kStallSeconds = GameClock::kStallSeconds;
    static void InitFrameClock();
    static void UpdateFrameTime();
    static void SetTimeScale(float scale);
    static float GetTimeScale() { return GameClock::TimeScale(); }
    static int32_t GetFrameNumber() { return GameClock::FrameNumber(); }
    static float GetFrameTime() { return GameClock::FrameTime(); }
    static float GetRawFrameTime() { return GameClock::RawFrameTime(); }
    static float GetAverageFrameTime() { return GameClock::AverageFrameTime(); }
    static float GetTotalTime() { return GameClock::TotalTime(); }
    static bool HasNoTimeYet() { return GameClock::HasNoTimeYet(); }
    // Puts every clock value back as at process start (tests).
    static void ResetFrameClock();

    // ---- Fatal reports ----
    static void SetFatalErrorReportEnabled(bool enabled) { sbFatalReportEnabled = enabled; }
    static int FatalErrorReport(const char* label, const char* file, int line, const char* message);
    static int ReportAssert(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The script collector's statistics start again (the scene frame calls this).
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
    static int GetRunExitCode() { return sRunExitCode; }

    // ---- Folders and preferences ----
    static const String& GetStartFolder() { return sStartFolder; }
    // The start folder's host form; set by the entry before start-up, kept across restarts.
    static void SetStartFolderHost(const std::string& hostFolder);
    static const std::string& GetStartFolderHost() { return sStartFolderHost; }
    // The player's program mounts the game's folders read-only, so that any write into them is
    // refused with a line even where the player could write; tests that make their data through
    // a running engine leave it off.
    static void SetGameFoldersReadOnly(bool readOnly) { sbGameFoldersReadOnly = readOnly; }
    static PreferenceSet* GetPrefs();
    static PreferenceSet* GetGamePrefs();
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
    // Waits for the movies let go of in this run and closes them; later ones end where they are
    // let go of. Before the archives and the file system go.
    void CloseLetGoMovies();
    FileSysBase* GetFileSystem() const { return mpFileSys; }
    const String& GetGameDataPath() const { return mGameDataPath; }
    const std::string& GetGameDataHost() const { return mGameDataHost; }
    const std::string& GetUserHost() const { return mUserHost; }
    // The preference sets the engine keeps by name ("prefs.prop", "game_prefs.prop", "prefs_*").
    PreferenceSet* FindPreferenceSet(const std::string& name);

    // The volume factors the preference callbacks keep in the audio system (master, voice, sound,
    // music, ambient), with the scene's.
    using AudioLevels = AudioVolumeFactors;
    static const AudioLevels& GetAudioLevels() { return GetAudioVolumeFactors(); }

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
    static bool sbRestart;
    static uint32_t sResetCode;
    static bool sbSuspended;
    static bool sbSpaceHeldAtStart;
    static int32_t sUserArchivePadSize;
    static int sStorageAccessDepth;
    static int32_t sProjectID;
    static bool sbPermitsManualSaves;
    static String sStartFolder;
    static std::string sStartFolderHost;
    static bool sbStartFolderTaken;
    static bool sbGameFoldersReadOnly;
    static bool sbUserDataFolderInUse;
    static int sRunExitCode;

    static uint32_t sBaseTime;
    static bool sbFatalReportEnabled, sbFatalReportShown;
};
