// The animation script functions as game scripts call them: reading, clearing and creating
// animations, and playing them on agents with the priority rules of their arguments.
#include "AnimationScriptEnv.h"

#include "animation/AnimationManager.h"
#include "resources/HandleObjectInfo.h"

#include <climits>
#include <filesystem>

namespace animscript {
namespace {

class AnimationScriptFunctionsTest : public AnimationScriptEnv {
protected:
    // Each captured line starts with a line break, so the whole text can be streamed straight
    // behind an assertion message.
    std::string Dump() const
    {
        std::string all;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            all += "\n" + line.channel + ": " + line.text;
        return all;
    }
};

TEST_F(AnimationScriptFunctionsTest, ReadingAnAnimationOrANameThatNamesNone)
{
    // The calls that find nothing must answer with 0, nil or false and log no script error, which
    // the count at the end confirms.
    Run("a = AnimationGetLength('wave.anm') b = AnimationGetLength('wave') "
        "c = AnimationGetLength('nothing.anm') d = tostring(AnimationGetName('nothing.anm')) "
        "e = AnimationClear('nothing.anm') n = AnimationGetName('wave')");
    EXPECT_EQ(Global("a"), "2.5");
    EXPECT_EQ(Global("b"), "2.5") << "the extension is the animation type's";
    EXPECT_EQ(Global("c"), "0");
    EXPECT_EQ(Global("d"), "nil");
    EXPECT_EQ(Global("e"), "false");
    lua_State* L = ScriptManager::GetLuaState();
    // The name comes back as a symbol rather than plain text, so it is read from the Lua stack;
    // the pop leaves the stack as it was.
    lua_getglobal(L, "n");
    EXPECT_EQ(ScriptManager::ToSymbol(L, -1), Symbol("wave.anm"));
    lua_pop(L, 1);
    EXPECT_EQ(ScriptErrors(), 0u);
}

TEST_F(AnimationScriptFunctionsTest, ClearingKeepsTheNameButNotWhileAControllerPlaysIt)
{
    // The global c keeps the controller reachable while the clear is tried. The refusal returns
    // false, logs one script error and leaves the single value in place.
    Run("c = PlayAnimation('Hero', 'wave.anm') r = AnimationClear('wave.anm')");
    EXPECT_EQ(Global("r"), "false");
    EXPECT_EQ(ScriptErrors(), 1u);
    EXPECT_EQ(mWave->mValues.GetSize(), 1) << "the playing controller's mixers still read its values";

    // Setting c to nil only makes the script value unreachable. The collection has to run before
    // its reference can go, so a second purge follows to remove a controller that was still
    // referenced during the first.
    Run("ControllerKill(c) c = nil");
    PlaybackController::PurgeUnreferenced();
    ScriptManager::CollectGarbage(true);
    PlaybackController::PurgeUnreferenced();
    Run("r = AnimationClear('wave.anm') l = AnimationGetLength('wave.anm')");
    EXPECT_EQ(Global("r"), "true");
    EXPECT_EQ(Global("l"), "0");
    // Clearing empties the cached object in place: mWave stays valid and keeps its name, while its
    // values and length are gone.
    EXPECT_EQ(mWave->mName, Symbol("wave.anm"));
    EXPECT_EQ(mWave->mValues.GetSize(), 0);
}

// One script call, written as an expression so it can be spliced into a comparison, with the
// priority and looping state its controller must have.
struct PlayCase {
    const char* mCall;
    int32_t mPriority;
    bool mbLooping;
};

TEST_F(AnimationScriptFunctionsTest, PlayingTakesThePriorityOnlyFromExactlyThreeArguments)
{
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3. Numbers beyond 32 bits stop at
    // the nearest limit, and 0/0, which is not a number, gives 0. A fourth argument makes the
    // third count for nothing, and the looping call ignores its 5.
    const PlayCase cases[] = {
        {"PlayAnimation('Hero', 'wave.anm')", 0, false},
        {"PlayAnimation('Hero', 'wave.anm', 2.9)", 2, false},
        {"PlayAnimation('Hero', 'wave.anm', -2.9)", -2, false},
        {"PlayAnimation('Hero', 'wave.anm', 2.9, 7)", 0, false},
        {"PlayAnimation('Hero', 'wave.anm', 1e12)", INT32_MAX, false},
        {"PlayAnimation('Hero', 'wave.anm', -1e12)", INT32_MIN, false},
        {"PlayAnimation('Hero', 'wave.anm', 0/0)", 0, false},
        {"PlayAnimationLooping('Hero', 'wave.anm', 5)", 0, true},
    };
    for (const PlayCase& c : cases) {
        // The first chunk reads r = PlayAnimation('Hero', 'wave.anm') ==
        // ControllerFind('WAVE.ANM'). The capitals show that the lookup ignores case. Earlier
        // cases' controllers are not killed in between, so the lookup must also prefer the latest
        // of several with one name.
        const std::string chunk = std::string("r = ") + c.mCall + " == ControllerFind('WAVE.ANM')";
        Run(chunk.c_str());
        EXPECT_EQ(Global("r"), "true") << c.mCall << ": the newest controller is named after the animation";
        PlaybackController* played = Newest();
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(played->mPriority, c.mPriority) << c.mCall;
        EXPECT_EQ(played->HasAny(PlaybackController::eLooping), c.mbLooping) << c.mCall;
        EXPECT_FLOAT_EQ(played->mLength, 2.5f) << c.mCall;
        EXPECT_TRUE(played->HasAny(PlaybackController::ePlayRequested)) << c.mCall;
        EXPECT_GT(played->mObjectLocks.GetSize(), 0) << c.mCall << ": it locks the animation";
    }
    EXPECT_EQ(ScriptErrors(), 0u);
}

TEST_F(AnimationScriptFunctionsTest, NoAgentOrNoAnimationStartsNothing)
{
    // The count is compared with its earlier value, so a controller left running by a failed call
    // would show. The tostring calls turn a nil result into text that Global can compare.
    const int before = PlaybackController::GetList().GetCount();
    Run("a = tostring(PlayAnimation('Nobody', 'wave.anm')) b = tostring(PlayAnimation('Hero', 'nothing.anm')) "
        "c = tostring(PlayAnimationLooping('Hero')) d = tostring(PlayAnimation())");
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_EQ(Global(name), "nil") << name;
    EXPECT_EQ(PlaybackController::GetList().GetCount(), before);
}

TEST_F(AnimationScriptFunctionsTest, TheAnimationDrivesTheAgentsKey)
{
    Run("c = PlayAnimation('Hero', 'wave.anm')");
    // The first update only starts the clock, so three steps of 0.5 s play about 1 s of the 2.5 s.
    // Controllers advance before the animation manager, which then works from their new times.
    for (int i = 0; i < 3; ++i) {
        PlaybackController::UpdateAll(0.5f, 0.5f);
        AnimationManager::UpdateAll(-1);
    }
    // Starting at -1 makes the test fail if the key is not found; a key still at its initial 0
    // fails as well.
    float wave = -1.0f;
    Agent::FindAgent("Hero")->GetRuntimeProps()->GetKeyValue(Symbol("wave"), wave);
    EXPECT_GT(wave, 0.0f);
    EXPECT_LE(wave, 10.0f);
}

TEST_F(AnimationScriptFunctionsTest, PlayAndWaitSleepsTheThreadUntilTheEnd)
{
    Run("ThreadStart(function() PlayAnimationAndWait('Hero', 'wave.anm') print('done') end)");
    EXPECT_FALSE(mCapture.Contains("done"));
    PlaybackController::UpdateAll(0.1f, 0.1f);  // the first update only starts the clock
    // 3.0 s is past the 2.5 s length, yet the thread wakes only in the following update, so a
    // waiting script resumes one update after the end.
    PlaybackController::UpdateAll(3.0f, 3.0f);
    EXPECT_FALSE(mCapture.Contains("done")) << "the clock only reached its end";
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_TRUE(mCapture.Contains("done"));

    mCapture.Clear();
    // Outside a thread the call logs one script error and returns at once, so the rest of the
    // chunk still runs. The capture was cleared just before, so that error is the only one
    // counted.
    Run("PlayAnimationAndWait('Hero', 'wave.anm') print('went on')");
    EXPECT_TRUE(mCapture.Contains("went on")) << "outside a thread there is nothing to put to sleep";
    EXPECT_EQ(ScriptErrors(), 1u);
}

struct CreateCase {
    const char* mName;
    const char* mResult;
    const char* mHostFile;  // null: nothing may be written
};

TEST_F(AnimationScriptFunctionsTest, CreatingWritesAnEmptyAnimationInsideTheGameData)
{
    // A bare name goes into Animations, a name with folders keeps them, and another extension is
    // replaced by .anm. The second case names the file the first has just written, so their order
    // matters. Backslashes are escaped for C++ and again for Lua: four in this source reach the
    // function as one.
    const CreateCase cases[] = {
        {"hop", "true", "Animations/hop.anm"},
        {"hop.anm", "false", nullptr},
        {"sub/deep/skip.chore", "true", "sub/deep/skip.anm"},
        {"..\\\\x", "false", nullptr},
        {"C:\\\\x", "false", nullptr},
        {"\\\\\\\\host\\\\x", "false", nullptr},
        {"a/../../x", "false", nullptr},
        {"/x", "false", nullptr},
    };
    for (const CreateCase& c : cases) {
        mCapture.Clear();
        const std::string chunk = std::string("r = AnimationCreate('") + c.mName + "')";
        Run(chunk.c_str());
        EXPECT_EQ(Global("r"), c.mResult) << c.mName;
        if (c.mHostFile != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(mFolder.Host(c.mHostFile))) << c.mName;
            EXPECT_EQ(mCapture.Count("Created: \""), 1u) << c.mName;
        } else {
            EXPECT_EQ(mCapture.Count("Created:"), 0u) << c.mName << Dump();
        }
    }
    // The refused paths all end in x, so a version that merely stripped the leading part would
    // leave x.anm in the root folder.
    EXPECT_FALSE(std::filesystem::exists(mFolder.Host("x.anm")));
    EXPECT_EQ(mFolder.Names().size(), 2u) << "only Animations and sub";

    // What was written reads back as an empty animation of that name.
    Run("l = AnimationGetLength('hop.anm')");
    EXPECT_EQ(Global("l"), "0");
    Handle<Animation> hop(String("hop.anm"));
    ASSERT_NE(hop.GetObject(), nullptr);
    EXPECT_EQ(hop.GetObject()->mName, Symbol("hop.anm"));
}

} // namespace
} // namespace animscript
