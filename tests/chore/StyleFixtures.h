/*
 * Puts a style guide, its idles and the preferences into the object cache so that style tests can
 * play palette classes by agent name without files on disk. The constructor clears the shared
 * palette runtime, builds the guide and keeps raw pointers to its classes; tests then start
 * something with PlayClass or PlayIdle, advance time with Frame or Frames, and look at the result
 * through StatusesOf, Newest and Contribution. The runtime's statuses and the playback controllers
 * are static state, so they are cleared around the test as well.
 */
#pragma once
// The style suites' fixture: agents and scenes as the scene tests make them, a cached style guide
// "guide.style" (class "Calm" with groups "Default" and "Tense", class "Angry" also called "Mad",
// class "Empty" whose group has no idle), cached idles of chosen lengths, the engine preferences,
// and a frame of the steps the palette runtime lives in, at a fixed frame time.
#include "../scene/SceneFixture.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "chore/PaletteClassStatus.h"
#include "chore/Style.h"
#include "chore/StyleGuide.h"
#include "foundation/Periodic.h"
#include "joints/ScopedJoints.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/aftereffects/AfterEffect.h"
#include "resources/HandleObjectInfo.h"

#include <string>
#include <vector>

namespace styletest {

using Status = ActingPaletteClass::PaletteClassStatus;

class StyleTest : public scenetest::SceneFixture {
protected:
    static constexpr float kFrame = 0.1f;

    StyleTest()
    {
        // The runtime and the persistent-idle switch outlive a fixture object, so both are set
        // back before anything is built.
        PaletteClassRuntime::Reset();
        SetStyleIdlePersistentBehavior(false);
        // Outside any dialog.
        mChoreJoints->GetActiveDialogID = [] { return int32_t(-1); };
        mPrefs = MakeSet("prefs.prop").GetObject();
        for (const char* idle : {"calm.anm", "tense.anm", "angry.anm", "other.anm"})
            CachedAnimation(idle, 2.0f);
        // The guide is made through its meta class and then cached under its name, which lets the
        // handle below find it by that name.
        auto* guide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->New());
        mCache->AddCachedObject<StyleGuide>(String("guide.style"), guide);
        mhGuide = Handle<StyleGuide>(String("guide.style"));
        // True makes this first class the guide's default; the two later classes pass false and
        // leave that choice alone.
        mCalm = guide->AddPaletteClass(true);
        mCalm->mName = "Calm";
        mCalm->GetDefaultGroup()->mIdle.SetFromName(String("calm.anm"));
        // Unlike the idles in the loop above, this talking idle is given no cached animation here.
        mCalm->GetDefaultGroup()->mTalkingIdle.SetFromName(String("calm_talk.anm"));
        mTense = mCalm->NewGroup(String("Tense"));
        mTense->mIdle.SetFromName(String("tense.anm"));
        mAngry = guide->AddPaletteClass(false);
        mAngry->mName = "Angry";
        mAngry->mAlternateNames.AppendElement(String("Mad"));
        mAngry->GetDefaultGroup()->mIdle.SetFromName(String("angry.anm"));
        mEmpty = guide->AddPaletteClass(false);
        mEmpty->mName = "Empty";
    }
    ~StyleTest() override
    {
        // Statuses go before the controllers they point to are killed and purged; Contribution
        // shows that a status holds such a pointer.
        PaletteClassRuntime::Reset();
        SetStyleIdlePersistentBehavior(false);
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
    }

    Animation* CachedAnimation(const std::string& name, float length)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        mCache->AddCachedObject<Animation>(String(name.c_str()), animation);
        // The length is set after caching, through the same pointer the caller gets, so a test can
        // still change it.
        animation->mLength = length;
        return animation;
    }
    // A chore of one agent named agentName and no resources.
    Chore* CachedChore(const std::string& name, const char* agentName)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String(name.c_str()), chore);
        chore->mName = String(name.c_str());
        chore->SetLength(3.0f);
        chore->AddAgent()->mAgentName = String(agentName);
        return chore;
    }

    // The order the engine frame runs them in.
    static void Frame(float dt = kFrame)
    {
        // The same step is passed for both time arguments, so the two clocks never drift apart in
        // these tests.
        PlaybackController::UpdateAll(dt, dt);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(-1);
        PropertySet::ProcessAllModified();
        Periodic::CallAll();
    }
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // Gives the agent's statuses in list order as borrowed pointers. An agent without an entry and
    // one with an empty list both give an empty vector; HasEntry tells them apart.
    static std::vector<Status*> StatusesOf(const char* agent)
    {
        std::vector<Status*> out;
        const PaletteClassRuntime::StatusMap& map = PaletteClassRuntime::GetStatusesByAgent();
        if (auto it = map.find(String(agent)); it != map.end())
            for (int i = 0; i < it->second.GetSize(); ++i)
                out.push_back(it->second[i].Get());
        return out;
    }
    static bool HasEntry(const char* agent)
    {
        return PaletteClassRuntime::GetStatusesByAgent().count(String(agent)) != 0;
    }
    static Status* Newest(const char* agent)
    {
        // Starts as null so that an agent for which the call sets nothing reads as having no
        // status.
        Status* status = nullptr;
        ActingPaletteClass::GetCurrentStatus(String(agent), status);
        return status;
    }
    // With the defaults, no group is named and the dialog is -1, the same value the constructor's
    // GetActiveDialogID returns.
    bool PlayClass(const char* agent, ActingPaletteClass* paletteClass, int32_t group = -1, int32_t dialog = -1)
    {
        return ActingPaletteClass::PlayPaletteClass(String(agent), &mhGuide, paletteClass, group, dialog);
    }
    static bool PlayIdle(const char* agent, const char* idle, int32_t dialog = -1)
    {
        AnimOrChore value;
        value.SetFromName(String(idle));
        return ActingPaletteClass::PlayIdle(String(agent), value, dialog);
    }
    // Returns -1 when there is no status or no controller, which keeps that case apart from a
    // controller faded to 0.
    static float Contribution(const Status* status)
    {
        return status != nullptr && status->mpController ? status->mpController->mEffectiveContribution : -1.0f;
    }

    PropertySet* mPrefs = nullptr;
    Handle<StyleGuide> mhGuide;
    ScopedJoints<ChoreJoints> mChoreJoints;
    // These four point into the guide cached by the constructor and are not owned by the fixture.
    ActingPaletteClass* mCalm = nullptr;
    ActingPaletteGroup* mTense = nullptr;
    ActingPaletteClass* mAngry = nullptr;
    ActingPaletteClass* mEmpty = nullptr;
};

} // namespace styletest
