#pragma once
// A saved game records what the game's scripts and scenes changed, not the whole world: the main
// script to run again, where each saveable agent stands and what it hangs from, and the contents
// of the run-time property sets (sets the game makes while it runs and keeps in the object cache
// under a name). Restoring resets the running game, fills the run-time sets from the save and
// starts the saved main script again with the script global "loaded" true; agents the save knows
// are put back where they stood as the scenes set them up again.
//
// The ".save" file is one stream (the object, each run-time set by name, the additional sets,
// 255 filler bytes that end in a checksum of the stream, SaveGameFile.h); a save made with a
// picture of the screen appends that texture's own stream, the stream's offset (int32) and the
// magic "EVAS". A new save is written complete beside the old one and only then put in its place,
// and a restore reads and checks the whole save before it touches the running game: neither a
// failed save nor a damaged file costs the player anything.
//
// This room keeps the file, its records and its versions; the room that runs saves and restores
// (app, SaveGameConnection.h) gathers what a save holds of scripts, agents and the screen, resets
// the running game and starts its script, and the scenes' set-up pass puts the records back on
// their agents. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Quaternion.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <vector>

class PropertySet;

class SaveGame {
public:
    // The last word of a save that carries a picture; it reads "EVAS" in the file.
    static constexpr uint32_t kImageMagic = 0x53415645;
    static constexpr int kFillerBytes = 255;
    // The cache entry the screen is captured into for the next save.
    static const char* const kSaveImageName;
    // The longest save file name, ".save" included: the host takes 255 bytes, and a save is
    // written beside itself under its name and ".tmp" first.
    static constexpr uint32_t kMaxFileNameBytes = 255 - 4;

    // Where one agent stood when the game was saved.
    struct AgentInfo {
        String mAgentName;
        Vector3 mPosition;           // the node's local position
        Quaternion mQuaternion;      // the node's local orientation
        bool mbAttached = false;     // the node had a parent node
        String mAttachedToAgent;     // the agent that owns the parent node
        Symbol mAttachedToNode;      // the parent node, zero when it is that agent's root
        uint32_t mApplied = 0;       // put back on its agent already; never stored
    };

    // What the save reads of one agent; the scene subsystem describes each of its agents so.
    struct AgentState {
        String mName;
        bool mbInScene = false;          // the agent belongs to a scene
        bool mbSceneHoldsAgent = false;  // that scene holds an agent record under the name
        bool mbSceneExcluded = false;    // the scene's "Exclude From Save Games"
        bool mbTransient = false;        // "Scene: Transient" (parents searched) is true
        Vector3 mPosition;
        Quaternion mQuaternion;
        bool mbHasParentNode = false;
        String mParentAgentName;
        Symbol mParentNodeName;          // zero when the parent is that agent's root node
    };

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<String> mRuntimePropNames;
    Set<String> mAdditionalPropNames;

    // ---- Restoring (the file: SaveGameFile.h; the frame's step: app/saves/SaveGameConnection.h) ----
    // The next frame restores this save, or starts this script (extension "lua") on a reset game;
    // a second request replaces the first and an empty name cancels.
    static void SetPendingRestore(const String& name);
    static const String& GetPendingRestore();
    // The save last restored; its agent records wait for their agents. Taking it counts as a
    // change of its records: the next pass looks at every one.
    static SaveGame& GetRestoredGame();

    // ---- Run-time property sets (SaveGame.cpp) ----
    // The cached property set of the name, made empty (run-time, non-purgable) when missing. A
    // name the cache holds as another type gives an empty handle.
    static Handle<PropertySet> GetRuntimeProperties(const String& name);
    // Empties every run-time set (keys and key callbacks); with clearNonPurgable the cache may
    // drop them again.
    static void ClearRuntimeProperties(bool clearNonPurgable);
    // The set may be purged again, first of all.
    static void ReleaseRuntimeProperties(const HandleBase& handle);
    // Whether the set goes into saves: a run-time set, not marked never-saved, with keys of its
    // own that differ from its parents'. Keys equal to the parents' are removed on the way.
    static bool IsSavedRuntimeSet(PropertySet& set);
    // The names of the loaded run-time sets that a save made now would hold.
    static void CollectRuntimePropNames(Set<String>& names);

    // ---- Agents (SaveGame.cpp) ----
    // The record of an agent that is saved; false for one that is not (transient, excluded, or
    // in a scene that does not hold it).
    static bool MakeAgentInfo(const AgentState& agent, AgentInfo& out);
    // A set-up pass of the agents (SaveGameWaitingAgents.cpp): the waiting records of the restored
    // save to put back now, in record order; every one on the first pass after the records
    // changed, else those of the names agents took since the pass before. The pass sets mApplied
    // on each record it put on its agent, then calls EndAgentPass.
    static std::vector<AgentInfo*> BeginAgentPass();
    static void EndAgentPass();
    // An agent took this name (made, or renamed): the next pass looks for its record.
    // Whatever makes or renames agents calls it, so that a pass need not look at every record.
    static void NoteAgentName(const String& name);

    // ---- Life ----
    static void Initialize() {}
    // Engine shutdown: run-time sets emptied and purgable again, nothing pending.
    static void Shutdown();
    // The type descriptions of the save and its records (the start-up pass calls it).
    static void RegisterType();

    // The part of a name after its last backslash or slash, whichever comes last; empty for a
    // name that leaves nothing to save under ("", "." and "..").
    static String SaveFileName(const String& name);
    // The file a save's name is kept in: that file name with ".save" added, its own dots kept
    // ("Chapter 1.1" is "Chapter 1.1.save"); a name that ends in ".save" already is the file.
    static String SaveFileOf(const String& name);
    // The file earlier versions kept that name in, its last extension replaced ("Chapter 1.save"):
    // a save not found under its own file is looked for there.
    static String EarlierSaveFileOf(const String& name);
    // The save file to read for a name: its own file, else the earlier one when only that exists.
    static String ExistingSaveFileOf(const String& name);
};

template <>
struct MetaType<SaveGame::AgentInfo> {
    static const char* TypeInfoName() { return "struct SaveGame::AgentInfo"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<SaveGame> {
    static const char* TypeInfoName() { return "class SaveGame"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
