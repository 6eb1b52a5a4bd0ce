// Script key callbacks on real sets: what they are called with, when, how often, and which of
// them a removal by name finds.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "foundation/Crc.h"
#include "script/LUAPropertyKeyCallback.h"

namespace {

using scripttest::Lines;

class KeyCallbacks : public scripttest::PropertyScriptEnv {
protected:
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        MakeTree();
        // Each call appends "tag:key=value" to heard.
        ASSERT_EQ(Run("heard = ''\n"
                      "function Note(tag, key, value)\n"
                      "    heard = heard .. tag .. ':' .. PropertyKeyName(key) .. '=' .. tostring(value) .. ' '\n"
                      "end\n"
                      "function PropertyKeyName(key)\n"
                      "    for _, name in ipairs({'Own', 'Shared', 'Left Only', 'Right Only', 'Grand Only'}) do\n"
                      "        if key == name then return name end\n"
                      "    end\n"
                      "    return '?'\n"
                      "end\n"
                      "function Watch(key, value) Note('W', key, value) end\n"
                      "function Other(key, value) Note('O', key, value) end\n"
                      "byValue = function(key, value) Note('V', key, value) end\n"),
                  "");
    }
    // What the callbacks heard since the last call, after a drain.
    std::string Heard()
    {
        Drain();
        const std::string heard = Global("heard");
        Run("heard = ''");
        return heard;
    }
};

// A table of steps: each runs a chunk, then sets Own (or the key it names) and reports what the
// callbacks heard at the next drain.
TEST_F(KeyCallbacks, AddingRemovingAndClearingByNameAndByValue)
{
    const struct {
        const char* mpChunk;
        const char* mpHeard;
    } steps[] = {
        {"PropertyAddKeyCallback(child, 'Own', 'Watch')", "W:Own=6 "},
        {"PropertyAddKeyCallback(child, 'Own', 'Watch')", "W:Own=6 W:Own=6 "},
        {"PropertyRemoveKeyCallback(child, 'Own', 'Watch')", "W:Own=6 "},
        {"PropertyAddKeyCallback(child, 'Own', byValue)", "W:Own=6 V:Own=6 "},
        // The value-made callback is not found by a name, not even the name of a global holding it.
        {"PropertyRemoveKeyCallback(child, 'Own', 'byValue')", "W:Own=6 V:Own=6 "},
        {"PropertyRemoveKeyCallback(child, 'Own', byValue)", "W:Own=6 V:Own=6 "},
        {"PropertyRemoveKeyCallback(child, 'Own', '')", "W:Own=6 V:Own=6 "},
        {"PropertyRemoveMultiKeyCallback(child, nil, '')", "W:Own=6 V:Own=6 "},
        {"PropertyRemoveKeyCallback(child, 'Own', 'Other')", "W:Own=6 V:Own=6 "},
        {"PropertyRemoveKeyCallback(child, 'Own', 'Watch')", "V:Own=6 "},
        {"PropertyAddKeyCallback(child, 'Own', 'Other')", "V:Own=6 O:Own=6 "},
        {"PropertyClearKeyCallbacks(child, 'Own')", ""},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(Run(step.mpChunk), "") << step.mpChunk;
        Run("PropertySet(child, 'Own', 6)");
        EXPECT_EQ(Heard(), step.mpHeard) << step.mpChunk;
    }
    EXPECT_EQ(Eval("PropertyHasKeyCallback(child, 'Own')"), "true");
    EXPECT_EQ(Eval("PropertyHasKeyCallback(child, 'Shared')"), "false");
}

// The value is read when the callback runs, from the set with its parents: a change to a parent
// reaches a child's callback with the parent's new value.
TEST_F(KeyCallbacks, CalledWithTheKeyAndItsCurrentValueAtTheDrain)
{
    Run("PropertyAddKeyCallback(child, 'Left Only', 'Watch')");
    Run("PropertySet(left, 'Left Only', 20)");
    EXPECT_EQ(Global("heard"), "");
    EXPECT_EQ(Heard(), "W:Left Only=20 ");
    // A removal of the watched key is announced; the parent's value then shows.
    Run("PropertyAddKeyCallback(child, 'Shared', 'Watch')");
    Run("PropertySet(child, 'Shared', 30)");
    EXPECT_EQ(Heard(), "W:Shared=30 ");
    Run("PropertyRemove(child, 'Shared')");
    EXPECT_EQ(Global("heard"), "W:Shared=1 ");
}

// A name is looked up when the callback is made: a later redefinition is not followed, and a
// name with no function behind it calls nothing.
TEST_F(KeyCallbacks, ANameIsLookedUpWhenTheCallbackIsMade)
{
    Run("PropertyAddKeyCallback(child, 'Own', 'Watch')");
    Run("PropertyAddKeyCallback(child, 'Own', 'NotYetDefined')");
    Run("function Watch(key, value) Note('new', key, value) end");
    Run("function NotYetDefined(key, value) Note('late', key, value) end");
    Run("PropertySet(child, 'Own', 7)");
    EXPECT_EQ(Heard(), "W:Own=7 ");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
}

TEST_F(KeyCallbacks, RunAsAScriptThreadWhileThreadsAreOnAndAsAPlainCallOtherwise)
{
    Run("function Pausing(key, value) Note('before', key, value) Yield() Note('after', key, value) end");
    Run("PropertyAddKeyCallback(child, 'Own', 'Pausing')");
    const int threads = ThreadCount();
    Run("PropertySet(child, 'Own', 1)");
    EXPECT_EQ(Heard(), "before:Own=1 ");
    EXPECT_EQ(ThreadCount(), threads + 1);
    Frame();
    EXPECT_EQ(Global("heard"), "after:Own=1 ");
    Run("heard = ''");

    ScriptManager::SetScriptThreadsEnabled(false);
    Run("PropertyClearKeyCallbacks(child, 'Own')");
    Run("PropertyAddKeyCallback(child, 'Own', 'Watch')");
    Run("PropertySet(child, 'Own', 2)");
    EXPECT_EQ(Heard(), "W:Own=2 ");
}

// With nil as key source every key the set reaches is watched; with another set, that set's keys
// (its own only when not recursive), on the first set.
TEST_F(KeyCallbacks, MultiKeyCallbacksCoverTheKeysOfTheirSource)
{
    const struct {
        const char* mpAdd;
        const char* mpHeard;
    } cases[] = {
        {"PropertyAddMultiKeyCallback(child, nil, 'Watch')",
         "W:Own=1 W:Shared=1 W:Left Only=1 W:Right Only=1 W:Grand Only=1 "},
        {"PropertyAddMultiKeyCallback(child, right, 'Watch')", "W:Shared=1 W:Right Only=1 W:Grand Only=1 "},
        {"PropertyAddMultiKeyCallback(child, 'right.prop', 'Watch', false)", "W:Shared=1 W:Right Only=1 "},
        {"PropertyAddMultiKeyCallback(child, 'nowhere.prop', 'Watch', false)", "W:Own=1 "},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.mpAdd), "") << c.mpAdd;
        // Every key gets its own change, each drained alone; the set is then put back.
        std::string heard;
        for (const char* key : {"Own", "Shared", "Left Only", "Right Only", "Grand Only"}) {
            Run(std::string("PropertySet(child, '") + key + "', 1)");
            heard += Heard();
            Run(std::string("PropertyRemove(child, '") + key + "')");
            if (std::string(key) == "Own")
                Run("PropertyCreate(child, 'Own', 'int', 5)");
            Heard();
        }
        EXPECT_EQ(heard, c.mpHeard) << c.mpAdd;
        Run(std::string(c.mpAdd).replace(8, 3, "Remove"));
        Run("PropertySet(child, 'Own', 3) PropertySet(child, 'Shared', 3)");
        EXPECT_EQ(Heard(), "") << c.mpAdd;
        Run("PropertyRemove(child, 'Shared')");
        Heard();
    }
}

TEST_F(KeyCallbacks, RemoveMultiKeyTakesOneCallbackOfEachKey)
{
    Run("PropertyAddMultiKeyCallback(child, nil, 'Watch')");
    Run("PropertyAddKeyCallback(child, 'Own', 'Watch')");
    Run("PropertyRemoveMultiKeyCallback(child, nil, 'Watch')");
    Run("PropertySet(child, 'Own', 4)");
    Run("PropertySet(child, 'Left Only', 4)");
    EXPECT_EQ(Heard(), "W:Own=4 ");
}

// A callback matches another when both name the same function and watch the same key.
TEST_F(KeyCallbacks, TargetsMatchByFunctionNameAndKey)
{
    PropertySet& child = *HandleOf("child.prop").GetObject();
    auto target = [&](const char* name, const char* key) {
        LUAPropertyKeyCallback callback(Symbol(key), &child, nullptr);
        callback.SetFunctionName(String(name));
        return callback.GetTarget();
    };
    EXPECT_EQ(target("Watch", "Own"), target("Watch", "Own"));
    EXPECT_NE(target("Watch", "Own"), target("Watch", "Shared"));
    EXPECT_NE(target("Watch", "Own"), target("watch", "Own"));
    EXPECT_NE(target("Watch", "Own"), target("Other", "Own"));
    // The standard CRC-32 of the key's eight bytes, low word first, from the name's CRC.
    const uint64_t own = Symbol("Own").mCrc64;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(own >> (8 * i));
    const uint32_t expected = CRC32(String("Watch").Crc32(true), bytes, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(target("Watch", "Own")), uintptr_t(expected));
}

} // namespace
