#pragma once
// What the script layer needs of subsystems that sit beside or above it (the object cache,
// property sets, agents, playback controllers, the older dialogs). Each subsystem fills its
// part at start-up; until then every entry is null and the script layer treats the service as
// absent: names give no cache entry, no controller or dialog can be waited for, and no table
// gets property-set access.
//
// Only opaque pointers cross here, so this layer needs none of those headers; every call is
// made by the script layer on the main thread.

#include "foundation/Seam.h"
#include "foundation/Symbol.h"

struct lua_State;
class FunctionBase;
class HandleObjectInfo;
class MetaClassDescription;
class PlaybackController;
class String;

struct ScriptLinks {
    // --- Object cache ---
    // The cache entry of a name, created unloaded when missing (a null type lets the name's
    // extension decide, and a name no type claims gives the placeholder); null without a cache.
    Seam<HandleObjectInfo*(const String& name, MetaClassDescription* type)> FindOrAddCachedObject;
    // The type of the resource an entry holds (or will hold).
    Seam<MetaClassDescription*(HandleObjectInfo* entry)> GetEntryType;
    // The entry's object, loaded first when that is due and can succeed; null when it cannot.
    Seam<void*(HandleObjectInfo* entry)> GetEntryObject;
    // The type description of cache entries themselves (a script object's type for one).
    Seam<MetaClassDescription*()> GetEntryDescription;

    // --- Property sets (a property-set resource's object) ---
    // Whether the set or a parent holds the key; type gets the key's value type (null for a key
    // without one) and value its storage (in whichever set holds it).
    Seam<bool(void* set, Symbol key, MetaClassDescription** type, void** value)> GetKeyInfo;
    // Marks the key of the set as held by reference (keys equal to the parents' are kept).
    Seam<void(void* set, Symbol key)> MarkKeyHeld;
    // Marks the set as changed by scripts (unless it is a kind that never is).
    Seam<void(void* set)> MarkChangedByScript;
    // Stores a value of the given type into the key, overwriting; the set decides whether the
    // key accepts that type.
    Seam<void(void* set, Symbol key, const void* value, MetaClassDescription* type)> SetKeyValue;
    // Gives the set its own copy of an inherited key, parses the text into it in place with the
    // key type's from-string operation and queues the key's change.
    Seam<void(void* set, Symbol key, const char* text)> SetKeyFromText;
    // Stores a handle on the entry (null: an empty handle) into a key of a handle type.
    Seam<void(void* set, Symbol key, MetaClassDescription* handleType, HandleObjectInfo* entry)> SetKeyHandle;
    // The resource type a handle type refers to (PropertySet for Handle<PropertySet>); null
    // when the type is no handle type.
    Seam<MetaClassDescription*(MetaClassDescription* handleType)> GetHandleResourceType;
    // The type description of PropertySet (a cache entry of this type is used as a table).
    Seam<MetaClassDescription*()> GetPropertySetDescription;

    // --- Agents ---
    Seam<MetaClassDescription*()> GetAgentDescription;
    // Pushes the agent's property set as a script value (its cache entry's table).
    Seam<void(lua_State* L, void* agent)> PushAgentProperties;
    // The agent's name as text (valid until the agent changes).
    Seam<const char*(void* agent)> GetAgentName;

    // --- Playback controllers ---
    Seam<void(PlaybackController* controller, int delta)> ModifyControllerRefCount;
    // Appends the callback to the controller's end callbacks (the end of its clock, of a fade-out,
    // a kill; never a plain stop); the list owns it.
    Seam<void(PlaybackController* controller, FunctionBase* callback)> AddEndCallback;
    // Takes the callback bound like probe off the end list, deleting it when owned.
    Seam<void(PlaybackController* controller, const FunctionBase& probe)> RemoveEndCallback;

    // --- Older dialogs ---
    // Appends the callback to the dialog instance's list; false (callback not taken) when no
    // instance has the identifier.
    Seam<bool(int dialog, FunctionBase* callback)> AddDialogCallback;
    // Removes the callback bound like probe when the instance still exists.
    Seam<void(int dialog, const FunctionBase& probe)> RemoveDialogCallback;
};

// The process-wide links; subsystems assign their entries at start-up.
ScriptLinks& GetScriptLinks();

// Whether type is the one a link's description getter names; an absent link or type names nothing.
inline bool IsLinkedType(MetaClassDescription* type, const Seam<MetaClassDescription*()>& getter)
{
    return type != nullptr && getter && getter() == type;
}
