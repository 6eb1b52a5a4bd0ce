#pragma once
// The link between an engine object and the table scripts hold for it. The table's field
// "__ScriptObject" is a userdata holding the record's address. The same record carries a script
// thread (its coroutine) or a Symbol given to scripts.
//
// Every record is in at most one of three lists: plain objects and symbols, threads, and records
// whose table has been handed to the collector and not yet finalised. A map finds the record of
// an engine object; the records that still name an object without being its record (released
// ones, and any a newer record took over from) hang in a chain of their own per object, so that
// an object that goes costs what names it. Records come from one fixed-size pool; main thread
// only.

#include "foundation/GPool.h"
#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"

#include <cstdint>
#include <functional>

struct lua_State;
class ContainerInterface;
class HandleObjectInfo;
class MetaClassDescription;
class PlaybackController;

class ScriptObject : public ListNode<ScriptObject, 0> {
public:
    enum State : int {
        eObject = 1,
        eSleeping = 2,
        eRunning = 3,
        eKilled = 4,
        eSymbol = 5,
    };
    enum : uint32_t {
        eTimedSleep = 0x1,
        eReleased = 0x2,
        eFinalised = 0x4,
        eNoSleep = 0x80,
        eInObjectList = 0x100,
        eInThreadList = 0x200,
        eInReleasedList = 0x400,
        // The engine keeps the table only weakly (HoldTableWeakly).
        eWeakTable = 0x800,
        eListBits = eInObjectList | eInThreadList | eInReleasedList,
    };
    // Type-description flag: values of the type are owned by the collector once pushed.
    static constexpr uint32_t kCollectorOwnedTypeFlag = 0x800;

    using Pool = GPool<ScriptObject, 8192, 1024, -2>;
    using List = LinkedList<ScriptObject, 0>;

    ScriptObject();
    ~ScriptObject() = default;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // A constructed record from the pool (in the object list); Free destroys and returns it.
    static ScriptObject* New();
    static void Free(ScriptObject* object);

    void SetState(int state);
    void SetObject(void* object, MetaClassDescription* type);
    void SetSymbol(Symbol symbol);
    void CreateTable();
    // Pushes the table (made on first push) and returns the new top. Unless keep, a record of a
    // collector-owned type is released right after.
    int Push(lua_State* L, bool keep = false);
    void Release(lua_State* L, bool tableOnTop);
    void Destroy();
    void Track();
    bool HasValidTable() const;
    void ReleaseTable(bool clearField);
    // The engine stops keeping the record's table alive: scripts alone do, and once they let go
    // a collection ends it. The record stays its object's, so a table scripts still hold stays
    // their value for the object. For an object that nothing but scripts would keep.
    void HoldTableWeakly();
    // The engine keeps the table again, when a collection has not ended it; a push makes a new
    // one otherwise.
    void HoldTableStrongly();
    // Whether a script value may still be the record's table: the engine keeps it, or holds it
    // weakly and no collection has found it unreachable yet.
    bool MayBeHeldByScripts() const;

    static void Delete(ScriptObject* object);
    static void ReleaseOrDelete(ScriptObject* object);
    static Ptr<ScriptObject> Find(void* object);
    // Every record that names the object, the collector's included, stops naming it; for an object
    // that goes away while records handed to the collector may still refer to it.
    static void ForgetObject(void* object);
    // The same for a handle's entry that goes away.
    static void ForgetHandleEntry(HandleObjectInfo* entry);
    static Ptr<ScriptObject> GetForObject(void* object, MetaClassDescription* type);
    static Ptr<ScriptObject> GetForAgent(void* agent);
    static Ptr<ScriptObject> GetForContainer(ContainerInterface* container);
    // Detaches every record of the container, which is being destroyed: its script values then
    // stand for no container.
    static void ReleaseContainerHolds(ContainerInterface* container);
    // "ScriptObject is not of requested type." with the location, inside a thread only.
    static void ReportWrongType();

    // The record a script value names: the value at index must be the very userdata that a live
    // record's table was given. Anything else (a userdata made by scripts or another library, one
    // of a record that is gone) gives null, and nothing it holds is read as an address before
    // the record is known to be live.
    static ScriptObject* FromUserdata(lua_State* L, int index);
    static bool IsLive(const ScriptObject* record);

    // Takes the record's wake callbacks off the controller and dialog it waits for and lets go of
    // the controller (ScriptThreads.cpp).
    void DropWaits();
    // Sleeps the thread and, for a controller, waits for its end callbacks to run.
    static void WaitForController(ScriptObject* thread, PlaybackController* controller);

    // The record's table, when it has one, is pushed by Push; everything else is plain data.
    bool IsThread() const { return mState >= eSleeping && mState <= eKilled; }

    // Whether a record was killed since the last sweep cleared this; sweeps skip their walk
    // otherwise.
    static bool IsKillPending() { return sbKillPending; }
    static void SetKillPending(bool pending) { sbKillPending = pending; }

    static List& GetObjectList() { return sObjectList; }
    static List& GetThreadList() { return sThreadList; }
    static List& GetReleasedList() { return sReleasedList; }
    static int GetMapSize() { return int(sObjectMap.size()); }
    // Objects named by records other than their own.
    static int GetOtherNamedCount() { return int(sOtherNamers.size()); }
    // Free entries left in the pool (its chunks hold this many more records before growing).
    static int GetFreePoolEntries();
    static Pool& GetPool();

    // The "__gc" of released tables' userdata.
    static int Finalize(lua_State* L);
    // Shutdown: plain objects destroyed, threads killed and retired; then, once the state is
    // closed, released records destroyed.
    static void DestroyAll();
    static void DestroyReleased();

    // What the frame walk reads of every thread comes first, so a record's visit touches one
    // cache line.
    int mState = eObject;
    uint32_t mFlags = 0;
    float mSleepTimer = 0.0f;
    int mSleepCount = 0;
    int mTableRef = -1;
    int mThreadRef = -1;
    lua_State* mpCoroutine = nullptr;  // held alive by mThreadRef
    PlaybackController* mpAwaitedController = nullptr;  // counted through the script joints
    uint32_t mAwaitedEnds = 0;  // its count of ends when the wait began
    int mAwaitedDialog = -1;
    // What a wait gives its thread as the waiting function's result when the thread resumes.
    int mResumeValueRef = -1;
    void* mpObject = nullptr;
    MetaClassDescription* mpObjectDescription = nullptr;
    Symbol mSymbol;
    const void* mpUserdata = nullptr;  // the "__ScriptObject" userdata of the record's table

private:
    void PlaceInList();
    void Unlist();
    // The chain of the records that name mpObject without being its record.
    void JoinOtherNamers();
    void LeaveOtherNamers();
    // Stops naming mpObject, wherever the record is kept for it.
    void StopNaming();
    ScriptObject* mpPrevNamer = nullptr;
    ScriptObject* mpNextNamer = nullptr;
    friend class ScriptManager;

    static List sObjectList;
    static List sThreadList;
    static List sReleasedList;
    static Map<void*, ScriptObject*, std::less<void*>> sObjectMap;
    static Map<void*, ScriptObject*, std::less<void*>> sOtherNamers;  // the chains' heads
    static bool sbKillPending;
};

// The script-object pool, made on first use.
ScriptObject::Pool& GetScriptObjectPool();
