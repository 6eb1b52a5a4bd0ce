#pragma once
// The foot-steps agent module: a step sounds whenever one of the agent's feet comes down. It looks
// at neither animations nor paths: once a frame each foot node's height above the agent's origin,
// in the agent's own frame, is measured, and a foot that had risen above the upper threshold and
// falls below the lower one makes a step. With a walk animator, steps count only while the walk is
// blended in to 0.9 or more, so that feet moving in idles stay silent. Each step plays the next
// sound of the list, in list order, under a controller of its own.
//
// One per agent at most, owned by the agent's node under the empty name. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

class Agent;
class Node;
class PropertySet;
class SoundData;

class FootSteps : public Periodic {
public:
    // Watches one foot node.
    class FootStepMonitor {
    public:
        FootStepMonitor() = default;
        FootStepMonitor(const FootStepMonitor& other) = default;
        FootStepMonitor& operator=(const FootStepMonitor& other) = default;

        // Watches the node from its current place, foot up.
        void SetNode(const Ptr<Node>& node);
        // Measures the foot; true when it came down this frame.
        bool Update();

        Ptr<Node> mpNode;
        Ptr<Agent> mpAgent;
        float mMinHeight = 0.0f;
        float mMaxHeight = 0.0f;
        bool mbFootDown = false;
        Vector3 mLastLocalPos;
    };

    FootSteps();
    // The copy is a periodic object of its own; its monitors hold the same nodes. It registers no
    // callbacks.
    FootSteps(const FootSteps& other);
    FootSteps& operator=(const FootSteps&) = delete;
    ~FootSteps() override;

    // Agent set-up: a module for an agent whose properties have "module_footsteps.prop" among
    // their parents.
    static void SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_footsteps.prop" with every key at its default.
    static bool WriteDefaultModuleProps();
    // The frame time the monitors read: the game clock's.
    static float GetFrameTime();
    // The agent's module; null when its node owns none.
    static FootSteps* GetForAgent(Agent& agent);

    // Drops the previous agent's callbacks, registers one per key on the new agent's properties
    // and runs them once, in registration order.
    void SetAgent(const Ptr<Agent>& agent);

    void PeriodicCall() override;
    void PlayFootStep();

    // ---- Key callbacks ----
    void SetSoundFiles(const DCArray<Handle<SoundData>>& files);
    void SetVolumeAdjust(float volume) { mVolumeAdjust = volume; }
    void SetMinHeight(float height);
    void SetMaxHeight(float height);
    void SetUseWalkAnimator(bool use) { mbUseWalkAnimator = use; }
    void SetPreload(bool preload);
    void SetFootNodes(const DCArray<String>& names);

    Ptr<Agent> mpAgent;
    bool mbUseWalkAnimator = true;
    bool mbPreload = false;
    int32_t mNextSound = 0;
    float mVolumeAdjust = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<int> mSoundOrder;
    DCArray<String> mFootNodeNames;
    DCArray<Handle<SoundData>> mSoundFiles;
    DCArray<FootStepMonitor> mMonitors;

private:
    void ClearAgent();
    void RebuildSoundOrder();
};

template <>
struct MetaType<FootSteps> {
    static const char* TypeInfoName() { return "class FootSteps"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<FootSteps::FootStepMonitor> {
    static const char* TypeInfoName() { return "class FootSteps::FootStepMonitor"; }
};
