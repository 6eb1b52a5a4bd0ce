#pragma once
// What the object cache and the user's storage call in the rooms above them: the preferences,
// the loading call, the scripts' tables, the movie players and the files made beside the frame. Filled by
// engine/services/EngineWiring.cpp. Only
// opaque pointers cross, so this room needs none of their headers. Main thread only.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

class HandleObjectInfo;
class String;

struct ResourcesJoints {
    // --- Preferences (app) ---
    // Writes the preference files: the script's SavePrefs and the preference set's own quick
    // save; false when they were not written.
    Joint<bool()> SavePrefsFiles;

    // --- The cache ---
    // Whether a render device draws: the loading call runs only then (app).
    Joint<bool()> IsDeviceCreated;
    // Runs the script's loading call as a plain script command, not as a thread (app).
    Joint<void(const String& call)> RunLoadingCall;
    // Told of every entry just before it is freed, so that whatever outside the cache names it (a
    // script's table) stops naming it before the pool hands its memory to another entry (script).
    Joint<void(HandleObjectInfo* entry)> ForgetScriptObject;
    // Called first when the cache finds the heap low, before anything is unloaded: the movie
    // players let go of idle movies (app).
    Joint<void()> ReleaseIdleMovies;
    // A resource of the name is about to be looked up or loaded: a file of it asked for earlier
    // and still being made beside the frame (a converted texture) is finished first, so that the
    // lookup finds it whole (render).
    Joint<void(const String& name)> FinishPendingWrite;

    static const ResourcesJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"SavePrefsFiles",     "IsDeviceCreated",   "RunLoadingCall",
                                             "ForgetScriptObject", "ReleaseIdleMovies", "FinishPendingWrite"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static ResourcesJoints sJoints;
    static const JointTable kTable;
};
