#pragma once
// The one script state of the game and everything the engine does with it: creating and tearing
// it down, its memory, loading and running scripts and command text, and how script errors and
// output reach the console. Static operations over process-wide data; main thread only.
//
// Threads, script objects, value conversion and callbacks build on this class in files of their
// own; the places they take are marked where they touch the state's life.

#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <cstddef>
#include <cstdint>

struct lua_State;
class ContainerInterface;
class HandleBase;
class HandleObjectInfo;
class MetaClassDescription;
class PlaybackController;
class Scene;
class ScriptObject;
class ScriptSource;
struct Color;
struct Polar;
struct Quaternion;
struct Vector2;
struct Vector3;
template <class T>
struct TRange;
template <class T>
class Handle;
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

    // --- The state (ScriptManager.cpp) ---
    // Engine start-up: makes the state when the preference "Project Script" exists and runs the
    // script it names when that is not empty. Failed creations before it are forgotten.
    static void Initialize();
    // StartupHook stays with the rest of this interface, though nothing in the engine calls it.
    static void StartupHook() {}
    // A fresh state with every library, handler, registered function and reference in place;
    // whatever state existed is shut down first. False (with a console line) when the runtime
    // cannot be started; the frame update then leaves it to the next queued script to try again.
    static bool CreateState();
    // The manager's own part of an end of the scripts: the loading call, the function references,
    // the script objects and the state. What the scripts left in the rooms above (their callbacks,
    // lines, input handlers and controllers) is the engine's to take down first, while the state
    // still runs the callbacks that ending them calls.
    static void Shutdown();
    static lua_State* GetLuaState() { return sState; }
    // Inside Shutdown and DestroyAllScriptObjects: every script object is let go because the
    // scripts end, not because a script forgot one.
    static bool IsClosing() { return sbClosing; }
    static bool IsInitialized() { return sState != nullptr; }

    static void RegisterGroup(lua_State* L, const ScriptFunctionGroup& group);
    static int CopyTableFields(lua_State* L);
    // Runs the preference "LUA System File" when its enciphered twin exists; a script error in
    // it is reported, not fatal.
    static void RunSystemFile();

    // References: integer keys of the registry, where no script can overwrite or free them (a
    // script writes any key of its globals); kNoRef means none.
    static int GetNameRef(CachedName name) { return sNameRefs[name]; }
    static void PushName(lua_State* L, CachedName name);
    // The global's value without metamethods: a guard that scripts put on the globals table
    // cannot raise from engine code that runs outside every protected call.
    static void PushGlobalRaw(lua_State* L, const char* name);
    static int GetRefX() { return sNameRefs[kNameX]; }
    // GetRefY and GetRefZ stay with the rest of this interface, though nothing in the engine calls them.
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

    // value gets the text of the preference key, parents searched; false when the key does not
    // exist.
    static bool GetPreference(const char* key, String& value);

    // --- Memory (ScriptMemory.cpp) ---
    // The runtime's allocator: every block of every state goes through these. With a user datum
    // (the engine's states have one) it refuses growth past the memory limit or past the largest
    // block, so the runtime raises
    // its memory error in the script; without one (the runtime's retry where no script could catch
    // the error) it only counts.
    static void* LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
    // What the scripts may hold in all: the setting "Script Memory Limit"; 1 GB by default.
    static constexpr uint64_t kDefaultMemoryLimit = uint64_t(1) << 30;
    // The most one block may grow to, whatever the limit leaves: a string or a table's part this
    // large is no game's, and one call that asks for more (string.rep) fails at once with the
    // memory error instead of spending seconds filling it.
    static constexpr uint64_t kMaxBlockBytes = uint64_t(64) << 20;
    // The most text one script file may hold: larger is refused before a byte is read.
    static constexpr uint32_t kMaxScriptTextBytes = uint32_t(64) << 20;
    static void SetMemoryLimit(uint64_t bytes) { sMemoryLimit = bytes; }
    static uint64_t GetMemoryLimit() { return sMemoryLimit; }
    // Bytes the runtime holds through LuaAlloc, every state together.
    static uint64_t GetScriptBytes() { return sScriptBytes; }
    // Engine objects that scripts make by the thousand (agents) hold memory outside the runtime; an
    // estimate of it counts against the same limit, so that the runtime's growth stops there too.
    static void AddEngineObjectBytes(int64_t bytes) { sEngineObjectBytes += uint64_t(bytes); }
    static uint64_t GetEngineObjectBytes() { return sEngineObjectBytes; }
    // Whether bytes more of engine objects fit under the limit beside all that is held (the
    // enumeration types scripts defined among it). Only the
    // first refusal has reported set, until something fits again: a script that keeps asking in a
    // loop gets one line, not one per call.
    static bool HasRoomForEngineObject(uint64_t bytes, bool& reported);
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
    // The script frame's start of a queued script: a new state (its "loaded" the flag the script
    // was queued with), then the script. A script that cannot be read or compiled is reported and
    // ends nothing: the running state and its threads go on. False when none was queued;
    // succeeded, when given, tells whether the state was made and the script loaded and ran
    // without error.
    static bool StartQueuedScript(bool* succeeded = nullptr);
    // The two halves of that start, for a caller that takes down more of the old scripts' world
    // between them. Takes the queued script off the queue into name: false when none was queued,
    // or when it cannot be read or compiled in the running state (reported; that state goes on).
    static bool TakeQueuedScript(String& name);
    // A new state (the running one shut down), then the named script in it.
    static bool StartInNewState(const String& name);
    static const String& GetCurrentScriptName() { return sCurrentScriptName; }
    // A copy, for callers that keep the name past the next script's start.
    static String CopyCurrentScriptName() { return sCurrentScriptName; }
    static void SetCurrentScriptName(const String& name) { sCurrentScriptName = name; }
    static void AddAgentSetupCallback(int ref);
    static const DCArray<int>& GetAgentSetupCallbacks() { return sAgentSetupCallbacks; }
    // Where script files come from; null (the default) reads through the file system.
    static void SetScriptSource(ScriptSource* source) { spScriptSource = source; }
    static ScriptSource& GetScriptSource();
    // Whether the script is there, looked for as the loader looks: the enciphered twin first, then
    // the name itself.
    static bool ScriptExists(const String& name);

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
    // ReportWithLocation stays with the rest of this interface, though nothing in the engine calls it.
    static String ReportWithLocation(lua_State* L, const String& text);
    // Writes a runtime error message under "ScriptError", prefixed by what failed.
    static void ReportError(const char* what, lua_State* L, int messageIndex);
    // Writes the calling script's location of L immediately followed by text under "ScriptError".
    static void ReportAt(lua_State* L, const char* text);
    // The same for a line about an argument: the engine function it was given to is named after
    // the location.
    static void ReportArgumentAt(lua_State* L, const char* text);

    // --- Threads and the script frame (ScriptThreads.cpp) ---
    // The script frame: collection when the script-object pool runs low, a queued script, timed
    // sleepers woken, running threads resumed, killed threads swept.
    static void Update();
    static void SetFrameTime(float seconds) { sFrameTime = seconds; }
    static float GetFrameTime() { return sFrameTime; }
    // Starts the function at index, with every value above it as arguments, as a new thread and
    // runs its first step; everything from the function up is consumed, and the stack then holds
    // what the step yielded or returned. Null when the thread could not start.
    static ScriptObject* StartThread(lua_State* L, int functionIndex);
    static void ResumeThread(ScriptObject* thread);
    static void SleepThread(ScriptObject* thread);
    static void SleepThreadFor(ScriptObject* thread, float seconds);
    // Sleeps the thread until the run ends; false, and no sleep, when no such run is going.
    static bool WaitForDialog(ScriptObject* thread, int dialog);
    static void WakeThread(ScriptObject* thread);
    // A thread's wait for a controller or a dialog is over: it lets go of what it waited for and
    // wakes (unless something else keeps it asleep). Every end of a wait comes here: the end
    // callbacks of the object, and the script frame, which finds any wait whose object no longer
    // plays or runs, however that came about.
    static void EndWait(ScriptObject* thread);
    static bool HasAwaitedEnded(const ScriptObject& thread);
    static void SleepAllThreads();
    static void WakeAllThreads();
    // The game ends: every thread is killed where it stands, its waits dropped, so that what the
    // ending tears down (scenes, walks, controllers, dialogs) wakes none of them to run on
    // against a world that is gone. The shutdown retires them.
    static void KillAllThreads();
    // The old game's scripts stop for a reset (a restore, a new game, a restart): every thread is
    // killed where it stands and no callback the scripts registered runs again.
    static void StopScriptsActing();
    // The same, asked for by a script function that ends the game: the calling thread, when it is
    // a thread's own body, stops at the call (the function's return value); anywhere else the
    // calling code runs on to its end, as a killed thread does to its next yield.
    static int StopScriptsActingHere(lua_State* L);
    static int YieldThread(lua_State* L);
    // The one check of every waiting function (Yield, Sleep, the ...AndWait and ...Wait functions):
    // the running script thread when L is that thread's own body and can yield there. Anywhere
    // else (the boot script, a plain coroutine, inside pcall, a metamethod or an iterator) a
    // suspended wait could never end, so null, after one line naming the function and the
    // script's place; the caller then puts nothing to sleep.
    static ScriptObject* GetWaitingThread(lua_State* L, const char* function);
    // A waiting function's wait for a controller: when GetWaitingThread allows, the thread sleeps
    // until the controller's end callbacks run, and yields; the value on top (results 1, at most
    // one) is then what the function returns to the script. Otherwise, and without a controller,
    // the function returns results (the values it pushed) at once.
    static int YieldUntilControllerEnds(lua_State* L, PlaybackController* controller, const char* function,
                                        int results = 0);
    // RetireThread stays with the rest of this interface, though nothing in the engine calls it.
    static void RetireThread(ScriptObject* thread);
    static void SweepKilledThreads();
    static void DestroyAllScriptObjects();

    // --- Values (ScriptValues.cpp, ScriptTypedValues.cpp) ---
    // IsScriptObject stays with the rest of this interface, though nothing in the engine calls it.
    static bool IsScriptObject(lua_State* L, int index);
    // The live record of the table at index, read without metamethods or messages; null for a
    // plain table and anything that is no table.
    static ScriptObject* GetTableScriptObject(lua_State* L, int index);
    static void PushScriptObjectKey(lua_State* L);
    // Converters read the value at an absolute index and leave the stack as it was; a value of
    // the wrong kind is reported with the location and the output keeps its default.
    static ScriptObject* ToScriptObject(lua_State* L, int index, bool quiet = false);
    // A scene name (loaded when needed), a scene's script object, or an agent's (its scene);
    // the scene room reads it (ScriptJoints::ToScene).
    static Ptr<Scene> ToScene(lua_State* L, int index);
    static void ToVector3(lua_State* L, int index, Vector3& out);
    static void ToQuaternion(lua_State* L, int index, Quaternion& out);
    static void ToVector2(lua_State* L, int index, Vector2& out);
    static void ToColor(lua_State* L, int index, Color& out);
    static void ToPolar(lua_State* L, int index, Polar& out);
    static void ToRange(lua_State* L, int index, TRange<float>& out);
    static int ToKeyMode(lua_State* L, int index);
    static Symbol ToSymbol(lua_State* L, int index);
    static void ToSymbolFromText(lua_State* L, int index, Symbol& out);
    static bool IsString(lua_State* L, int index);
    static const char* ToString(lua_State* L, int index);
    // IsNil stays with the rest of this interface, though nothing in the engine calls it.
    static bool IsNil(lua_State* L, int index);
    static int PushVector3(lua_State* L, const Vector3& value);
    static int PushVector2(lua_State* L, const Vector2& value);
    static int PushQuaternion(lua_State* L, const Quaternion& value);
    static int PushColor(lua_State* L, const Color& value);
    static int PushPolar(lua_State* L, const Polar& value);
    static int PushRange(lua_State* L, const TRange<float>& value);
    static int PushSymbol(lua_State* L, Symbol value);
    static int PushSymbolText(lua_State* L, Symbol value);
    static int SymbolEquals(lua_State* L);
    static int PushTypedValue(lua_State* L, void* value, MetaClassDescription* type);
    // A value type whose script value is the whole number it holds in its first member (a kind
    // that scripts set by its number), rather than a table of its members.
    static void ReadAsNumber(MetaClassDescription* type);
    // When set, functions that would return a table return its values as separate strings.
    static bool GetPushTablesAsStrings() { return sbPushTablesAsStrings; }
    static void SetPushTablesAsStrings(bool on) { sbPushTablesAsStrings = on; }

    // --- Resources and property sets (ScriptResources.cpp) ---
    // The cache entry a script value names: a name (its own extension picks the type) or the
    // script object of a cache entry; null otherwise.
    // A record that once stood for an object which has since gone (a freed cache entry).
    static bool IsGoneResource(const ScriptObject* record);
    static HandleObjectInfo* ToHandleObjectInfo(lua_State* L, int index);
    static HandleObjectInfo* ToResourceHandle(lua_State* L, int index);
    // The entry for a resource of type: a name (its extension forced to the type's) or the
    // script object of an entry of exactly that type; null (an empty handle) for anything else,
    // an entry of another type included.
    static HandleObjectInfo* ToHandleEntry(lua_State* L, int index, MetaClassDescription* type);
    // The same as a handle of T (script/ScriptHandles.h).
    template <class T>
    static Handle<T> ToHandle(lua_State* L, int index);
    // The script object of the handle's object (its cache entry's table, which a property set
    // answers field reads and writes through); nil when the handle is empty or its object is
    // not loaded. One value.
    static int PushHandle(lua_State* L, const HandleBase& handle);
    static int PushPropertyValue(lua_State* L, void* set, Symbol key);
    static void SetPropertyValue(lua_State* L, void* set, Symbol key, int index);
    static int PropertySetIndex(lua_State* L);
    static int PropertySetNewIndex(lua_State* L);

    // --- Callbacks (ScriptCallbacks.cpp) ---
    static int CallFunction(lua_State* L, int functionIndex);
    // CallFunctionSucceeded stays with the rest of this interface, though nothing in the engine calls it.
    static bool CallFunctionSucceeded(lua_State* L, int functionIndex);
    static int CallFunctionForBool(lua_State* L, int functionIndex, bool& result);
    // A new script thread while threads are switched on, else a plain protected call.
    static void CallFunctionAt(lua_State* L, int functionIndex);
    static bool IsFunctionDefined(const String& name);
    static bool PushFunctionByName(lua_State* L, const String& name, int& position);
    static void CallFunctionWithObjects(const String& name, const Ptr<ScriptObject>& first, const Ptr<ScriptObject>& second);
    static void CallFunctionByName(const String& name);
    static void CallFunctionByNameDirect(const String& name);
    static int GetFunctionRef(const String& name);
    static int GetFunctionRef(lua_State* L, int index);
    static void CallFunctionRef(int ref);
    static void CallFunctionRef(int ref, const String& text);
    static void CallFunctionRef(int ref, const String& first, const String& second);
    static void CallFunctionRef(int ref, ScriptObject* first, ScriptObject* second);
    static int CallFunctionRefProtected(int ref, const String& text);
    static int CallFunctionRefProtected(int ref, const String& text, bool& result);
    static void CallFunctionRefWithEvent(int ref, int code, int type, float x, float y, void* agent, int controller);
    static void CallMethodWithEvent(int tableRef, const String& method, int code, int type, float x, float y, void* agent,
                                    int controller);

private:
    static int CreateStateBody(lua_State* L);
    static void CreateMetatables(lua_State* L);
    static void ReleaseStateRefs();

    static lua_State* sState;
    static bool sbClosing;
    static lua_State* sCurrentThread;
    static ScriptObject* sCurrentScriptObject;
    static bool sbScriptThreadsEnabled;
    static bool sbSceneOpenedFromTool;
    static bool sbStateCreationFailed;
    static int sNameRefs[kNumCachedNames];
    static int sResumeRef;
    static int sCreateCoroutineRef;
    static int sResumeCoroutineRef;
    static int sMetatableRefs[kNumMetatables];

    static String sQueuedScript;
    static bool sbQueuedScriptLoaded;
    static String sCurrentScriptName;
    static DCArray<int> sAgentSetupCallbacks;
    static ScriptSource* spScriptSource;
    static float sFrameTime;
    static uint64_t sMemoryLimit;
    static uint64_t sScriptBytes;
    static inline uint64_t sEngineObjectBytes = 0;
    static inline bool sbEngineObjectRefused = false;
    static inline bool sbPushTablesAsStrings = false;
};
