#pragma once
// Controllers made the way owners make them, callbacks that write what ran into a log, and a
// fixture that leaves no controller behind.

#include "joints/ScopedJoints.h"
#include "scene/SceneJoints.h"
#include "joints/ScriptJointsAlone.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/FunctionBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace controllertest {

using Log = std::vector<std::string>;

// Appends its tag to a log when called; two with the same log and tag are the same hook.
class LogCallback : public FunctionBase {
public:
    LogCallback(Log* log, const char* tag) : mpLog(log), mpTag(tag) {}
    void* GetTarget() const override { return const_cast<char*>(mpTag); }
    bool Call(void* arg, MetaClassDescription*) override
    {
        mpLog->push_back(mpTag);
        if (mAction)
            mAction(static_cast<PlaybackController*>(arg));
        return true;
    }
    bool IsSameBinding(const FunctionBase& other) const override
    {
        const auto* o = dynamic_cast<const LogCallback*>(&other);
        return o != nullptr && o->mpLog == mpLog && std::strcmp(o->mpTag, mpTag) == 0;
    }

    // Run after the tag is logged, with the controller whose list ran.
    std::function<void(PlaybackController*)> mAction;

private:
    Log* mpLog;
    const char* mpTag;
};

inline LogCallback* Hook(PlaybackController::CallbackList& list, Log& log, const char* tag)
{
    auto* callback = new LogCallback(&log, tag);
    list.PushBack(callback);
    return callback;
}

// Logs "<prefix>end", "<prefix>completed", "<prefix>active" and "<prefix>fade" from the four lists;
// the prefix must outlive the controller.
inline void HookAll(PlaybackController& c, Log& log, const char* end = "end", const char* completed = "completed",
                    const char* active = "active", const char* fade = "fade")
{
    Hook(c.mEndCallbacks, log, end);
    Hook(c.mCompletedCallbacks, log, completed);
    Hook(c.mActiveChangedCallbacks, log, active);
    Hook(c.mFadeDoneCallbacks, log, fade);
}

inline Ptr<PlaybackController> MakeController(float length)
{
    Ptr<PlaybackController> c = new PlaybackController();
    c->SetLength(length);
    return c;
}

class ControllerTest : public ::testing::Test {
protected:
    // A scene that goes frees the controllers nobody holds, a scene whose time scale changes marks
    // its own: the controllers' calls, as the game wires them.
    ControllerTest()
    {
        mSceneJoints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
        mSceneJoints->MarkSceneControllers = &PlaybackController::MarkSceneControllers;
    }
    void SetUp() override { ASSERT_EQ(PlaybackController::GetList().GetCount(), 0); }
    void TearDown() override
    {
        // Trees the test let go of still hold themselves; killing them must not reach the logs
        // that the test body's end has destroyed.
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
             c = PlaybackController::List::Next(c)) {
            for (PlaybackController::CallbackList* list :
                 {&c->mEndCallbacks, &c->mCompletedCallbacks, &c->mActiveChangedCallbacks, &c->mFadeDoneCallbacks})
                DropLogCallbacks(*list);
        }
        PlaybackController::KillAll();
        EXPECT_EQ(PlaybackController::GetList().GetCount(), 0);
    }

    static void DropLogCallbacks(PlaybackController::CallbackList& list)
    {
        for (FunctionBase* f = list.GetHead(); f != nullptr;) {
            FunctionBase* next = f->next;
            if (dynamic_cast<LogCallback*>(f) != nullptr) {
                list.Remove(f);
                delete f;
            }
            f = next;
        }
    }

    // The first update after play only clears started.
    static void Start(PlaybackController& c)
    {
        c.Play();
        PlaybackController::UpdateAll(0.001f, 0.001f);
    }

    // A playing controller whose four lists log into log; the lines of its start are dropped.
    static Ptr<PlaybackController> StartLogged(float length, Log& log)
    {
        Ptr<PlaybackController> c = MakeController(length);
        HookAll(*c, log);
        Start(*c);
        log.clear();
        return c;
    }

    ConsoleCapture mCapture;

protected:
    // The scripts run here without the rooms above them.
    ScriptJointsAlone mScriptJoints;

    ScopedJoints<SceneJoints> mSceneJoints;
};

} // namespace controllertest
