#pragma once
// The navigation camera: the agent module that stands, turns and zooms a camera agent by itself.
// While its camera is the scene's active one it looks at a target agent, orbits it, follows the
// tracks of an animation or chore, takes the agent's stored scene pose, or places itself on the
// line from the target towards a conversation partner; it moves only once the target leaves the
// middle of the screen, and then eases towards the new pose.
//
// It never writes the node itself: it is an animation of three values (an absolute position and
// rotation that the agent's mover applies, and a field of view mixed into the agent's "Field of
// View" key) played under an internal controller of priority -1000, so any chore that animates
// the camera overrides it. Its settings are the "NavCam - " keys of the agent, copied in by key
// callbacks.
//
// Main thread only.

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "foundation/DCArray.h"
#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Polar.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaEnum.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "scene/ObjOwner.h"

#include <cstdint>

class Agent;
class Camera;
class PlaybackController;
class PropertySet;
template <class T>
class SingleValue;
template <class T>
class SingleContributionValue;
struct Quaternion;

class NavCam : public Animation, public ObjOwner, public ListNode<NavCam, 0> {
public:
    struct EnumMode : EnumBase {
        int32_t mVal;
    };
    enum Mode : int32_t {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProceduralLookAt = 6,
        eScenePosition = 7,
        eDynamicConversationCamera = 8,
    };
    // mOrbitLimitFlags bits.
    enum : int32_t { eOrbitMinSet = 1, eOrbitMaxSet = 2, eOrbitClamped = 4 };

    using List = LinkedList<NavCam, 0>;

    NavCam();
    // Settings, agent and target are copied; the copy makes values of its own, joins the list as
    // a camera of its own and shares no controller or chore instance with the source.
    NavCam(const NavCam& other);
    NavCam& operator=(const NavCam&) = delete;
    ~NavCam() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    // Attaches to an agent (its key callbacks, its controller, its animation manager) or detaches
    // with null.
    void SetAgent(Ptr<Agent> agent);
    // Binds the animation (first) or the chore whose tracks the animation modes follow.
    void SetAnimation(const AnimOrChore& animation);

    // Once a frame: activity, orbit limits, target lookup, then Update.
    void PeriodicCall();
    // Computes and writes this frame's values; sets mbMoving.
    void Update();
    // The time of the animation at which the animated camera best frames the point; 0 without
    // target, animation, tracks or samples.
    float FindAnimationTime(const Vector3& point);
    // Whether an eased rotation is within minRotate degrees of its goal (either way round).
    static bool IsRotationSettled(const Quaternion& eased, const Quaternion& goal, float minRotate);
    // Asks for a reset (and updates at once) or clears a pending one.
    void Settle(bool reset);

    // Key callbacks.
    void SetMode(EnumMode mode);
    void SetHomePosition(const Vector3& position);
    void SetHorizontalTrigger(float percentage);
    void SetVerticalTrigger(float percentage);
    void SetTargetAgent(const String& name);
    void SetTargetAgentNode(const String& name);
    void SetTargetOffset(const Vector3& offset);
    void SetOrbitOffset(const Polar& offset);
    void SetOrbitMin(const Polar& limit);
    void SetOrbitMax(const Polar& limit);
    void SetAnimationKey(const AnimOrChore& animation) { SetAnimation(animation); }
    void SetAnimationTime(float seconds);
    void SetDampen(float dampen);
    void SetInterestingAgents(const DCArray<String>& names);
    void SetResetOnActivate(bool reset);
    void SetOrbitRelative(bool relative);
    void SetDynamicConversationAgent(const String& name);
    void SetDynamicConversationDistance(float distance);
    void SetAlwaysActive(bool active);

    // Agent set-up: a camera for an agent that has both "module_nav_cam.prop" and
    // "module_camera.prop" among its parents, with a mover and an animation manager.
    static void SetupAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // The same, in the form every agent module's set-up takes.
    static void SetupAgentModule(Agent& agent, const Handle<PropertySet>& module);
    // "module_nav_cam.prop" with the nineteen keys at their module defaults.
    static bool WriteModuleProps();
    // Every camera resets at its next update; the next frame is not drawn.
    static void ResetAll();
    static void UpdateAll();
    static const List& GetList();

    // The frame time the easing weight uses: the game clock's average.
    static float GetEasingFrameTime();
    // Every camera leaves the list (their objects stay with their owners); tests only.
    static void ResetListForTests();

    Ptr<Agent> mpAgent;
    EnumMode mMode{};
    Vector3 mHomePos;
    bool mbTargetResolved = false;
    String mTargetAgentName;
    String mTargetNodeName;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    Camera* mpCamera = nullptr;
    Ptr<PlaybackController> mpController;
    SingleValue<Vector3>* mpPositionValue = nullptr;
    SingleValue<Quaternion>* mpRotationValue = nullptr;
    SingleContributionValue<float>* mpFovValue = nullptr;
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;
    bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    Ptr<Animation> mpAnimation;
    // mpAnimation is a chore's agent instance, whose mixers read the controller's time.
    bool mbAnimationThroughChore = false;
    float mAnimationTime = 0.0f;
    // Tracks of mpAnimation, typed by the value type they were found by.
    AnimationValueInterfaceBase* mpPositionTrack = nullptr;
    AnimationValueInterfaceBase* mpRotationTrack = nullptr;
    AnimationValueInterfaceBase* mpFovTrack = nullptr;
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;
    Polar mOrbitPos{1.0f, 0.0f, 0.0f};
    Polar mOrbitMax{1.0f, 0.0f, 0.0f};
    Polar mOrbitMin{1.0f, 0.0f, 0.0f};
    bool mbOrbitRelative = false;
    String mDynamicConversationAgent;
    float mDynamicConversationDistance = 0.0f;
    int32_t mOrbitLimitFlags = 0;
    Polar mPendingOrbitOffset{1.0f, 0.0f, 0.0f};

private:
    void MakeValues();
    void ReleaseAnimation();
    Polar ClampOrbit(const Polar& offset) const;
    Agent* GetTarget() const;
};

template <>
struct MetaType<NavCam::EnumMode> : MetaEnumWrapperType<NavCam::EnumMode> {
    static const char* TypeInfoName() { return "struct NavCam::EnumMode"; }
    static constexpr MetaEnumValue kValues[] = {
        {"eNone", 1},
        {"eLookAt", 2},
        {"eOrbit", 3},
        {"eAnimation_Track", 4},
        {"eAnimation_Time", 5},
        {"eAnimation_Pos_ProceduralLookAt", 6},
        {"eScenePosition", 7},
        {"eDynamicConversationCamera", 8},
    };
};

template <>
struct MetaType<WeakPtr<Agent>> {
    static const char* TypeInfoName() { return "class WeakPtr<class Agent>"; }
};

template <>
struct MetaType<NavCam> {
    static const char* TypeInfoName() { return "class NavCam"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
