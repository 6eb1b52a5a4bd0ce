#pragma once
// The scene module: what makes a scene follow its scene keys. A scene's settings are keys of the
// property sets of its scene agent (the agent named like the scene), whose class set derives from
// "module_scene.prop"; this module hangs one callback per scene key on the agent's runtime set,
// bound to the scene, and applies the current values at once. Later changes reach the scene when
// the frame drains the property changes. An agent of a referenced scene never gets one.
//
// Owned by the scene agent's node under the empty name; made only by its attach operation.

#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <vector>

class Agent;
class PropertySet;
class Scene;

class SceneInstData {
public:
    // Hooks the scene keys on the agent's runtime set and applies their values.
    explicit SceneInstData(Agent& agent);
    // Takes every callback bound to the scene off the agent's runtime set.
    ~SceneInstData();
    SceneInstData(const SceneInstData&) = delete;
    SceneInstData& operator=(const SceneInstData&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);

    // A chore playing on the scene's agent: the chore's name and the agent instance that plays it.
    struct PlayingChore {
        String mChoreName;
        const void* mpAgentInst = nullptr;
    };
    void AddPlayingChore(const String& choreName, const void* agentInst);
    // Drops the record of that name and instance; the next frame is left undrawn, so a chore's
    // last pose never shows for a frame without it. False when there was no such record.
    bool RemovePlayingChore(const String& choreName, const void* agentInst);

    Ptr<Agent> mpAgent;
    Scene* mpScene = nullptr;
    std::vector<PlayingChore> mPlayingChores;
};

template <>
struct MetaType<SceneInstData> {
    static const char* TypeInfoName() { return "class SceneInstData"; }
    static const MetaClassOperations* GetObjectOperations();
};
