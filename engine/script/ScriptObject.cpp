// Script-object records: their lists and map, their tables, release to the collector and
// finalisation.

#include "script/ScriptObject.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptJoints.h"
#include "script/ScriptManager.h"

#include <cstring>
#include <new>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

// Ties engine objects to the Lua tables that scripts see, one record per pairing. SetObject names
// the object, Push makes the table on demand, and the table carries a userdata holding the
// record's address, which FromUserdata checks on the way back. The engine holds a table either
// through a registry reference or through a weak table, and most operations first call
// HoldTableStrongly to settle on the reference. Release hands the userdata to the collector, and
// Finalize later destroys and frees the record; Delete does this at once when no table is in the
// way. List membership is mirrored in mFlags, so the two must change together.
ScriptObject::List ScriptObject::sObjectList;
ScriptObject::List ScriptObject::sThreadList;
ScriptObject::List ScriptObject::sReleasedList;
// Holds at most one record per object: the one Find returns. A record whose mpObject is set is
// either here or in the object's chain in sOtherNamers, not in both.
Map<void*, ScriptObject*, std::less<void*>> ScriptObject::sObjectMap;
// Maps an object to the head of a doubly linked chain, threaded through mpPrevNamer and
// mpNextNamer, of released or superseded records that still point at it.
Map<void*, ScriptObject*, std::less<void*>> ScriptObject::sOtherNamers;
bool ScriptObject::sbKillPending = false;

namespace {

bool IsAgentDescription(MetaClassDescription* type)
{
    // Without the null test, a record with no type would match whenever the joints had no agent
    // description to give.
    return type != nullptr && type == ScriptJoints::Get().GetAgentDescription();
}

void CallMetaOperation(MetaClassDescription* type, int id, void* object)
{
    if (type == nullptr || object == nullptr)
        return;
    if (MetaOperation operation = type->GetOperationSpecialization(id))
        operation(object, type, nullptr, nullptr);
}

// A record's userdata whose record has gone (the collector finalised it already).
bool IsClearedUserdata(lua_State* L, int index)
{
    // The caller must already know the value is a userdata. The size test keeps the copy below
    // from reading past a smaller block.
    if (lua_objlen(L, index) != sizeof(ScriptObject*))
        return false;
    ScriptObject* record;
    std::memcpy(&record, lua_touserdata(L, index), sizeof record);
    return record == nullptr;
}

// The registry's weak-valued table of the record tables the engine holds weakly, keyed by their
// record; made on first use in each state.
char sWeakTablesKey;

// Leaves exactly one value on the stack, the weak table. The key is the address of a static, which
// cannot collide with the integer references or string keys in the same registry.
void PushWeakTables(lua_State* L)
{
    lua_pushlightuserdata(L, &sWeakTablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "__mode");
    lua_pushstring(L, "v");
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
    // The table is pushed a second time because the raw set consumes the copy, while the caller
    // needs the original left on top.
    lua_pushlightuserdata(L, &sWeakTablesKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the record's table from the main state onto L.
void PushRef(lua_State* L, int ref)
{
    // The registry is shared by all threads of a state, so the value can be fetched on the main
    // one and moved; main ends with the stack it began with.
    lua_State* main = ScriptManager::GetLuaState();
    lua_rawgeti(main, LUA_REGISTRYINDEX, ref);
    if (L != main)
        lua_xmove(main, L, 1);
}

} // namespace

ScriptObject::Pool& GetScriptObjectPool()
{
    // Never destroyed: records released by exit-time code still find their chunks.
    alignas(ScriptObject::Pool) static unsigned char sBytes[sizeof(ScriptObject::Pool)];
    static ScriptObject::Pool* sPool = ::new (static_cast<void*>(sBytes)) ScriptObject::Pool;
    return *sPool;
}

ScriptObject::ScriptObject()
{
    mFlags = eInObjectList;
    sObjectList.PushBack(this);
}

ScriptObject* ScriptObject::New()
{
    // The result is ignored on purpose: the call constructs the pool on first use, before the
    // static Alloc draws on it.
    GetScriptObjectPool();
    ScriptObject* entry = Pool::Alloc(false);
    return ::new (static_cast<void*>(entry)) ScriptObject();
}

// Ends the record's memory only. Callers run Destroy first, which takes the record out of its
// list, the maps and its table.
void ScriptObject::Free(ScriptObject* object)
{
    object->~ScriptObject();
    Pool::Free(object);
}

ScriptObject::Pool& ScriptObject::GetPool()
{
    return GetScriptObjectPool();
}

int ScriptObject::GetFreePoolEntries()
{
    const Pool& pool = GetScriptObjectPool();
    return int((pool.GetAllocatedBytes() - pool.GetUsedBytes()) / sizeof(ScriptObject));
}

// At most one list bit is set at a time, which is what lets an else-if chain find the right list.
// A bit that disagreed with the real list would remove the record from the wrong one.
void ScriptObject::Unlist()
{
    if (mFlags & eInObjectList)
        sObjectList.Remove(this);
    else if (mFlags & eInThreadList)
        sThreadList.Remove(this);
    else if (mFlags & eInReleasedList)
        sReleasedList.Remove(this);
    mFlags &= ~eListBits;
}

// The released flag outranks mState. Otherwise eObject goes to the object list, eSymbol stays
// wherever it is, and every other state, eKilled included, goes to the thread list.
void ScriptObject::PlaceInList()
{
    if (mFlags & eReleased) {
        // A released record stays in the released list until it is finalised or destroyed.
        if (!(mFlags & eInReleasedList)) {
            Unlist();
            sReleasedList.PushBack(this);
            mFlags |= eInReleasedList;
        }
        return;
    }
    if (mState == eObject) {
        if (!(mFlags & eInObjectList)) {
            Unlist();
            sObjectList.PushBack(this);
            mFlags |= eInObjectList;
        }
    } else if (mState != eSymbol && !(mFlags & eInThreadList)) {
        Unlist();
        sThreadList.PushBack(this);
        mFlags |= eInThreadList;
    }
}

void ScriptObject::SetState(int state)
{
    if (state == mState)
        return;
    // The state is stored before PlaceInList, which reads it to choose the list. Setting the same
    // state again returns above, so a repeated kill does not raise sbKillPending anew.
    mState = state;
    if (state == eKilled)
        sbKillPending = true;
    PlaceInList();
}

// Puts the record at the front of its object's chain; mpObject must be set and the record not yet
// chained. With A as head, B joining gives B's next as A, A's previous as B, and B as the new
// head.
void ScriptObject::JoinOtherNamers()
{
    auto [head, first] = sOtherNamers.try_emplace(mpObject, this);
    mpPrevNamer = nullptr;
    mpNextNamer = first ? nullptr : head->second;
    if (!first) {
        head->second->mpPrevNamer = this;
        head->second = this;
    }
}

// Harmless for a record in no chain: its links are null and it is not the head. The head is looked
// up by mpObject, so this must run before that field changes.
void ScriptObject::LeaveOtherNamers()
{
    if (mpNextNamer != nullptr)
        mpNextNamer->mpPrevNamer = mpPrevNamer;
    if (mpPrevNamer != nullptr) {
        mpPrevNamer->mpNextNamer = mpNextNamer;
    } else if (auto head = sOtherNamers.find(mpObject); head != sOtherNamers.end() && head->second == this) {
        // An emptied chain loses its entry altogether, because JoinOtherNamers dereferences the
        // stored head without a null test.
        if (mpNextNamer != nullptr)
            head->second = mpNextNamer;
        else
            sOtherNamers.erase(head);
    }
    mpPrevNamer = mpNextNamer = nullptr;
}

// No other namer is promoted when the map's owner leaves, so Find then returns null for the object
// even if released records still point at it.
void ScriptObject::StopNaming()
{
    // A released record no longer owns the map entry; a newer record may.
    auto it = sObjectMap.find(mpObject);
    if (it != sObjectMap.end() && it->second == this)
        sObjectMap.erase(it);
    else
        LeaveOtherNamers();
}

void ScriptObject::SetObject(void* object, MetaClassDescription* type)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (mpObject != nullptr) {
        // The old agent's properties are taken out of the table while mpObjectDescription still
        // tells that the old object was an agent.
        if (L != nullptr && mTableRef != ScriptManager::kNoRef && IsAgentDescription(mpObjectDescription)) {
            PushRef(L, mTableRef);
            lua_pushstring(L, "mProps");
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        // Unlock and StopNaming both need the old object and type, so they come before the fields
        // are overwritten. Passing null for the object stops here with the record naming nothing,
        // as Destroy wants.
        CallMetaOperation(mpObjectDescription, eMetaOp_ScriptUnlock, mpObject);
        StopNaming();
    }
    mpObject = object;
    mpObjectDescription = type;
    if (object != nullptr) {
        CallMetaOperation(type, eMetaOp_ScriptLock, object);
        // The record this one takes over from still names the object.
        auto [it, first] = sObjectMap.try_emplace(object, this);
        if (!first && it->second != this) {
            it->second->JoinOtherNamers();
            it->second = this;
        }
    }
}

// The state and symbol are kept even with no Lua state. Otherwise Push makes the table if needed,
// with keep set so that it is not released, and the symbol metatable replaces the one it had.
void ScriptObject::SetSymbol(Symbol symbol)
{
    SetState(eSymbol);
    mSymbol = symbol;
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    Push(L, true);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetMetatableRef(ScriptManager::kSymbolMetaTable));
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

void ScriptObject::CreateTable()
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    // Turns a weak hold into a reference, so the old table can be dropped in one way. If scripts
    // still hold that old table, its userdata no longer matches mpUserdata and FromUserdata turns
    // it down.
    HoldTableStrongly();
    if (mTableRef != ScriptManager::kNoRef) {
        ScriptManager::ReleaseRef(mTableRef);
        mTableRef = ScriptManager::kNoRef;
    }
    lua_newtable(L);
    ScriptManager::PushName(L, ScriptManager::kNameScriptObject);
    void* userdata = lua_newuserdata(L, sizeof(ScriptObject*));
    *static_cast<ScriptObject**>(userdata) = this;
    mpUserdata = userdata;
    lua_rawset(L, -3);

    if (IsAgentDescription(mpObjectDescription)) {
        lua_pushstring(L, "mProps");
        // Exactly one value stands for the properties, whatever the call pushed, so that the
        // table's build keeps its stack.
        const int top = lua_gettop(L);
        ScriptJoints::Get().PushAgentProperties(L, mpObject);
        // With the table at 1 and the key at 2, top is 2 and this forces 3: a call that pushed
        // nothing yields nil, and one that pushed two values loses the second.
        lua_settop(L, top + 1);
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetMetatableRef(ScriptManager::kPropertySetMetaTable));
            lua_setmetatable(L, -2);
        }
        lua_rawset(L, -3);
    } else if (mpObjectDescription == ScriptCacheLinks::GetEntryDescription() &&
               static_cast<HandleObjectInfo*>(mpObject)->GetClassDescription() == GetMetaClassDescription<PropertySet>()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetMetatableRef(ScriptManager::kPropertySetMetaTable));
        lua_setmetatable(L, -2);
    }
    // Taking the reference pops the table, so the stack is back to where the function found it.
    mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Returns the stack index of the pushed table, or of a nil when there is no state. When keep is
// false and the type is collector-owned, the record is released, and from then on the copy on the
// stack is what keeps the table alive.
int ScriptObject::Push(lua_State* L, bool keep)
{
    if (ScriptManager::GetLuaState() == nullptr) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    HoldTableStrongly();
    if (mTableRef == ScriptManager::kNoRef)
        CreateTable();
    PushRef(L, mTableRef);
    if (!keep && mpObjectDescription != nullptr && (mpObjectDescription->mFlags & kCollectorOwnedTypeFlag))
        Release(L, true);
    return lua_gettop(L);
}

// With tableOnTop the caller already has the table on top of L and keeps it there; otherwise it is
// pushed and popped here. A second release only makes sure of the list.
void ScriptObject::Release(lua_State* L, bool tableOnTop)
{
    if (mFlags & eReleased) {
        PlaceInList();
        return;
    }
    HoldTableStrongly();
    if (mTableRef != ScriptManager::kNoRef && ScriptManager::GetLuaState() != nullptr) {
        if (!tableOnTop)
            PushRef(L, mTableRef);
        ScriptManager::PushName(L, ScriptManager::kNameScriptObject);
        lua_rawget(L, -2);
        // Scripts may have put another value in the field: only this record's own userdata is
        // handed to the collector.
        if (lua_touserdata(L, -1) == mpUserdata && mpUserdata != nullptr) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetMetatableRef(ScriptManager::kGarbageCollectedScriptObjectMetaTable));
            lua_setmetatable(L, -2);
        }
        // The stack holds the table and the field's value. Popping one leaves the caller's table
        // in place; popping two also removes the copy pushed here.
        lua_pop(L, tableOnTop ? 1 : 2);
    }
    mFlags |= eReleased;
    if (mpObject != nullptr) {
        // Find stops returning the record, so GetForObject makes a fresh one for the object.
        // Joining the chain keeps the released record within reach of ForgetObject, which must
        // still clear its pointer.
        auto it = sObjectMap.find(mpObject);
        if (it != sObjectMap.end() && it->second == this) {
            sObjectMap.erase(it);
            JoinOtherNamers();
        }
    }
    PlaceInList();
    // The reference goes last: until the metatable is set, it may be the only thing keeping the
    // table and its userdata from collection.
    ScriptManager::ReleaseRef(mTableRef);
    mTableRef = ScriptManager::kNoRef;
}

// Undoes the record's ties but leaves its memory to Free. SetObject precedes ReleaseTable because
// it edits the table through mTableRef.
void ScriptObject::Destroy()
{
    Unlist();
    ScriptManager::ReleaseRef(mThreadRef);
    mThreadRef = ScriptManager::kNoRef;
    ScriptManager::ReleaseRef(mResumeValueRef);
    mResumeValueRef = ScriptManager::kNoRef;
    mpCoroutine = nullptr;
    SetObject(nullptr, nullptr);
    // A table scripts still hold then converts to no record.
    ReleaseTable(true);
    mpUserdata = nullptr;
    DropWaits();
}

void ScriptObject::Delete(ScriptObject* object)
{
    if (object == nullptr)
        return;
    object->Destroy();
    Free(object);
}

// The object must not be null, and the pointer should be taken as dead afterwards. A record with a
// table goes to the collector; one without, and not yet released, has nothing scripts could reach
// it by and is deleted at once.
void ScriptObject::ReleaseOrDelete(ScriptObject* object)
{
    lua_State* L = ScriptManager::GetLuaState();
    object->HoldTableStrongly();
    if (object->mTableRef != ScriptManager::kNoRef && L != nullptr) {
        object->Push(L, true);
        object->Release(L, true);
        lua_pop(L, 1);
    } else if (object->mFlags & eReleased) {
        object->PlaceInList();
    } else {
        Delete(object);
    }
}

Ptr<ScriptObject> ScriptObject::Find(void* object)
{
    if (object == nullptr)
        return nullptr;
    ScriptObject** found = sObjectMap.FindValue(object);
    return found != nullptr ? *found : nullptr;
}

void ScriptObject::ForgetObject(void* object)
{
    if (object == nullptr)
        return;
    // No unlock: the object is already on its way out.
    if (auto it = sObjectMap.find(object); it != sObjectMap.end()) {
        it->second->mpObject = nullptr;
        it->second->mpObjectDescription = nullptr;
        sObjectMap.erase(it);
    }
    if (auto head = sOtherNamers.find(object); head != sOtherNamers.end()) {
        for (ScriptObject* record = head->second; record != nullptr;) {
            // The next link is read before the record's links are cleared, or the walk would end
            // after the first record.
            ScriptObject* next = record->mpNextNamer;
            record->mpObject = nullptr;
            record->mpObjectDescription = nullptr;
            record->mpPrevNamer = record->mpNextNamer = nullptr;
            record = next;
        }
        sOtherNamers.erase(head);
    }
}

void ScriptObject::ForgetHandleEntry(HandleObjectInfo* entry)
{
    ForgetObject(entry);
}

// The type matters only when a record is made; an existing one keeps the type it has. A null
// object gives null.
Ptr<ScriptObject> ScriptObject::GetForObject(void* object, MetaClassDescription* type)
{
    Ptr<ScriptObject> found = Find(object);
    if (found || object == nullptr)
        return found;
    ScriptObject* record = New();
    record->SetObject(object, type);
    return record;
}

Ptr<ScriptObject> ScriptObject::GetForAgent(void* agent)
{
    return GetForObject(agent, ScriptJoints::Get().GetAgentDescription());
}

void ScriptObject::Track()
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    Push(L, true);
    lua_setwatch(L);
    lua_pop(L, 1);
}

// Answers for a strongly held table only: under a weak hold mTableRef is kNoRef and the result is
// false. The raw read keeps metamethods out of the test.
bool ScriptObject::HasValidTable() const
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr || mTableRef == ScriptManager::kNoRef)
        return false;
    PushRef(L, mTableRef);
    ScriptManager::PushName(L, ScriptManager::kNameScriptObject);
    lua_rawget(L, -2);
    const bool valid = mpUserdata != nullptr && lua_touserdata(L, -1) == mpUserdata;
    lua_pop(L, 2);
    return valid;
}

void ScriptObject::ReleaseTable(bool clearField)
{
    // A table scripts still hold must not go on naming the record.
    HoldTableStrongly();
    if (mTableRef == ScriptManager::kNoRef)
        return;
    lua_State* L = ScriptManager::GetLuaState();
    // Clearing the field cuts the way from the table to the record; without it the engine merely
    // lets go of the table.
    if (clearField && L != nullptr) {
        PushRef(L, mTableRef);
        ScriptManager::PushName(L, ScriptManager::kNameScriptObject);
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    ScriptManager::ReleaseRef(mTableRef);
    mTableRef = ScriptManager::kNoRef;
}

// After this only scripts keep the table alive. A record has either a reference or eWeakTable,
// never both, and a released one is left alone since its table already belongs to the collector.
void ScriptObject::HoldTableWeakly()
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr || mTableRef == ScriptManager::kNoRef || (mFlags & (eWeakTable | eReleased)))
        return;
    PushWeakTables(L);
    lua_pushlightuserdata(L, this);
    PushRef(L, mTableRef);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // Dropped only once the weak entry is stored, since before that the reference is how the table
    // is found.
    ScriptManager::ReleaseRef(mTableRef);
    mTableRef = ScriptManager::kNoRef;
    mFlags |= eWeakTable;
}

void ScriptObject::HoldTableStrongly()
{
    if (!(mFlags & eWeakTable))
        return;
    mFlags &= ~eWeakTable;
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr) {
        // With the state closed the userdata's memory is gone, so the pointer must not be compared
        // again.
        mpUserdata = nullptr;
        return;
    }
    PushWeakTables(L);
    lua_pushlightuserdata(L, this);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        // Taking the reference pops the table, just as the other branch pops the non-table value,
        // so both reach the clean-up with the weak table on top.
        mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        // Collected: nothing can name the record through its old userdata any more.
        lua_pop(L, 1);
        mpUserdata = nullptr;
    }
    // The entry is keyed by the record's address, which the pool may give to a later record;
    // removing it keeps that one from finding this table.
    lua_pushlightuserdata(L, this);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// True means only that it is possible: a strong reference counts without asking whether scripts
// hold the table too. Under a weak hold, a table that is still there counts as held.
bool ScriptObject::MayBeHeldByScripts() const
{
    if (mTableRef != ScriptManager::kNoRef)
        return true;
    lua_State* L = ScriptManager::GetLuaState();
    if (!(mFlags & eWeakTable) || L == nullptr)
        return false;
    PushWeakTables(L);
    lua_pushlightuserdata(L, const_cast<ScriptObject*>(this));
    lua_rawget(L, -2);
    const bool held = lua_istable(L, -1);
    lua_pop(L, 2);
    return held;
}

void ScriptObject::ReportWrongType()
{
    if (lua_State* thread = ScriptManager::GetCurrentThread())
        ScriptManager::ReportArgumentAt(thread, ": ScriptObject is not of requested type.\n");
}

bool ScriptObject::IsLive(const ScriptObject* record)
{
    return Pool::IsLiveEntry(record);
}

// The order of tests matters. Type and size come before the copy, and IsLive before the record is
// dereferenced. The last comparison catches a pool slot reused by another record, or a table the
// record has since replaced.
ScriptObject* ScriptObject::FromUserdata(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ScriptObject*))
        return nullptr;
    const void* userdata = lua_touserdata(L, index);
    ScriptObject* record;
    std::memcpy(&record, userdata, sizeof record);
    if (record == nullptr || !IsLive(record) || record->mpUserdata != userdata)
        return nullptr;
    return record;
}

int ScriptObject::Finalize(lua_State* L)
{
    // Only a record the engine handed to the collector ends here; scripts can reach this function
    // and give it any value.
    ScriptObject* record = FromUserdata(L, 1);
    // The userdata is blanked before the record is freed, so finalising it again finds null and
    // ends quietly without a message.
    if (record != nullptr && (record->mFlags & eReleased)) {
        *static_cast<ScriptObject**>(lua_touserdata(L, 1)) = nullptr;
        record->mFlags = (record->mFlags & ~eReleased) | eFinalised;
        record->Destroy();
        Free(record);
    } else if (lua_type(L, 1) == LUA_TUSERDATA && !IsClearedUserdata(L, 1)) {
        ConsoleWriteLine(0, "ScriptError", "A finaliser was given a value that is no released script object; ignored.\n");
    }
    lua_settop(L, 0);
    return 0;
}

void ScriptObject::DestroyReleased()
{
    // The loop ends because Destroy unlists the head each time. These records gave up their table
    // reference on release, so a userdata scripts still hold keeps the old address, and
    // FromUserdata has to refuse it.
    while (ScriptObject* head = sReleasedList.GetHead()) {
        head->Destroy();
        Free(head);
    }
}
