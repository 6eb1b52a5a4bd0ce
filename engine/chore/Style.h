#pragma once
// The style agent module: turns an agent's style keys into acting. "Style Idle" names a mood of
// the agent's style guide ("Style Guide"), optionally with a group in parentheses, another String
// key of the agent holding one, or an idle animation or chore; the palette class runtime plays
// it. A looping base idle plays under the style idles while "Style Idles On" holds. Chores that
// carry animated "Style Idle" or "Style Guide" values bind their controller here while they play.
//
// The process-wide persistent flag ("StyleIdleUsePersistentBehavior") decides, when an agent is
// set up, whether its module watches the style keys for its whole life or only while such a
// chore is bound (and then resets them when the chore goes).
//
// Main thread only.

#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class AnimationValueInterfaceBase;
class PlaybackController;
class PropertySet;

class Style {
public:
    static constexpr int32_t kBaseIdlePriority = -999;
    static constexpr float kBaseIdleFadeIn = 0.5f;
    static constexpr float kBaseIdleFadeOut = 1.5f;

    Style() = default;
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    ~Style();

    // Agent set-up: a module for an agent whose properties have "module_style.prop" among their
    // parents. No key is read here.
    static void SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // The agent's module, or null.
    static Style* Find(Agent& agent);

    // False when a chore already holds the kind of style value the value is.
    bool AddAnimatedValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value);
    void RemoveAnimatedValue(Ptr<PlaybackController> controller);

    void ProcessIdleVal(String value);
    void OnStyleIdlesOnChanged(bool on);
    void OnStyleIdleChanged(String value);
    void OnStyleGuideChanged(String value);
    void OnUserIdleChanged(String value);
    void RefreshStyleIdle();
    // The value of the agent's String key named value, one level deep; else value itself.
    String ResolveIdleName(const String& value) const;
    void StartBaseIdle();
    void StopBaseIdle();
    void StopStyleIdle();

    // "module_style.prop" with its nine keys at their defaults.
    static bool WriteDefaultModuleProps();
    // The animation manager's route for the values of an agent with a style: through its style.
    static bool HasStyle(Agent& agent);
    static void AddStyledValue(Agent& agent, PlaybackController* controller, AnimationValueInterfaceBase* value);
    static void RemoveStyledController(Agent& agent, PlaybackController* controller);
    // The running scripted dialog's ID (-1 when none).
    static int32_t GetCurrentDialogID();

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpStyleIdleController;
    Ptr<PlaybackController> mpStyleGuideController;
    Ptr<PlaybackController> mpBaseIdleController;
    String mStyleGuide;

private:
    PropertySet* GetProps() const;
    const String& GetAgentName() const;
};

template <>
struct MetaType<Style> {
    static const char* TypeInfoName() { return "class Style"; }
    static const MetaClassOperations* GetObjectOperations();
};
