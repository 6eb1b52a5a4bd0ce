// Conversion of script values to engine values and back: maths tables and text forms, key modes,
// script-object checks, Symbols and their equality, and the generic push of described values.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"
#include "foundation/Color.h"
#include "foundation/DCArray.h"
#include "foundation/Polar.h"
#include "foundation/Quaternion.h"
#include "foundation/TRange.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptTextForms.h"

namespace {

using scripttest::Lines;
using ScriptValues = scripttest::ScriptThreadEnv;

// Leaves the text as the function's only result. The stack is emptied first, so a caller must have
// copied what it needs out of its arguments; the converters below do, as their text is built
// before this call.
int PushText(lua_State* L, const String& text)
{
    lua_settop(L, 0);
    lua_pushstring(L, text.c_str());
    return 1;
}

// Each converter as a script function that answers with the value's text form.
int luaTestVector3(lua_State* L)
{
    // The -1 seeds show whether the converter wrote to its target. TestVector3(true) is refused
    // and still answers -1 three times, while {x=1, y=2} answers 1, 2, 0, so a missing field is
    // written as zero and not left alone.
    Vector3 v(-1.0f, -1.0f, -1.0f);
    ScriptManager::ToVector3(L, 1, v);
    return PushText(L, ScriptTextForms::WriteVector3(v));
}
int luaTestQuaternion(lua_State* L)
{
    Quaternion q(-1.0f, -1.0f, -1.0f, -1.0f);
    ScriptManager::ToQuaternion(L, 1, q);
    return PushText(L, ScriptTextForms::WriteQuaternion(q));
}
int luaTestColor(lua_State* L)
{
    // No seed here: a refused argument shows the default colour, 0,0,0,1. An accepted table
    // without an a field shows alpha 0 instead, so the two outcomes stay apart.
    Color c;
    ScriptManager::ToColor(L, 1, c);
    return PushText(L, ScriptTextForms::WriteColor(c));
}
int luaTestVector2(lua_State* L)
{
    Vector2 v(-1.0f, -1.0f);
    ScriptManager::ToVector2(L, 1, v);
    // Borrows the three-number text form; the third number is a fixed filler and says nothing
    // about the conversion.
    const Vector3 shown(v.x, v.y, 0.0f);
    return PushText(L, ScriptTextForms::WriteVector3(shown));
}
int luaTestPolarRange(lua_State* L)
{
    Polar p;
    TRange<float> r;
    ScriptManager::ToPolar(L, 1, p);
    ScriptManager::ToRange(L, 2, r);
    // Packs two results into one four-number text: the polar's three parts, then the width of the
    // range. {r=2, yaw=3, pitch=4} with {min=1, max=6} gives 2, 3, 4 and 6 - 1 = 5, with yaw
    // landing in mTheta and pitch in mPhi.
    const Quaternion shown(p.mR, p.mTheta, p.mPhi, r.max - r.min);
    return PushText(L, ScriptTextForms::WriteQuaternion(shown));
}
int luaTestKeyMode(lua_State* L)
{
    // Script modes come out one higher, 0 as 1 and 3 as 4, which leaves 0 to mean a refused
    // argument.
    const int mode = ScriptManager::ToKeyMode(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, mode);
    return 1;
}
int luaTestSymbol(lua_State* L)
{
    const Symbol symbol = ScriptManager::ToSymbol(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushSymbol(L, symbol);
    return 1;
}
int luaTestRoundTrip(lua_State* L)
{
    Vector3 v;
    Quaternion q;
    Color c;
    // All three arguments must be read before the stack is emptied. The results are then pushed in
    // the order the script receives them: vector, quaternion, colour.
    ScriptManager::ToVector3(L, 1, v);
    ScriptManager::ToQuaternion(L, 2, q);
    ScriptManager::ToColor(L, 3, c);
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, v);
    ScriptManager::PushQuaternion(L, q);
    ScriptManager::PushColor(L, c);
    return 3;
}
int luaTestIsObject(lua_State* L)
{
    // A missing second argument counts as false, so TestIsObject(x) runs the check with its
    // reports on.
    const bool quiet = lua_toboolean(L, 2) != 0;
    ScriptObject* record = ScriptManager::ToScriptObject(L, 1, quiet);
    lua_settop(L, 0);
    lua_pushboolean(L, record != nullptr);
    return 1;
}

// Static objects in one source file are built from top to bottom, so the group has to stay above
// the registrations that take it.
ScriptFunctionGroup sValueGroup;
ScriptRegistration sVector3(sValueGroup, luaTestVector3, "TestVector3");
ScriptRegistration sQuaternion(sValueGroup, luaTestQuaternion, "TestQuaternion");
ScriptRegistration sColor(sValueGroup, luaTestColor, "TestColor");
ScriptRegistration sVector2(sValueGroup, luaTestVector2, "TestVector2");
ScriptRegistration sPolarRange(sValueGroup, luaTestPolarRange, "TestPolarRange");
ScriptRegistration sKeyMode(sValueGroup, luaTestKeyMode, "TestKeyMode");
ScriptRegistration sSymbol(sValueGroup, luaTestSymbol, "TestSymbol");
ScriptRegistration sRoundTrip(sValueGroup, luaTestRoundTrip, "TestRoundTrip");
ScriptRegistration sIsObject(sValueGroup, luaTestIsObject, "TestIsObject");

TEST_F(ScriptValues, ScriptValuesConvertToMathsValues)
{
    // In text, commas separate the parts: '1.5,2,3' fills three fields, while '1.5 2 3' spreads
    // its first number over all of them, as the plain number 2 does. The row with an empty table
    // and an __index function expects 4 everywhere, so fields must be read through metamethods.
    const struct {
        const char* expression;
        const char* value;
        const char* report;  // empty: none
    } cases[] = {
        {"TestVector3({x=1, y=2})", "1.000000,2.000000,0.000000", ""},
        {"TestVector3('1.5,2,3')", "1.500000,2.000000,3.000000", ""},
        {"TestVector3('1.5 2 3')", "1.500000,1.500000,1.500000", ""},
        {"TestVector3(2)", "2.000000,2.000000,2.000000", ""},
        {"TestVector3(setmetatable({}, {__index = function() return 4 end}))", "4.000000,4.000000,4.000000", ""},
        {"TestVector3(true)", "-1.000000,-1.000000,-1.000000", "test:1: TestVector3: Vector3 parameter is not a string or lua table!"},
        {"TestQuaternion('1,2,3,4')", "1.000000,2.000000,3.000000,4.000000", ""},
        {"TestQuaternion({w=1})", "0.000000,0.000000,0.000000,1.000000", ""},
        {"TestColor({r=1, g=0.5, b=0.25})", "1.000000,0.500000,0.250000,0.000000", ""},
        {"TestColor('1,1,1,1')", "0.000000,0.000000,0.000000,1.000000", "test:1: TestColor: Color parameter is not a lua table!"},
        {"TestVector2({x=3, y=4})", "3.000000,4.000000,0.000000", ""},
        {"TestVector2('3')", "-1.000000,-1.000000,0.000000", "test:1: TestVector2: Vector2 parameter is not a lua table!"},
        {"TestPolarRange({r=2, yaw=3, pitch=4}, {min=1, max=6})", "2.000000,3.000000,4.000000,5.000000", ""},
        {"TestKeyMode(0)", "1", ""},
        {"TestKeyMode(3)", "4", ""},
        {"TestKeyMode(4)", "0", "test:1: TestKeyMode: Key mode parameter is not a number!"},
        {"TestKeyMode('1')", "0", "test:1: TestKeyMode: Key mode parameter is not a number!"},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        // The chunk must succeed even in the refused rows: a bad argument is reported on the
        // console and does not raise a script error.
        ASSERT_EQ(Run(std::string("r = ") + c.expression), "") << c.expression;
        EXPECT_EQ(Global("r"), c.value) << c.expression;
        const Lines errors = LinesOn("ScriptError");
        // Compares the whole list, so a second report or an unexpected one fails the row too.
        EXPECT_EQ(errors, c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.expression;
    }
}

TEST_F(ScriptValues, MathsValuesReachScriptsAsTables)
{
    ASSERT_EQ(Run("v, q, c = TestRoundTrip({x=1, y=2, z=3}, {x=4, y=5, z=6, w=7}, {r=0.5, g=0.25, b=1, a=0})\n"
                  "print(v.x, v.y, v.z, ' ', q.x, q.y, q.z, q.w, ' ', c.r, c.g, c.b, c.a)"),
              "");
    // The captured line has nothing between print's arguments, so the digits run together and only
    // the ' ' arguments part the three values. The colour reads 0.5, 0.25, 1, 0.
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"123 4567 0.50.2510"});
}

TEST_F(ScriptValues, TheScriptObjectCheckReportsWhatItFinds)
{
    // nil is turned down silently even without the quiet flag. Quiet hides the report for a table
    // with no script object, but not the one for a __ScriptObject field of the wrong type.
    const struct {
        const char* chunk;
        const char* report;
    } cases[] = {
        {"r = TestIsObject(nil)", ""},
        {"r = TestIsObject(5)", "test:1: TestIsObject: Parameter at index 1 is not a valid Zarn object! (no table)"},
        {"r = TestIsObject({})", "test:1: TestIsObject: Parameter at index 1 is not a valid Zarn object! (no script object)"},
        {"r = TestIsObject({}, true)", ""},
        {"r = TestIsObject({__ScriptObject = 1}, true)", "test:1: TestIsObject: Parameter at index 1 is not a valid Zarn object! (script object not userdata)"},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(c.chunk), "") << c.chunk;
        EXPECT_EQ(Global("r"), "false");
        EXPECT_EQ(LinesOn("ScriptError"), c.report[0] != '\0' ? Lines{c.report} : Lines{}) << c.chunk;
    }
    // The accepted case: ThreadStart answers with a table that carries a real script object, here
    // of a thread parked at its Yield.
    ASSERT_EQ(Run("r = TestIsObject(ThreadStart(function() Yield() end))"), "");
    EXPECT_EQ(Global("r"), "true");
}

TEST_F(ScriptValues, SymbolsCompareWithSymbolsAndWithTextsOnTheirRight)
{
    ASSERT_EQ(Run("s = TestSymbol('Door') same = TestSymbol('DOOR') other = TestSymbol('Window')"), "");
    // Letter case does not count, and a text equals a symbol only when the symbol stands on the
    // left: s == 'door' is true, 'door' == s is false.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"s == same", "true"},     {"s == other", "false"}, {"s == 'door'", "true"},    {"s == 'Window'", "false"},
        {"'door' == s", "false"},  {"s ~= 'door'", "false"}, {"TestSymbol(s) == s", "true"}, {"s == 5", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Command(c.expression), std::vector<std::string>{c.value}) << c.expression;
    mCapture.Clear();
    ASSERT_EQ(Run("print('[', s, ']')"), "");
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"[symbol: \"\"]"});
}

TEST_F(ScriptValues, SymbolTextRoundTrips)
{
    lua_State* L = ScriptManager::GetLuaState();
    const Symbol symbol("Some Node");
    ScriptManager::PushSymbolText(L, symbol);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "dlg_id: " + std::to_string(symbol.GetCRC()));
    Symbol back;
    // Index 1 is absolute, so this relies on the stack being empty when the test began.
    ScriptManager::ToSymbolFromText(L, 1, back);
    EXPECT_EQ(back, symbol);
    // A plain name must give the same symbol as the numbered form. It sits at index 2 because the
    // first text is still below it.
    lua_pushstring(L, "Some Node");
    ScriptManager::ToSymbolFromText(L, 2, back);
    EXPECT_EQ(back, symbol);
    lua_settop(L, 0);
}

TEST_F(ScriptValues, TextFormsHaveSixDecimalsAndNoBlanks)
{
    EXPECT_EQ(ScriptTextForms::WriteVector3(Vector3(1.5f, -2.0f, 3.0f)), "1.500000,-2.000000,3.000000");
    EXPECT_EQ(ScriptTextForms::WriteQuaternion(Quaternion(0.0f, 0.0f, 0.0f, 1.0f)), "0.000000,0.000000,0.000000,1.000000");
    Vector3 v;
    // Blanks around a part are ignored, and a part that is no number comes out as 0 without
    // disturbing the parts after it.
    ScriptTextForms::ReadVector3(" 1.5 , x, 3", v);
    EXPECT_EQ(ScriptTextForms::WriteVector3(v), "1.500000,0.000000,3.000000");
}

TEST_F(ScriptValues, DescribedValuesArePushedByKind)
{
    lua_State* L = ScriptManager::GetLuaState();
    int number = 7;
    float fraction = 0.5f;
    bool flag = true;
    String text("words");
    Symbol symbol("words");
    // The last two rows cover a null value and a null type; either one alone is enough to push
    // nil.
    const struct {
        void* value;
        MetaClassDescription* type;
        const char* shown;
    } cases[] = {
        {&number, GetMetaClassDescription<int>(), "7"},
        {&fraction, GetMetaClassDescription<float>(), "0.5"},
        {&flag, GetMetaClassDescription<bool>(), "true"},
        {&text, GetMetaClassDescription<String>(), "words"},
        {&symbol, GetMetaClassDescription<Symbol>(), "symbol"},
        {nullptr, GetMetaClassDescription<int>(), "nil"},
        {&number, nullptr, "nil"},
    };
    for (const auto& c : cases) {
        ScriptManager::PushTypedValue(L, c.value, c.type);
        // Takes the pushed value off the stack again, so each case starts level, and puts it where
        // script code can reach it.
        lua_setglobal(L, "pushed");
        // A symbol is checked by comparison rather than by its text; the capitals also show that
        // case is ignored.
        if (std::string(c.shown) == "symbol")
            EXPECT_EQ(Command("pushed == 'WORDS'"), std::vector<std::string>{"true"});
        else
            EXPECT_EQ(Global("pushed"), c.shown);
    }

    // A maths type once described reaches scripts as its table.
    static MetaClassDescription sVector3Description;
    {
        // The getter is a plain function pointer, so the lambda can capture nothing and the
        // description has to be static. The enclosing block puts the old getter back before the
        // container part runs.
        const scripttest::DescriptionHookOverride<Vector3> hook([] { return &sVector3Description; });
        Vector3 v(1.0f, 2.0f, 3.0f);
        ScriptManager::PushTypedValue(L, &v, &sVector3Description);
        lua_setglobal(L, "pushed");
        EXPECT_EQ(Command("pushed.x + pushed.y + pushed.z"), std::vector<std::string>{"6"});
    }

    // A container becomes a collector-owned script object of its interface.
    static MetaClassDescription sArrayDescription;
    sArrayDescription.mFlags = MetaFlag_Container;
    // This array is destroyed before TearDown shuts the script state down, while the global still
    // refers to its object. The ReleaseContainerScriptHolds joint set in SetUp is there for
    // containers that go first.
    DCArray<int> array;
    // Taken beforehand because the check below is on growth by one, whatever the list already
    // held.
    const int released = ScriptObject::GetReleasedList().GetCount();
    ScriptManager::PushTypedValue(L, &array, &sArrayDescription);
    lua_setglobal(L, "pushed");
    EXPECT_EQ(Command("type(pushed.__ScriptObject)"), std::vector<std::string>{"userdata"});
    // The object is not found by the array's address; it shows up in the released list instead.
    EXPECT_FALSE(ScriptObject::Find(&array));
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), released + 1);
}

} // namespace
