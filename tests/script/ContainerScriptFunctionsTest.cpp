// The container script functions over containers held as property values of a real set: what
// they read, what they store (and how script values are converted), the console line each refused
// argument gives, and that a container gone from under a script value is no longer reached.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "foundation/Color.h"
#include "meta/MetaContainerTypes.h"
#include "resources/HandleMeta.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace {

// A chunk, what it returns (results joined by commas) and a fragment of the one console line it
// must print ("" when it prints none), with the line's channel.
struct Case {
    const char* mpChunk;
    const char* mpResult;
    // This text need only occur somewhere in the printed line, while mpResult must equal the whole
    // result. A case that leaves out the last two members demands that nothing is printed on any
    // channel.
    const char* mpLine = "";
    const char* mpChannel = "";
};

class ContainerScripts : public scripttest::PropertyScriptEnv {
protected:
    // Fills box.prop with one container for each kind of element or key the tests need, then binds
    // each to a script global. The tests start from these contents: three ints, one float, one
    // string, two named values, and one entry in each of the other maps.
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        PropertySet& box = Make("box.prop");
        Make("other.prop");
        DCArray<int> ints;
        for (int i : {10, 20, 30})
            ints.AppendElement(i);
        DCArray<float> floats;
        floats.AppendElement(0.5f);
        DCArray<String> strings;
        strings.AppendElement(String("first"));
        // Index access to this map follows the order of its keys, so "one" is element 0 and "two"
        // is element 1. A key added later can shift the indices of the others.
        Map<String, int> named;
        named[String("one")] = 1;
        named[String("two")] = 2;
        Map<Symbol, int> symbols;
        symbols[Symbol("alpha")] = 7;
        Map<int, String> numbered;
        numbered[5] = String("five");
        Map<unsigned char, int> bytes;
        bytes[7] = 1;
        box.SetKeyValue(Symbol("Ints"), ints);
        box.SetKeyValue(Symbol("Floats"), floats);
        box.SetKeyValue(Symbol("Strings"), strings);
        // Vectors, Colors and Sets start empty, so the first value a script inserts is element 0.
        box.SetKeyValue(Symbol("Vectors"), DCArray<Vector3>());
        box.SetKeyValue(Symbol("Colors"), DCArray<Color>());
        box.SetKeyValue(Symbol("Sets"), DCArray<Handle<PropertySet>>());
        box.SetKeyValue(Symbol("Named"), named);
        box.SetKeyValue(Symbol("Symbols"), symbols);
        box.SetKeyValue(Symbol("Numbered"), numbered);
        box.SetKeyValue(Symbol("Bytes"), bytes);
        box.SetKeyValue(Symbol("Empty"), DCArray<int>());
        Drain();
        // The names are assigned without local, so they stay globals and the chunks that the tests
        // run later can use them. Run gives back an empty string when the chunk raises no error.
        EXPECT_EQ(Run("ints, floats, strings = box.Ints, box.Floats, box.Strings\n"
                      "vectors, colors, sets = box.Vectors, box.Colors, box.Sets\n"
                      "named, symbols, empty = box.Named, box.Symbols, box.Empty\n"
                      "numbered, bytes = box.Numbered, box.Bytes"),
                  "");
        mpBox = &box;
        // Lines printed during the setup must not count towards what a test expects.
        mCapture.Clear();
    }

    // Runs the cases in order against the same containers. Nothing is restored in between, so what
    // one case stores or removes is what the next one finds, and moving a case can change the
    // results that later ones expect.
    void ExpectAll(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            // Clearing before each case ties the lines read below to that chunk alone. After the
            // whole list has run, the capture still holds the lines of the last case.
            mCapture.Clear();
            EXPECT_EQ(Eval(c.mpChunk), c.mpResult) << c.mpChunk;
            const std::vector<ConsoleCapture::Line> lines = mCapture.Lines();
            if (c.mpLine[0] == '\0') {
                // lines.front() is evaluated only when the expectation fails, which means there is
                // at least one line to show.
                EXPECT_TRUE(lines.empty()) << c.mpChunk << " printed " << lines.front().text;
                continue;
            }
            // This has to be an ASSERT, because lines[0] is read next. When it fails it leaves
            // ExpectAll, so the remaining cases are not run, but the test that called it goes on.
            ASSERT_EQ(lines.size(), 1u) << c.mpChunk;
            EXPECT_NE(lines[0].text.find(c.mpLine), std::string::npos) << c.mpChunk << " printed " << lines[0].text;
            EXPECT_EQ(lines[0].channel, c.mpChannel) << c.mpChunk;
        }
    }
    // Pushes the script object of a cache entry as a global.
    void SetEntryGlobal(const char* global, HandleObjectInfo* entry)
    {
        // Push leaves the script object on the Lua stack and lua_setglobal takes it off again, so
        // the stack ends at the height it had before.
        lua_State* L = ScriptManager::GetLuaState();
        ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
        lua_setglobal(L, global);
    }

    // The same set that scripts see as box, kept so that tests can check from C++ what a script
    // really stored.
    PropertySet* mpBox = nullptr;
};

TEST_F(ContainerScripts, ReadingCountsElementsAndFindsThemByIndexOrName)
{
    // Fractions are cut, so 2.9 reads element 2, and a numeric string such as '1' serves as an
    // index. Negative, too large and not-a-number indices give nil, or an empty name, without a
    // console line. Names in a map keyed by Symbol ignore case: 'ALPHA' finds "alpha". Of the
    // values that are no container, nil is accepted silently, while a number or a plain table is
    // reported.
    ExpectAll({
        {"ContainerGetNumElements(ints)", "3"},
        {"ContainerGetNumElements(named)", "2"},
        {"ContainerGetNumElements(empty)", "0"},
        {"ContainerGetElement(ints, 0)", "10"},
        {"ContainerGetElement(ints, 2.9)", "30"},
        {"ContainerGetElement(ints, '1')", "20"},
        {"ContainerGetElement(ints, 3)", "nil"},
        {"ContainerGetElement(ints, -1)", "nil"},
        {"ContainerGetElement(ints, 1e30)", "nil"},
        {"ContainerGetElement(ints, 0/0)", "nil"},
        {"ContainerGetElement(floats, 0)", "0.5"},
        {"ContainerGetElement(strings, 0)", "first"},
        {"ContainerGetElement(named, 'two')", "2"},
        {"ContainerGetElement(named, 0)", "1"},
        {"ContainerGetElement(named, 'three')", "nil"},
        {"ContainerGetElement(symbols, 'ALPHA')", "7"},
        {"ContainerGetElement(symbols, 'beta')", "nil"},
        {"ContainerGetElementName(ints, 1)", "1"},
        {"ContainerGetElementName(named, 1)", "two"},
        {"ContainerGetElementName(ints, 3)", ""},
        {"ContainerGetElementName(ints, -1)", ""},
        // No container: a value that is none is reported by the conversion.
        {"ContainerGetNumElements(nil)", "0"},
        {"ContainerGetElement(nil, 0)", "nil"},
        {"ContainerGetElementName(nil, 0)", ""},
        {"ContainerGetNumElements(5)", "0", "is not a valid Zarn object! (no table)", "ScriptError"},
        {"ContainerGetNumElements({})", "0", "is not a valid Zarn object! (no script object)", "ScriptError"},
        {"ContainerGetNumElements({__ScriptObject = newproxy()})", "0",
         "is not a valid Zarn object! (unknown script object)", "ScriptError"},
    });
}

TEST_F(ContainerScripts, ValuesAreConvertedByTheirScriptTypeAndRefusedWithALine)
{
    // The third case brings ints to 4 elements, and the later refusals expect that 4 to stay. The
    // string '12' looks like a number and so arrives as int, which an array of String refuses,
    // while 'twelve' is stored. Going the other way, '-4' is accepted by an int array. A table is
    // read by its fields: x, y, z make a Vector3 and r, g, b, a make a Color, but x alone makes
    // neither.
    ExpectAll({
        {"ContainerSetElement(ints, 1, 25.9) return ContainerGetElement(ints, 1)", "25"},
        {"ContainerSetElement(ints, 0, '-4') return ContainerGetElement(ints, 0)", "-4"},
        {"ContainerInsertElement(ints, 40) return ContainerGetNumElements(ints), ContainerGetElement(ints, 3)", "4,40"},
        // Numbers always arrive as int.
        {"ContainerSetElement(floats, 0, 2) return ContainerGetElement(floats, 0)", "0.5",
         "LuaHelperContainerModifyExpected type 'float' but received type 'int'."},
        {"ContainerInsertElement(strings, '12') return ContainerGetNumElements(strings)", "1",
         "Expected type 'String' but received type 'int'."},
        {"ContainerInsertElement(strings, 'twelve') return ContainerGetElement(strings, 1)", "twelve"},
        {"ContainerInsertElement(ints, true) return ContainerGetNumElements(ints)", "4",
         "LuaHelperContainerModifyType not implemented."},
        {"ContainerInsertElement(ints, print) return ContainerGetNumElements(ints)", "4", "Type not implemented."},
        {"ContainerInsertElement(ints, nil) return ContainerGetNumElements(ints)", "4", "Type not implemented."},
        {"ContainerInsertElement(ints, {x = 1}) return ContainerGetNumElements(ints)", "4",
         "LuaHelperContainerModify: Unimplemented LUA table types"},
        {"ContainerInsertElement(vectors, {x = 1, y = 2, z = 3}) local v = ContainerGetElement(vectors, 0)"
         " return v.x, v.y, v.z",
         "1,2,3"},
        {"ContainerInsertElement(colors, {r = 0.25, g = 0.5, b = 1, a = 0.75}) local c = ContainerGetElement(colors, 0)"
         " return c.r, c.g, c.b, c.a",
         "0.25,0.5,1,0.75"},
        {"ContainerInsertElement(vectors, 'x') return ContainerGetNumElements(vectors)", "1",
         "Expected type 'Vector3' but received type 'String'."},
        // A script object of another kind is stored only into its own type.
        {"ContainerInsertElement(ints, other) return ContainerGetNumElements(ints)", "4",
         "Expected type 'int' but received type 'HandleObjectInfo'."},
        {"ContainerInsertElement(ints, named) return ContainerGetNumElements(ints)", "4",
         "Expected type 'int' but received type 'ContainerInterface'."},
    });
}

TEST_F(ContainerScripts, SetAtAnIndexOutsideTheElementsIsAScriptErrorWithTheCallSite)
{
    // With three elements the valid indices are 0 to 2, so 3 is refused rather than appended. The
    // index 1e30 does not fit an int and is reported as 2147483647, the largest one. In an empty
    // array even 0 is outside.
    ExpectAll({
        {"ContainerSetElement(ints, 3, 1) return ContainerGetNumElements(ints), ContainerGetElement(ints, 3)", "3,nil",
         ": Index 3 is out of range!", "ScriptError"},
        {"ContainerSetElement(ints, -1, 1) return ContainerGetNumElements(ints)", "3", ": Index -1 is out of range!",
         "ScriptError"},
        {"ContainerSetElement(ints, 1e30, 1) return ContainerGetNumElements(ints)", "3", "Index 2147483647 is out",
         "ScriptError"},
        {"ContainerSetElement(empty, 0, 1) return ContainerGetNumElements(empty)", "0", ": Index 0 is out of range!",
         "ScriptError"},
    });
    // ExpectAll clears the capture before each case, so these are the lines of its last case, the
    // write to the empty array.
    const std::vector<std::string> errors = LinesOn("ScriptError");
    ASSERT_FALSE(errors.empty());
    // A result of 0 from find means that the line starts with "[string", which is how Lua names a
    // chunk that was loaded from a string. The place of the call therefore comes before the
    // message.
    EXPECT_EQ(errors.back().find("[string"), 0u) << errors.back();
}

TEST_F(ContainerScripts, KeyedContainersStoreUnderANameAndReplaceTheSameName)
{
    // The cases build on each other. The map named goes from two entries to three with 'three',
    // stays at three when 'one' is replaced, and reaches four with 'four'. Sorted by key it is
    // then four, one, three, two, which is why writing to index 0 changes 'four'. For bytes, the
    // key 7 can be written out as the name "7", but the text '7' cannot be turned back into a key,
    // so only the index reaches that element.
    ExpectAll({
        {"ContainerInsertElement(named, 3, 'three') return ContainerGetNumElements(named), ContainerGetElement(named, 'three')",
         "3,3"},
        {"ContainerInsertElement(named, 9, 'one') return ContainerGetNumElements(named), ContainerGetElement(named, 'one')",
         "3,9"},
        {"ContainerSetElement(named, 'four', 4) return ContainerGetElement(named, 'four')", "4"},
        {"ContainerSetElement(named, 'two', 22) return ContainerGetElement(named, 'two')", "22"},
        // By index, a keyed element keeps its own key.
        {"ContainerSetElement(named, 0, 5) return ContainerGetElementName(named, 0), ContainerGetElement(named, 0)",
         "four,5"},
        {"ContainerInsertElement(symbols, 8, 'beta') return ContainerGetElement(symbols, 'Beta')", "8"},
        {"ContainerSetElement(symbols, 'alpha', 70) return ContainerGetNumElements(symbols), ContainerGetElement(symbols, 'alpha')",
         "2,70"},
        // Without a name a map has no key to store under.
        {"ContainerInsertElement(named, 6) return ContainerGetNumElements(named)", "4", "no key given"},
        // Other key types are named through their type's text conversion; one without a
        // conversion from text has no names.
        {"ContainerGetElement(numbered, '5'), ContainerGetElement(numbered, 0)", "five,five"},
        {"ContainerInsertElement(numbered, 'six', '6') return ContainerGetElementName(numbered, 1)", "6"},
        {"ContainerGetElementName(bytes, 0), ContainerGetElement(bytes, '7'), ContainerGetElement(bytes, 0)", "7,nil,1"},
        {"ContainerInsertElement(bytes, 2, '8') return ContainerGetNumElements(bytes)", "1",
         "LuaHelperContainerModify: no key of this container can be made from \"8\"."},
        // A name means nothing to an array: the value is appended.
        {"ContainerInsertElement(ints, 4, 'name') return ContainerGetNumElements(ints)", "4"},
    });
    // Read from C++, the map inside the property set holds the 9 that the second case stored, so
    // the script worked on the set's own container and not on a copy.
    const auto* named = static_cast<Map<String, int>*>(mpBox->GetKeyValuePtr(Symbol("Named"), false));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->at(String("one")), 9);
}

TEST_F(ContainerScripts, RemoveAndClearFollowTheContainersRules)
{
    // Negative and not-a-number indices remove nothing. Index 99 then takes the 30 off {10, 20,
    // 30}, and index 0 takes the 10, which leaves 20 as element 0. Removing 'one' from named moves
    // 'two' down to index 0. An unknown name, or nil in place of the container, changes nothing
    // and prints nothing.
    ExpectAll({
        {"ContainerRemoveElement(ints, -1) return ContainerGetNumElements(ints)", "3"},
        {"ContainerRemoveElement(ints, 0/0) return ContainerGetNumElements(ints)", "3"},
        // Past the end an array loses its last element.
        {"ContainerRemoveElement(ints, 99) return ContainerGetNumElements(ints), ContainerGetElement(ints, 1)", "2,20"},
        {"ContainerRemoveElement(ints, 0) return ContainerGetElement(ints, 0)", "20"},
        {"ContainerRemoveElement(named, 'nobody') return ContainerGetNumElements(named)", "2"},
        {"ContainerRemoveElement(named, 'one') return ContainerGetNumElements(named), ContainerGetElement(named, 0)",
         "1,2"},
        {"ContainerRemoveElement(symbols, 'ALPHA') return ContainerGetNumElements(symbols)", "0"},
        {"ContainerClear(empty) return ContainerGetNumElements(empty)", "0"},
        {"ContainerClear(strings) return ContainerGetNumElements(strings)", "0"},
        {"ContainerClear(named) return ContainerGetNumElements(named)", "0"},
        {"ContainerClear(nil) ContainerRemoveElement(nil, 0) ContainerSetElement(nil, 0, 1) return 1", "1"},
    });
}

TEST_F(ContainerScripts, TheOwningSetIsMarkedForSavesBeforeTheContainerIsTouched)
{
    PropertySet& other = *HandleOf("other.prop").GetObject();
    const uint32_t wanted = PropertySet::eWantedInSaves;
    // The flag is cleared before each of the first three steps, so that finding it set can only
    // come from the call that follows. The owner is the optional last argument, given here by its
    // name.
    other.mPropertyFlags.Clear(wanted);
    EXPECT_EQ(Eval("ContainerSetElement(ints, 0, 1, 'other.prop')"), "");
    EXPECT_TRUE(other.mPropertyFlags.Get() & wanted);

    // Here the owner is passed as a script object instead of a name, and the container is nil.
    other.mPropertyFlags.Clear(wanted);
    EXPECT_EQ(Eval("ContainerRemoveElement(nil, 0, other)"), "");
    EXPECT_TRUE(other.mPropertyFlags.Get() & wanted) << "marked even when no container resolves";

    // Without an owner argument the three changing calls still work on ints but leave the flag of
    // other alone.
    other.mPropertyFlags.Clear(wanted);
    EXPECT_EQ(Eval("ContainerSetElement(ints, 0, 1) ContainerRemoveElement(ints, 0) ContainerClear(ints)"), "");
    EXPECT_FALSE(other.mPropertyFlags.Get() & wanted);

    // Once a script has asked for a set to be kept out of saves, naming it as the owner no longer
    // sets the flag.
    EXPECT_EQ(Eval("PropertyDontSaveInSaveGames(other) ContainerSetElement(ints, 0, 1, other)"), "");
    EXPECT_FALSE(other.mPropertyFlags.Get() & wanted);
}

TEST_F(ContainerScripts, ALoadedResourceIsStoredAsAHandleOfItsOwnTypeOnly)
{
    // A resource of another type in the cache: a plain array held as a resource.
    auto* stray = static_cast<DCArray<int>*>(GetMetaClassDescription<DCArray<int>>()->New());
    stray->AppendElement(5);
    Handle<DCArray<int>> strayHandle(mpCache->AddCachedObject<DCArray<int>>(String("stray.list"), stray));
    // Keeps the entry from being purged, so that its object is still there when the scripts use
    // the global.
    strayHandle.GetHandleObjectInfo()->SetNonPurgable(true);
    SetEntryGlobal("stray", strayHandle.GetHandleObjectInfo());

    // Both other and stray reach the function as a HandleObjectInfo, so the type of the resource
    // behind the entry must decide: a PropertySet fits a Handle<PropertySet>, an array of int does
    // not. The name 'box.prop' is refused too, since a string is not looked up as a resource. Only
    // the first case adds an element, so the count stays at 1.
    ExpectAll({
        {"ContainerInsertElement(sets, other) return ResourceGetName(ContainerGetElement(sets, 0))", "other.prop"},
        {"ContainerSetElement(sets, 0, box) return ResourceGetName(ContainerGetElement(sets, 0))", "box.prop"},
        {"ContainerSetElement(sets, 1, box) return ContainerGetNumElements(sets)", "1", ": Index 1 is out of range!",
         "ScriptError"},
        {"ContainerInsertElement(sets, stray) return ContainerGetNumElements(sets)", "1",
         "Expected type 'Handle<PropertySet>' but received type 'HandleObjectInfo'."},
        {"ContainerInsertElement(sets, 'box.prop') return ContainerGetNumElements(sets)", "1",
         "but received type 'String'."},
    });
    const auto* sets = static_cast<DCArray<Handle<PropertySet>>*>(mpBox->GetKeyValuePtr(Symbol("Sets"), false));
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->GetSize(), 1);
    // The second case replaced other with box, and the stored handle leads to the very object the
    // test holds, not to a second load of it.
    EXPECT_EQ((*sets)[0].GetObject(), mpBox);
    // A HandleLock counts as a handle type here and names the resource it refers to. A type that
    // is no handle, such as int, gives null.
    EXPECT_EQ(HandleMeta::GetResourceType(GetMetaClassDescription<HandleLock<PropertySet>>()),
              GetMetaClassDescription<PropertySet>());
    EXPECT_EQ(HandleMeta::GetResourceType(GetMetaClassDescription<int>()), nullptr);
}

TEST_F(ContainerScripts, ACacheEntryIsAContainerOnlyWhenItsObjectIsOne)
{
    // The array is created through its description and handed to the cache, and the test does not
    // delete it. Its one element, 5, is what the script has to read through the cache entry.
    auto* array = static_cast<DCArray<int>*>(GetMetaClassDescription<DCArray<int>>()->New());
    array->AppendElement(5);
    Handle<DCArray<int>> handle(mpCache->AddCachedObject<DCArray<int>>(String("list.list"), array));
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    SetEntryGlobal("list", handle.GetHandleObjectInfo());

    // The wrong-type line is written inside script threads only.
    EXPECT_EQ(Run("ThreadStart(function() fromList = ContainerGetElement(list, 0) fromSet = ContainerGetNumElements(other) end)"),
              "");
    EXPECT_EQ(Global("fromList"), "5") << "an array type derives from the interface";
    EXPECT_EQ(Global("fromSet"), "0") << "a property set is no container";
    // Two lines are expected from the thread's two calls, although the first of them does return
    // its element.
    EXPECT_EQ(mCapture.Count(": ScriptObject is not of requested type."), 2u);
}

TEST_F(ContainerScripts, AContainerGoneFromUnderAScriptValueIsNoLongerReached)
{
    // Removing the property destroys the array that ints refers to. From then on the script value
    // acts like nil: the count is 0, reads give nil or an empty name, and changes are dropped, all
    // without a console line.
    ExpectAll({
        {"PropertyRemove(box, 'Ints') return ContainerGetNumElements(ints), ContainerGetElement(ints, 0)", "0,nil"},
        {"ContainerInsertElement(ints, 1) ContainerClear(ints) return ContainerGetElementName(ints, 0)", ""},
    });
    // A nested container moved by its array's growth is let go as well.
    DCArray<DCArray<int>> outer;
    outer.AppendElement(DCArray<int>());
    mpBox->SetKeyValue(Symbol("Outer"), outer);
    Drain();
    ExpectAll({
        {"inner = ContainerGetElement(box.Outer, 0) ContainerInsertElement(inner, 3) return ContainerGetNumElements(inner)",
         "1"},
    });
    // The growth has to happen in the array inside the property set, because inner refers to an
    // element of that one and not of the local outer.
    auto* stored = static_cast<DCArray<DCArray<int>>*>(mpBox->GetKeyValuePtr(Symbol("Outer"), false));
    ASSERT_NE(stored, nullptr);
    // Appending this many elements makes the array move its storage, which leaves the first nested
    // array at a new address. This is done from C++, with no script function involved.
    for (int i = 0; i < 40; ++i)
        stored->AppendElement(DCArray<int>());
    ExpectAll({{"return ContainerGetNumElements(inner)", "0"}});
    // Only the link from the script value is gone. The nested array itself moved along with the 3
    // that the script had inserted.
    EXPECT_EQ((*stored)[0].GetSize(), 1);
}

} // namespace
