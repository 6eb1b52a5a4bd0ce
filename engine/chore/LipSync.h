#pragma once
// The lip-sync agent module: each new "Phoneme" (or "Phoneme Override") key of its agent shows
// that mouth shape from the agent's phoneme table ("Phoneme Table") along a rise-hold-fall curve,
// under a controller of its own; a later key mixes above the keys still playing.
//
// Each table the agent has used gets an entry: one controller named after the table, one mixer per
// animated target of the table's animations, applied to the agent once, and per playable phoneme
// an idle instance (a child controller already feeding those mixers). Playing a key takes an idle
// instance; a key of a phoneme that is already playing makes one more, which then stays in the
// pool. Entries stay while they are current or still fading, so switching tables back and forth
// rebuilds nothing.
//
// Main thread only.

#include "animation/Animation.h"
#include "animation/PhonemeKey.h"
#include "chore/PhonemeTable.h"
#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Map.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <map>

class Agent;
class PlaybackController;
class PropertySet;

class LipSync : public Periodic {
public:
    static constexpr int32_t kFirstKeyPriority = 11100;
    static constexpr int32_t kKeyPriorityStep = 100;
    static constexpr int32_t kIdlePriority = 11000;

    // One playable phoneme: idle (contribution 0, priority 11000) or playing a key.
    struct PhonemeInstance : public ListNode<PhonemeInstance, 0> {
        Ptr<PlaybackController> mpController;
        Symbol mPhoneme;
        // The idle list of its phoneme, which stays as long as the entry.
        LinkedList<PhonemeInstance, 0>* mpIdleList = nullptr;
        float mElapsed = 0.0f;
        float mFadeInTime = 0.0f;
        float mHoldTime = 0.0f;
        float mFadeOutTime = 0.0f;
        float mTargetContribution = 0.0f;
    };
    using InstanceList = LinkedList<PhonemeInstance, 0>;

    // Everything needed to play one table on the agent.
    class TableEntry {
    public:
        TableEntry() = default;
        TableEntry(const TableEntry&) = delete;
        TableEntry& operator=(const TableEntry&) = delete;
        // Kills the controllers (a chore resource's excepted), frees the instances, then the mixers
        // and the table lock.
        ~TableEntry();

        // Binds the mixers to the agent's skeleton and meshes under the entry's controller and plays it.
        void Apply(Agent& agent);
        // A new idle instance of the phoneme, feeding the mixers; null when it has nothing to play.
        PhonemeInstance* CreateInstance(Symbol phoneme, Agent& agent);
        // An idle instance of the phoneme, else a new one, now playing at the end of the active list.
        PhonemeInstance* PlayKey(Symbol phoneme, Agent& agent);
        // Moves every playing key along its curve by the frame time.
        void Update(float frameTime);
        // The instance stops and goes back to the idle pool.
        void RemoveKey(PhonemeInstance* instance);
        int GetIdleCount(Symbol phoneme) const;

        HandleLock<PhonemeTable> mhTable;
        Animation mAnimation;
        Ptr<PlaybackController> mpController;
        // Idle instances by phoneme, several per phoneme possible. A phoneme's list stays once
        // made, so returning an instance to the pool allocates nothing.
        std::map<Symbol, InstanceList> mIdleInstances;
        // Playing instances, oldest first.
        InstanceList mActiveInstances;

    private:
        // RemoveKey for an instance known to be playing.
        void RetireKey(PhonemeInstance* instance);
    };

    LipSync() = default;
    // A copy starts from the same key and enable state, without agent or tables.
    LipSync(const LipSync& other);
    LipSync& operator=(const LipSync&) = delete;
    ~LipSync() override;

    void PeriodicCall() override;

    // Drops the previous agent, registers the four key callbacks on the agent's properties and runs
    // them once with the current values.
    void SetAgent(const Ptr<Agent>& agent);
    // Removes this module's key callbacks and drops the agent.
    void ClearAgent();

    void OnPhonemeChanged(PhonemeKey key);
    void OnPhonemeTableChanged(Handle<PhonemeTable> table);
    void OnPhonemeEnableChanged(bool enabled);

    // A new entry for the table, its idle instances made; null when the table does not load.
    TableEntry* CreateTableEntry(const Handle<PhonemeTable>& table);

    // The curve's value at elapsed seconds into a key: rise, hold and fall, each a Catmull-Rom
    // segment towards or around the target.
    static float Envelope(float elapsed, float fadeIn, float hold, float fadeOut, float target);

    // Agent set-up: a module for an agent whose properties have "module_lipsync.prop" among their
    // parents.
    static void AttachLipSyncModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_lipsync.prop" with the four keys at their defaults.
    static bool WriteModuleDefaults();

    Ptr<Agent> mAgent;
    Ptr<TableEntry> mCurrentTable;
    // The module owns its entries; the Ptr counts nothing.
    Map<String, Ptr<TableEntry>, std::less<String>> mTables;
    int32_t mNextPriority = kFirstKeyPriority;
    PhonemeKey mCurrentKey;
    bool mbEnabled = true;
};

template <>
struct MetaType<LipSync> {
    static const char* TypeInfoName() { return "class LipSync"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
