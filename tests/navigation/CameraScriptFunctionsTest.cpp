// The camera script functions as a game script calls them, on a navigation camera "Cam", a plain
// camera "Eye" and an agent "Prop" that is no camera.
#include "NavCamFixture.h"

#include "animation/SingleValue.h"
#include "chore/Chore.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

// Drives the camera functions through the script interpreter and checks three things: the value
// handed back, the console lines reported and the engine state left behind. The scripts are
// started before the agents exist; "Cam" then goes onto the scene's camera stack through the
// fixture, while "Eye" is created but not pushed. Eval carries a result out through a script
// global as text, which is why numbers and booleans are compared as strings. The setters write
// runtime keys at once, and Frame delivers them to the navigation camera and updates it.
class CameraScriptTest : public NavCamFixture {
protected:
    CameraScriptTest()
    {
        StartScripts();
        mpNav = MakeNavCam("Cam");
        Ptr<Agent> eye = mpRoom->CreateAgent(String("Eye"), mCameraClass, Vector3(), kIdentity, false);
        mpEye = eye->mpNode->GetObject<Camera>(Symbol(), false);
        mpProp = MakeTarget("Prop", Vector3(0, 0, 5)).Get();
    }
    std::string Eval(const std::string& expression)
    {
        // The parentheses make "no result" read as nil.
        Run(("result = tostring((" + expression + "))").c_str());
        return Global("result");
    }
    // False means the runtime set has no such key, which lets a test prove that a setter wrote
    // nothing.
    template <class T>
    static bool OwnKey(Agent& agent, const char* key, T& out)
    {
        return agent.GetRuntimeProps()->GetKeyValue(Symbol(key), out, 0);
    }

    NavCam* mpNav = nullptr;
    Camera* mpEye = nullptr;
    Agent* mpProp = nullptr;
};

TEST_F(CameraScriptTest, FunctionsThatNeedACameraReportAnAgentWithoutOne)
{
    ASSERT_NE(mpNav, nullptr);
    struct Row {
        const char* mCall;
        const char* mResult;
    };
    // The FOV getter still answers a number, 0, for an agent that is no camera; the other five
    // calls give nil.
    const Row rows[] = {
        {"CameraActivate('Prop')", "nil"},
        {"CameraGetScreenPosFromWorldPos('Prop', '0 0 0')", "nil"},
        {"CameraPush('Prop')", "nil"},
        {"CameraPop('Prop')", "nil"},
        {"CameraGetFOV('Prop')", "0"},
        {"CameraSetFOV('Prop', 30)", "nil"},
    };
    for (const Row& row : rows) {
        // Cleared per row, so the single line counted below belongs to this call and not to an
        // earlier one.
        mCapture.Clear();
        EXPECT_EQ(Eval(row.mCall), row.mResult) << row.mCall;
        const std::vector<ConsoleCapture::Line> lines = mCapture.Lines();
        ASSERT_EQ(lines.size(), 1u) << row.mCall;
        EXPECT_EQ(lines[0].text, "Agent \"Prop\" is not a camera.") << row.mCall;
        EXPECT_EQ(lines[0].channel, "ScriptError") << row.mCall;
    }
    // A name that finds no agent gets a fallback value but no "not a camera" line, and a camera
    // without navigation counts as settled.
    mCapture.Clear();
    EXPECT_EQ(Eval("CameraGetFOV('Nobody')"), "0");
    EXPECT_EQ(Eval("CameraGetSettled('Nobody')"), "true");
    EXPECT_EQ(Eval("CameraGetSettled('Eye')"), "true");
    EXPECT_FALSE(mCapture.Contains("is not a camera"));
}

TEST_F(CameraScriptTest, CameraStackFunctionsSwitchTheActiveCamera)
{
    // The callback counts in a script global, so a push that changes nothing shows as an unchanged
    // count.
    Run("changes = 0 function OnCamera(name) changes = changes + 1 end");
    mpRoom->AddCameraChangeCallback(String("OnCamera"));
    Run("CameraPush('Eye')");
    EXPECT_EQ(mpRoom->GetActiveCamera().Get(), mpEye);
    Run("CameraPush('Eye')");  // already on top: nothing, no callback
    EXPECT_EQ(Global("changes"), "1");
    // Popping uncovers "Cam", which MakeNavCam pushed first. Neither the pushes nor the pop ask
    // for skipped frames, while the activation below does.
    Run("CameraPop('Eye')");
    EXPECT_EQ(mpRoom->GetActiveCamera().Get(), mpNav->mpCamera);
    EXPECT_EQ(GetFrameSkipCount(), 0);
    Run("CameraActivate('Eye')");
    EXPECT_EQ(mpRoom->GetActiveCamera().Get(), mpEye);
    EXPECT_GE(GetFrameSkipCount(), 1);

    Run("CameraSetFOV('Eye', 45)");
    EXPECT_EQ(Eval("CameraGetFOV('Eye')"), "45");
    // Screen positions are fractions of the screen: a point straight ahead of the unrotated camera
    // falls on the middle, x = 0.5.
    const std::string ahead = Eval("CameraGetScreenPosFromWorldPos('Eye', '0 0 5').x");
    EXPECT_EQ(ahead, "0.5");
}

TEST_F(CameraScriptTest, KeySettersWriteTheAgentsOwnKeysWhetherOrNotANavigationCameraListens)
{
    Run("CameraSetNavHome('Prop', 1, 2, 3)");
    Run("CameraSetNavTargetOffset('Prop', 4, 5, 6)");
    Run("CameraSetNavTarget('Prop', 'Eye')");
    Run("CameraSetNavResetOnActivate('Prop', false)");
    Vector3 home, offset;
    String target;
    // Starts as the opposite of the value written, so a false at the end must have come from the
    // key.
    bool reset = true;
    ASSERT_TRUE(OwnKey(*mpProp, "NavCam - Home Position", home));
    ASSERT_TRUE(OwnKey(*mpProp, "NavCam - Target Offset", offset));
    ASSERT_TRUE(OwnKey(*mpProp, "NavCam - Target Agent", target));
    ASSERT_TRUE(OwnKey(*mpProp, "NavCam - Reset on Activate", reset));
    ExpectNear(home, Vector3(1, 2, 3));
    ExpectNear(offset, Vector3(4, 5, 6));
    EXPECT_STREQ(target.c_str(), "Eye");
    EXPECT_FALSE(reset);

    // A target that names nothing changes nothing.
    Run("CameraSetNavTarget('Cam', 'Nobody')");
    EXPECT_FALSE(OwnKey(*mpNav->mpAgent, "NavCam - Target Agent", target));

    // The navigation camera takes its keys at the next drain.
    Run("CameraSetNavHome('Cam', 7, 8, 9)");
    Frame();
    ExpectNear(mpNav->mHomePos, Vector3(7, 8, 9));
}

TEST_F(CameraScriptTest, NavModeTakesOnlyTheScriptModesByExactName)
{
    struct Row {
        const char* mArgument;
        int mMode;
    };
    // The rows run on one camera, so a refused argument shows as the mode of the row before.
    // Refused are two real enum names that scripts may not use, a wrong case, a trailing space and
    // the number 3, though that is eOrbit's value. The last row shows that a good name is still
    // accepted afterwards.
    const Row rows[] = {
        {"'eOrbit'", NavCam::eOrbit},
        {"'eNone'", NavCam::eNone},
        {"'eAnimation_Pos_ProceduralLookAt'", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"'eScenePosition'", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"'eDynamicConversationCamera'", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"'eorbit'", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"'eLookAt '", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"3", NavCam::eAnimation_Pos_ProceduralLookAt},
        {"'eLookAt'", NavCam::eLookAt},
    };
    for (const Row& row : rows) {
        Run((std::string("CameraSetNavMode('Cam', ") + row.mArgument + ")").c_str());
        Frame();
        EXPECT_EQ(mpNav->mMode.mVal, row.mMode) << row.mArgument;
    }
}

TEST_F(CameraScriptTest, SettleFalseClearsAPendingResetWithoutUpdatingAndSettledFollowsMoving)
{
    Run("CameraSetNavHome('Cam', 0, 0, 10)");
    Frame();
    // The reset is raised and the position moved off home by hand, so an update inside the call
    // would show as a jump back to z = 10.
    mpNav->mbResetPending = true;
    mpNav->mpPositionValue->mValue = Vector3();
    Run("CameraSettle('Cam', false)");
    EXPECT_FALSE(mpNav->mbResetPending);
    ExpectNear(mpNav->mpPositionValue->mValue, Vector3());

    // Without the second argument the call does update, and reaches the home position in one go.
    Run("CameraSettle('Cam')");
    ExpectNear(mpNav->mpPositionValue->mValue, Vector3(0, 0, 10));
    mpNav->mbMoving = true;
    EXPECT_EQ(Eval("CameraGetSettled('Cam')"), "false");
    mpNav->mbMoving = false;
    EXPECT_EQ(Eval("CameraGetSettled('Cam')"), "true");
}

TEST_F(CameraScriptTest, NavChoreBindsAChoreAndNilUnbinds)
{
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    mCache->AddCachedObject<Chore>(String("shot.chore"), chore);
    Run("CameraSetNavChore('Cam', 'shot.chore')");
    AnimOrChore bound;
    ASSERT_TRUE(OwnKey(*mpNav->mpAgent, "NavCam - Animation", bound));
    EXPECT_STREQ(bound.GetName().c_str(), "shot.chore");
    Frame();
    EXPECT_STREQ(mpNav->mhNavCamAnim.GetName().c_str(), "shot.chore");

    // nil stores an empty value instead of removing the key: the key is still found, and its empty
    // value unbinds the animation at the next frame.
    Run("CameraSetNavChore('Cam', nil)");
    ASSERT_TRUE(OwnKey(*mpNav->mpAgent, "NavCam - Animation", bound));
    EXPECT_TRUE(bound.IsEmpty());
    Frame();
    EXPECT_TRUE(mpNav->mhNavCamAnim.IsEmpty());
}

} // namespace
} // namespace scenetest
