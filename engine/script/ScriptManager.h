#pragma once
// The one script state of the game and everything the engine does with it: creating and tearing
// it down, its memory, loading and running scripts and command text, and how script errors and
// output reach the console. Static operations over process-wide data; main thread only.
//
// Threads, script objects, value conversion and callbacks build on this class in files of their
// own; the places they take are marked where they touch the state's life.

#include "foundation/DCArray.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>

struct lua_State;
class ScriptObject;
class ScriptSource;
struct ScriptRegistration;
struct ScriptFunctionGroup;

class ScriptManager {
public:
    // Field names cached as references when a state is made; converters push a name by its
    // reference instead of its text.
    enum CachedName {
        kNameScriptObject,  // "__ScriptObject"
        kNameX, kNameY, kNameZ, kNameW,
        kNameR, kNameG, kNameB, kNameA,
        kNameCode, kNameType, kNameController, kNameAgent, kNameAgentName,
        kNameYaw, kNamePitch,
        kNameMin, kNameMax,
        kNumCachedNames
    };
    enum Metatable { kPropertySetMetaTable, kSymbolMetaTable, kGarbageCollectedScriptObjectMetaTable, kNumMetatables };

    static constexpr int kNoRef = -1;
    static constexpr int kCollectorThresholdKB = 4096;

    // Engine-side cleanup that a shutdown runs, in this order, around the closing of the state.
    // Each subsystem installs its own at start-up; a null entry is skipped.
    struct ShutdownHooks {
        void (*ClearLoadingCall)() = nullptr;         // the object cache's loading call
        void (*ResetSubtitles)() = nullptr;
        void (*ClearDialogUICallbacks)() = nullptr;   // the older dialogs' user interface
        void (*ResetInputMapperBindings)() = nullptr;
        void (*InvalidateScriptFunctions)() = nullptr;  // every LUAFunction
        void (*ClearSubtitleCallbacks)() = nullptr;
        void (*ClearRolloverCallbacks)() = nullptr;
        void (*DestroyScriptObjects)() = nullptr;     // plain objects destroyed, threads killed
        void (*PurgeUnreferencedControllers)() = nullptr;
        void (*DestroyReleasedScriptObjects)() = nullptr;  // after the state is closed
    };

    // --- The state (ScriptManager.cpp) ---
    // Engine start-up: makes the state when the preference "Project Script" exists and runs the
    // script it names when that is not empty.
    static void Initialize();
    static void StartupHook() {}
    // A fresh state with every library, handler, registered function and reference in place;
    // whatever state existed is shut down first. False (with a console line) when the runtime
    // cannot be started.
    static bool CreateState();
    static void Shutdown();
    static lua_State* GetLuaState() { return sState; }
    static bool IsInitialized() { return sState != nullptr; }
    static ShutdownHooks& GetShutdownHooks() { return sShutdownHooks; }

    static void RegisterGroup(lua_State* L, const ScriptFunctionGroup& group);
    static int CopyTableFields(lua_State* L);
    // Runs the preference "LUA System File" when its enciphered twin exists; a script error in
    // it is reported, not fatal.
    static void RunSystemFile();

    // References: integer keys of the globals table; kNoRef means none.
    static int GetNameRef(CachedName name) { return sNameRefs[name]; }
    static void PushName(lua_State* L, CachedName name);
    // The global's value without metamethods: a guard that scripts put on the globals table
    // cannot raise from engine code that runs outside every protected call.
    static void PushGlobalRaw(lua_State* L, const char* name);
    static int GetRefX() { return sNameRefs[kNameX]; }
    static int GetRefY() { return sNameRefs[kNameY]; }
    static int GetRefZ() { return sNameRefs[kNameZ]; }
    static int GetResumeRef() { return sResumeRef; }
    static int GetCreateCoroutineRef() { return sCreateCoroutineRef; }
    static int GetResumeCoroutineRef() { return sResumeCoroutineRef; }
    static int GetMetatableRef(Metatable metatable) { return sMetatableRefs[metatable]; }
    static void ReleaseRef(int ref);

    // The coroutine the engine is resuming and its record; null outside a script thread.
    static lua_State* GetCurrentThread() { return sCurrentThread; }
    static ScriptObject* GetCurrentScriptObject() { return sCurrentScriptObject; }
    static void SetCurrentThread(lua_State* thread, ScriptObject* object)
    {
        sCurrentThread = thread;
        sCurrentScriptObject = object;
    }
    static bool AreScriptThreadsEnabled() { return sbScriptThreadsEnabled; }
    static void SetScriptThreadsEnabled(bool enabled) { sbScriptThreadsEnabled = enabled; }
    static void SetSceneOpenedFromTool(bool opened) { sbSceneOpenedFromTool = opened; }

    // Where preferences come from; null (the default) means none exist. value gets the text of
    // the key, parents searched; false when the key does not exist.
    using PreferenceReader = bool (*)(const char* key, String& value);
    static void SetPreferenceReader(PreferenceReader reader) { sPreferenceReader = reader; }
    static bool GetPreference(const char* key, String& value);

    // --- Memory (ScriptMemory.cpp) ---
    // The runtime's allocator: every block of every state goes through these.
    static void* LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
    static void* LuaRealloc(void* block, size_t oldSize, size_t newSize);
    static void LuaFree(void* block);
    // full: collect everything now; otherwise collect when the scripts hold the threshold or more.
    static void CollectGarbage(bool full);
    static void SetCollectorThreshold(int kilobytes);
    static void ReportGarbageCollection(int objectsFreed);
    static void ResetGarbageCollectionReport();
    static uint32_t GetScriptHeapUsed();
    static uint32_t GetScriptHeapSize();

    // --- Loading (ScriptLoader.cpp) ---
    // Compiles the named script (its enciphered ".lenc" twin first, then the name itself) and
    // leaves the function on the stack (0), or leaves a message (LUA_ERRFILE when nothing could
    // be read, else the compile status).
    static int LoadFile(lua_State* L, const char* name);
    // Runs a script as the game's main script on the main state.
    static bool DoLoad(const String& name);
    static void QueueScript(const String& name, bool loaded);
    static const String& GetQueuedScript() { return sQueuedScript; }
    // The script frame's start of a queued script: a new state, then the script. False when none
    // was queued.
    static bool StartQueuedScript();
    static const String& GetCurrentScriptName() { return sCurrentScriptName; }
    static void SetCurrentScriptName(const String& name) { sCurrentScriptName = name; }
    static void AddAgentSetupCallback(int ref);
    static const DCArray<int>& GetAgentSetupCallbacks() { return sAgentSetupCallbacks; }
    // Where script files come from; null (the default) reads through the file system.
    static void SetScriptSource(ScriptSource* source) { spScriptSource = source; }
    static ScriptSource& GetScriptSource();

    // --- Commands (ScriptCommand.cpp) ---
    // Runs one line of script text (an expression first, then a statement) and returns its
    // results as texts; "FAILED" when it compiles neither way.
    static DCArray<String> ExecuteCommand(const String& command);

    // --- Errors and output (ScriptOutput.cpp) ---
    static int AlertHandler(lua_State* L);
    static int PrintHandler(lua_State* L);
    static String GetCallSite(lua_State* L);
    static String GetCurrentCallSite();
    static String GetTraceback(lua_State* L);
    static void Trace() {}
    static String ReportWithLocation(lua_State* L, const String& text);
    // Writes a runtime error message under "ScriptError", prefixed by what failed.
    static void ReportError(const char* what, lua_State* L, int messageIndex);

private:
    static int CreateStateBody(lua_State* L);
    static void CreateMetatables(lua_State* L);
    static void ReleaseStateRefs();

    static lua_State* sState;
    static lua_State* sCurrentThread;
    static ScriptObject* sCurrentScriptObject;
    static bool sbScriptThreadsEnabled;
    static bool sbSceneOpenedFromTool;
    static int sNameRefs[kNumCachedNames];
    static int sResumeRef;
    static int sCreateCoroutineRef;
    static int sResumeCoroutineRef;
    static int sMetatableRefs[kNumMetatables];
    static ShutdownHooks sShutdownHooks;
    static PreferenceReader sPreferenceReader;

    static String sQueuedScript;
    static bool sbQueuedScriptLoaded;
    static String sCurrentScriptName;
    static DCArray<int> sAgentSetupCallbacks;
    static ScriptSource* spScriptSource;
};
