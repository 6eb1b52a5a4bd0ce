#pragma once
// What the script layer needs of subsystems that sit beside or above it (the object cache,
// property sets, agents, playback controllers, the older dialogs). Each subsystem fills its
// part at start-up; until then every entry is null and the script layer treats the service as
// absent: names give no cache entry, no controller or dialog can be waited for, and no table
// gets property-set access.
//
// Only opaque pointers cross here, so this layer needs none of those headers; every call is
// made by the script layer on the main thread.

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
    HandleObjectInfo* (*FindOrAddCachedObject)(const String& name, MetaClassDescription* type) = nullptr;
    // The type of the resource an entry holds (or will hold).
    MetaClassDescription* (*GetEntryType)(HandleObjectInfo* entry) = nullptr;
    // The entry's object, loaded first when that is due and can succeed; null when it cannot.
    void* (*GetEntryObject)(HandleObjectInfo* entry) = nullptr;
    // The type description of cache entries themselves (a script object's type for one).
    MetaClassDescription* (*GetEntryDescription)() = nullptr;

    // --- Property sets (a property-set resource's object) ---
    // Whether the set or a parent holds the key; type gets the key's value type (null for a key
    // without one) and value its storage (in whichever set holds it).
    bool (*GetKeyInfo)(void* set, Symbol key, MetaClassDescription** type, void** value) = nullptr;
    // Marks the key of the set as held by reference (keys equal to the parents' are kept).
    void (*MarkKeyHeld)(void* set, Symbol key) = nullptr;
    // Marks the set as changed by scripts (unless it is a kind that never is).
    void (*MarkChangedByScript)(void* set) = nullptr;
    // Stores a value of the given type into the key, overwriting; the set decides whether the
    // key accepts that type.
    void (*SetKeyValue)(void* set, Symbol key, const void* value, MetaClassDescription* type) = nullptr;
    // Gives the set its own copy of an inherited key, parses the text into it in place with the
    // key type's from-string operation and queues the key's change.
    void (*SetKeyFromText)(void* set, Symbol key, const char* text) = nullptr;
    // Stores a handle on the entry (null: an empty handle) into a key of a handle type.
    void (*SetKeyHandle)(void* set, Symbol key, MetaClassDescription* handleType, HandleObjectInfo* entry) = nullptr;
    // The resource type a handle type refers to (PropertySet for Handle<PropertySet>); null
    // when the type is no handle type.
    MetaClassDescription* (*GetHandleResourceType)(MetaClassDescription* handleType) = nullptr;
    // The type description of PropertySet (a cache entry of this type is used as a table).
    MetaClassDescription* (*GetPropertySetDescription)() = nullptr;

    // --- Agents ---
    MetaClassDescription* (*GetAgentDescription)() = nullptr;
    // Pushes the agent's property set as a script value (its cache entry's table).
    void (*PushAgentProperties)(lua_State* L, void* agent) = nullptr;
    // The agent's name as text (valid until the agent changes).
    const char* (*GetAgentName)(void* agent) = nullptr;

    // --- Playback controllers ---
    void (*ModifyControllerRefCount)(PlaybackController* controller, int delta) = nullptr;
    // Appends the callback to the controller's end callbacks (the end of its clock, of a fade-out,
    // a kill; never a plain stop); the list owns it.
    void (*AddEndCallback)(PlaybackController* controller, FunctionBase* callback) = nullptr;
    // Takes the callback bound like probe off the end list, deleting it when owned.
    void (*RemoveEndCallback)(PlaybackController* controller, const FunctionBase& probe) = nullptr;

    // --- Older dialogs ---
    // Appends the callback to the dialog instance's list; false (callback not taken) when no
    // instance has the identifier.
    bool (*AddDialogCallback)(int dialog, FunctionBase* callback) = nullptr;
    // Removes the callback bound like probe when the instance still exists.
    void (*RemoveDialogCallback)(int dialog, const FunctionBase& probe) = nullptr;
};

// The process-wide links; subsystems assign their entries at start-up.
ScriptLinks& GetScriptLinks();

// Whether type is the one a link's description getter names; an absent link or type names nothing.
inline bool IsLinkedType(MetaClassDescription* type, MetaClassDescription* (*getter)())
{
    return type != nullptr && getter != nullptr && getter() == type;
}
