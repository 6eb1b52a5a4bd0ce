#pragma once
// The idles acting gives a character. Each agent (by the name its requester uses) has a chain of
// statuses, newest last; a status plays one idle, a palette group's or an explicit one, under its
// own controller. A new status fades its idle in one priority above the agent's previous one,
// matching its phase; once fully in it fades the old one out, and when the old one finishes the
// new one drops to its priority, so a steady idle stays where the first one started. Finished
// statuses are deleted once a frame by the monitor.
//
// Main thread only.

#include "animation/AnimOrChore.h"
#include "chore/ActingPaletteClass.h"
#include "foundation/DCArray.h"
#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>

class FunctionBase;
class PlaybackController;
class StyleGuide;

class ActingPaletteClass::PaletteClassStatus : public Periodic {
public:
    enum State : int32_t {
        eCreated = 1,
        eFadingIn = 2,
        ePlaying = 3,
        eFadingOut = 4,
        eFinished = 5,
    };
    enum Kind : int32_t {
        eKindPaletteClass = 1,
        eKindIdle = 2,
    };
    static constexpr int32_t kFirstPriority = -600;
    // What the old status fades out over once the new one is fully in.
    static constexpr float kPredecessorFadeTime = 0.01f;

    PaletteClassStatus() = default;
    PaletteClassStatus(const PaletteClassStatus&) = delete;
    PaletteClassStatus& operator=(const PaletteClassStatus&) = delete;
    ~PaletteClassStatus() override;

    void PeriodicCall() override { Update(); }

    void Update();
    void TransitionIn();
    // -1 seconds: the group's own transition time.
    void FadeOut(float seconds);
    void Finish();
    void Release();
    void OnPredecessorDone(Ptr<PaletteClassStatus> predecessor);
    void NotifySuccessors();

    // The group whose idle plays; null for an explicit idle and after release.
    ActingPaletteGroup* GetGroup() const;

    struct local {
        // The idle playing on the agent, faded in over fadeIn seconds and looping; null when
        // nothing could be played.
        static Ptr<PlaybackController> Play(const AnimOrChore& idle, int32_t priority, const String& agentName,
                                            const Handle<StyleGuide>& styleGuide, float fadeIn);
    };

    String mAgentName;
    ActingPaletteClass* mpPaletteClass = nullptr;
    int32_t mPaletteGroupID = -1;
    Ptr<PlaybackController> mpController;
    PaletteClassStatus* mpPredecessor = nullptr;
    int32_t mDialogID = -1;
    int32_t mState = eCreated;
    int32_t mPriority = kFirstPriority;
    Handle<StyleGuide> mhStyleGuide;
    AnimOrChore mIdleOverride;
    int32_t mKind = eKindPaletteClass;
    // One callback per later status waiting for this one to finish, bound to that status.
    LinkedList<FunctionBase, 0> mSuccessorCallbacks;
};

// Deletes the finished statuses once a frame.
class ActingPaletteClass::PaletteClassMonitor : public Periodic {
public:
    void PeriodicCall() override { RetireFinished(); }
    static void RetireFinished();
};

namespace PaletteClassRuntime {

using StatusList = DCArray<Ptr<ActingPaletteClass::PaletteClassStatus>>;
using StatusMap = Map<String, StatusList>;

// Every agent's statuses by the requester's name; an agent's entry stays once made.
const StatusMap& GetStatusesByAgent();
// Deletes every status and forgets every agent (tests).
void Reset();
// Deletes the statuses that play the class, which is going; nothing before any agent has acted.
void DeleteStatusesOfClass(ActingPaletteClass* paletteClass);

} // namespace PaletteClassRuntime
