// The property script functions over a tree of real sets: what each answers, what it changes,
// and what it does with a set that does not resolve.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "foundation/Function1.h"

namespace {

using scripttest::Lines;

// The chunk is run by Eval, which joins the results with commas, so "true,2" stands for two
// results. An empty expected string fits both no results and one empty string; chunks that must
// tell these apart count with select('#', ...) or compare inside the script.
struct PropertyCase {
    const char* mpChunk;
    const char* mpExpected;
};

class PropertyScripts : public scripttest::PropertyScriptEnv {
protected:
    // The base must be set up first: MakeTree needs the object cache and a running script state,
    // since Make also creates a script global for each set. Every test starts from a newly built
    // tree.
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        MakeTree();
    }
    // Cases run in order on one script state, so a change made by one is seen by the next. A
    // failed case does not stop the rest.
    void ExpectAll(std::initializer_list<PropertyCase> cases)
    {
        for (const PropertyCase& c : cases)
            EXPECT_EQ(Eval(c.mpChunk), c.mpExpected) << c.mpChunk;
    }
    // Takes the full name with its extension. The handle's object is dereferenced unchecked, so
    // the name must be that of a set already made by Make.
    PropertySet& SetOf(const char* name) { return *HandleOf(name).GetObject(); }
};

// Shared is 1 in left, 3 in right and 9 in grand. Left was added first, so its value wins. Key
// types are compared inside the script, which tests equality with the name and not how tostring
// prints the type.
TEST_F(PropertyScripts, ReadingKeysSearchesParentsInOrder)
{
    ExpectAll({
        {"PropertyGet(child, 'Own')", "5"},
        {"PropertyGet('child.prop', 'Shared')", "1"},
        {"PropertyGet('child', 'Grand Only')", "8"},
        {"PropertyGet(child, 'Missing')", "nil"},
        {"PropertyExists(child, 'Shared')", "true"},
        {"PropertyExists(child, 'Shared', false)", "false"},
        {"PropertyExists(child, 'Own', false)", "true"},
        {"PropertyGetKeyType(child, 'Right Only') == 'int'", "true"},
        {"PropertyGetKeyType(child, 'Missing')", "nil"},
        {"PropertyIsLocal(child, 'Own')", "true"},
        {"PropertyIsLocal(child, 'Shared')", "false"},
        {"PropertyIsLocal(child, 'Missing')", "false"},
        {"PropertyHasGlobal(child, right)", "true"},
        {"PropertyHasGlobal(child, 'grand.prop')", "true"},
        {"PropertyHasGlobal(child, grand, false)", "false"},
        {"PropertyHasGlobal(child, 'nowhere.prop')", "false"},
        {"ResourceGetName(PropertyGetKeyPropertySet(child, 'Grand Only'))", "grand.prop"},
        {"ResourceGetName(PropertyGetValuePropertySet(child, 'Shared'))", "left.prop"},
        {"PropertyGetKeyPropertySet(child, 'Missing')", "nil"},
    });
}

TEST_F(PropertyScripts, KeyListsAreInSymbolOrderWithTheParentsKeys)
{
    // The ordered set of symbols supplies the expected order, so the test does not hard-code one.
    Set<Symbol> expected;
    for (const char* key : {"Own", "Shared", "Left Only", "Right Only", "Grand Only"})
        expected.insert(Symbol(key));
    std::string chunk = "local k = PropertyGetKeys(child) return #k";
    std::string same = "local k, l = PropertyKeys(child), PropertyGetKeys(child) return true";
    int index = 1;
    // Each symbol is turned back into its text by comparison, then one check per position is
    // appended to both chunks. Positions start at 1, as in Lua tables. Shared is listed once
    // although three sets hold it, hence five keys.
    for (Symbol key : expected) {
        const char* name = key == Symbol("Own")          ? "Own"
                           : key == Symbol("Shared")     ? "Shared"
                           : key == Symbol("Left Only")  ? "Left Only"
                           : key == Symbol("Right Only") ? "Right Only"
                                                         : "Grand Only";
        const std::string i = std::to_string(index++);
        chunk += ", k[" + i + "] == '" + name + "'";
        same += " and k[" + i + "] == l[" + i + "]";
    }
    EXPECT_EQ(Eval(chunk), "5,true,true,true,true,true");
    EXPECT_EQ(Eval(same), "true");
}

// A key in the set and in a parent counts once per set that holds it.
TEST_F(PropertyScripts, NumKeysCountsEachSetsOwnKeys)
{
    // Child holds 1 key and left, right and grand hold 2 each, so the recursive count is 1 + 2 + 2
    // + 2 = 7, with Shared counted three times. From right it is 2 + 2 = 4.
    ExpectAll({
        {"PropertyNumKeys(child)", "1"},
        {"PropertyNumKeys(child, false)", "1"},
        {"PropertyNumKeys(child, true)", "7"},
        {"PropertyNumKeys(right, true)", "4"},
    });
}

TEST_F(PropertyScripts, ASetThatDoesNotResolveGivesFalseNilOrNothing)
{
    ExpectAll({
        {"PropertyGet('nowhere.prop', 'Own')", "nil"},
        {"PropertyExists('nowhere', 'Own')", "false"},
        {"PropertyGetKeyType('nowhere', 'Own')", "nil"},
        {"select('#', PropertyGetKeys('nowhere'))", "0"},
        {"PropertyNumKeys('nowhere')", "nil"},
        {"PropertyIsLocal('nowhere', 'Own')", "false"},
        {"PropertyMakeLocal('nowhere', 'Own')", "false"},
        {"PropertyHasGlobal('nowhere', child)", "false"},
        {"PropertyHasKeyCallback('nowhere', 'Own')", "false"},
        {"PropertyGetKeyPropertySet('nowhere', 'Own')", "nil"},
        {"select('#', PropertySet('nowhere', 'Own', 1))", "0"},
        {"select('#', PropertyAddGlobal(child, 'nowhere'))", "0"},
    });
    // Must be checked before the cases below, which do write to this channel.
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});

    // Unlike the functions above, these two also report an error. The capture is cleared for each
    // case so that exactly one line is expected each time.
    const PropertyCase reported[] = {
        {"PropertyKeys('nowhere')", "nil"},
        {"select('#', PropertyGetGlobals('nowhere'))", "0"},
    };
    for (const PropertyCase& c : reported) {
        mCapture.Clear();
        EXPECT_EQ(Eval(c.mpChunk), c.mpExpected) << c.mpChunk;
        EXPECT_EQ(LinesOn("ScriptError"), Lines{"Property object is nil."}) << c.mpChunk;
    }
    // The failed PropertyAddGlobal above must not have left an entry for the unresolved set: only
    // left and right remain.
    EXPECT_EQ(SetOf("child.prop").GetParentList().size(), 2u);
}

TEST_F(PropertyScripts, SetWritesAnOwnValueThatScriptsAndCodeSee)
{
    EXPECT_EQ(Eval("PropertySet(child, 'Shared', 12)"), "");
    EXPECT_EQ(Eval("PropertyGet(child, 'Shared'), PropertyIsLocal(child, 'Shared'), child.Shared"), "12,true,12");
    // The write went to child alone; left still holds its own 1, now hidden from child by the 12.
    int value = 0;
    EXPECT_TRUE(SetOf("left.prop").GetKeyValue(Symbol("Shared"), value));
    EXPECT_EQ(value, 1);
}

// The removal is processed before PropertyRemove returns: the key is gone at once and what the
// parents hold shows through.
TEST_F(PropertyScripts, RemoveTakesEffectBeforeItReturns)
{
    // Gives child its own Shared over left's 1, so that the removal has a value to uncover. The
    // drain settles this change before the script runs.
    SetOf("child.prop").SetKeyValue(Symbol("Shared"), 40);
    Drain();
    ExpectAll({
        {"PropertyRemove(child, 'Own') return PropertyExists(child, 'Own')", "false"},
        {"PropertyRemove(child, 'Shared') return PropertyGet(child, 'Shared')", "1"},
        {"PropertyNumKeys(child)", "0"},
    });
}

// With no value given, the key gets its type's default. Own goes from int 5 to the string 'text'
// and back to int, where 0 shows that the earlier 5 is not kept.
TEST_F(PropertyScripts, CreateMakesAKeyOfTheNamedTypeAndReplacesAnExistingOne)
{
    ExpectAll({
        {"PropertyCreate(child, 'Speed', 'float', 2.5) return PropertyGet(child, 'Speed')", "2.5"},
        {"PropertyCreate(child, 'Title', 'String') return PropertyGet(child, 'Title') == ''", "true"},
        {"PropertyCreate(child, 'Where', 'Vector3') return PropertyGet(child, 'Where').y", "0"},
        {"PropertyCreate(child, 'Own', 'String', 'text') return PropertyGet(child, 'Own')", "text"},
        {"PropertyGetKeyType(child, 'Own') == 'String'", "true"},
        {"PropertyCreate(child, 'Own', 'int') return PropertyGet(child, 'Own')", "0"},
    });
    mCapture.Clear();
    EXPECT_EQ(Eval("PropertyCreate(child, 'Broken', 'NoSuchType') return PropertyExists(child, 'Broken')"), "false");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"Type name \"NoSuchType\" is invalid."});
}

TEST_F(PropertyScripts, MakeLocalCopiesAnInheritedKeyOnceAndMarksTheSetForSaves)
{
    PropertySet& child = SetOf("child.prop");
    // The second PropertyMakeLocal answers false because the key is by then child's own.
    ExpectAll({
        {"PropertyIsLocal(child, 'Left Only')", "false"},
        {"PropertyMakeLocal(child, 'Left Only')", "true"},
        {"PropertyIsLocal(child, 'Left Only'), PropertyGet(child, 'Left Only')", "true,2"},
        {"PropertyMakeLocal(child, 'Left Only')", "false"},
    });
    EXPECT_TRUE(child.mPropertyFlags.Test(PropertySet::eWantedInSaves));

    EXPECT_EQ(Eval("PropertyDontSaveInSaveGames(child)"), "");
    EXPECT_FALSE(child.mPropertyFlags.Test(PropertySet::eWantedInSaves));
    EXPECT_TRUE(child.mPropertyFlags.Test(PropertySet::eNeverInSaves));
    // The key is still copied, but once eNeverInSaves is set the copy no longer marks the set as
    // wanted in saves.
    EXPECT_EQ(Eval("PropertyMakeLocal(child, 'Right Only')"), "true");
    EXPECT_FALSE(child.mPropertyFlags.Test(PropertySet::eWantedInSaves));
}

TEST_F(PropertyScripts, RemoveGlobalModesKeepOrRemoveTheKeysThatCameFromTheParent)
{
    const struct {
        const char* mpMode;
        // The mode text carries its own comma, so the empty one calls PropertyRemoveGlobal without
        // a third argument. Only mode 1 keeps the keys; 2, the other number tried and no mode
        // remove them.
        bool mbKept;
    } cases[] = {{", 1", true}, {", 2", false}, {", 7", false}, {"", false}};
    for (const auto& c : cases) {
        PropertySet& child = SetOf("child.prop");
        // On the first pass left is already a parent from MakeTree; on later passes this restores
        // what the previous pass removed.
        child.AddParent(HandleOf("left.prop"), false);
        Drain();
        ASSERT_EQ(Eval("PropertyMakeLocal(child, 'Left Only')"), "true");
        Eval(std::string("PropertyRemoveGlobal(child, left") + c.mpMode + ")");
        Drain();
        EXPECT_EQ(Eval("PropertyHasGlobal(child, left)"), "false") << c.mpMode;
        // Neither right nor grand holds Left Only, so once left is gone a true answer can only
        // come from child's local copy. Own is not a key of left and has to survive in each mode.
        EXPECT_EQ(Eval("PropertyExists(child, 'Left Only')"), c.mbKept ? "true" : "false") << c.mpMode;
        EXPECT_EQ(Eval("PropertyGet(child, 'Own')"), "5") << c.mpMode;
        // Drops the copy that mode 1 leaves behind. Otherwise PropertyMakeLocal would answer false
        // on the next pass and the ASSERT would end the test.
        child.RemoveKey(Symbol("Left Only"));
        Drain();
    }
}

TEST_F(PropertyScripts, GlobalsAreListedByNameAndCanBeAddedAndCleared)
{
    EXPECT_EQ(Eval("local g = PropertyGetGlobals(child) return #g, g[1] == left, g[2] == right"), "2,true,true");
    EXPECT_EQ(Eval("ResourceGetName(PropertyGetGlobals(right)[1])"), "grand.prop");
    // Child has no Shared of its own, so without parents the value is nil. The next step relies on
    // this empty list: with grand as the sole parent the answer is 9.
    EXPECT_EQ(Eval("PropertyClearGlobals(child) return #PropertyGetGlobals(child), PropertyGet(child, 'Shared')"),
              "0,nil");
    EXPECT_EQ(Eval("PropertyAddGlobal(child, grand) return PropertyGet(child, 'Shared')"), "9");
    // A parent that would close a cycle is refused by the set.
    EXPECT_EQ(Eval("PropertyAddGlobal(grand, 'child.prop') return PropertyHasGlobal(grand, child)"), "false");
}

TEST_F(PropertyScripts, ClearKeysEmptiesTheSetAndItsCallbacks)
{
    Eval("function Watch(key, value) end");
    Eval("PropertyAddKeyCallback(child, 'Own', 'Watch')");
    EXPECT_EQ(Eval("PropertyClearKeys(child) return PropertyNumKeys(child), PropertyHasKeyCallback(child, 'Own')"),
              "0,false");
    // Clearing the keys leaves the parents in place, so left's value is still reached.
    EXPECT_EQ(Eval("PropertyGet(child, 'Shared')"), "1");
}

TEST_F(PropertyScripts, ImportCopiesKeysWithInheritedOnesAndCanBeRestricted)
{
    Make("copy.prop");
    // Only the presence of the key in this set matters: copy receives right's 4, not the 0 stored
    // here.
    Make("only.prop").SetKeyValue(Symbol("Right Only"), 0);
    EXPECT_EQ(Eval("PropertyImportKeyValues(copy, right, only) return PropertyNumKeys(copy), PropertyGet(copy, 'Right Only')"),
              "1,4");
    // The inherited keys become copy's own, even Grand Only from two levels up. Right Only was
    // already there, so the count is the five distinct names.
    EXPECT_EQ(Eval("PropertyImportKeyValues(copy, child) return PropertyNumKeys(copy), PropertyGet(copy, 'Grand Only')"),
              "5,8");
    EXPECT_EQ(Eval("PropertyGet(copy, 'Shared')"), "1");
}

TEST_F(PropertyScripts, SetModifiedRunsTheModificationListenersAtTheNextDrain)
{
    // Static because the lambda must capture nothing to convert to a plain function pointer. The
    // initializer runs once per process, so the assignment resets the pointer if the test is
    // repeated.
    static const PropertySet* sHeard = nullptr;
    sHeard = nullptr;
    SetOf("child.prop").AddModificationListener(
        new Function1<PropertySet>(static_cast<void (*)(const PropertySet&)>([](const PropertySet& set) { sHeard = &set; })));
    EXPECT_EQ(Eval("PropertySetModified(child, 'ignored')"), "");
    // Still null here: the call only queues the modification, and the drain runs the listener.
    EXPECT_EQ(sHeard, nullptr);
    Drain();
    EXPECT_EQ(sHeard, &SetOf("child.prop"));
}

} // namespace
