// The vector and math script functions: their results (single precision, shown to four places),
// the degenerate inputs the functions define, and which of them change their arguments.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"

namespace {

// Each test runs small Lua chunks and compares the text they give with an exact expected string,
// and a VectorCase is one such pair. Control goes from ExpectAll to Eval for each pair, and Eval
// runs the chunk and joins its results with commas. SetUp must have defined the Lua globals R and
// V first, because most chunks call them to turn numbers and vectors into comparable text. R tests
// for NaN before it rounds, so a degenerate result appears as "nan" whatever the platform prints
// for it.
struct VectorCase {
    const char* mpChunk;
    const char* mpResult;
};

// R rounds a number to four places (no negative zero); V shows a vector as "x,y,z" of those.
const char* const kHelpers =
    "function R(n) if n ~= n then return 'nan' end n = math.floor(n * 10000 + 0.5) / 10000 "
    "if n == 0 then n = 0 end return n end\n"
    "function V(v) return R(v.x) .. ',' .. R(v.y) .. ',' .. R(v.z) end\n";

class VectorScripts : public scripttest::ScriptThreadEnv {
protected:
    void SetUp() override
    {
        // The base set-up comes before the first Run, and the helpers are defined as Lua globals
        // so that chunks run later still find them.
        ScriptThreadEnv::SetUp();
        ASSERT_EQ(Run(kHelpers), "");
        // Starts the capture empty, so the line counts in the last test see only what that test
        // prints.
        mCapture.Clear();
    }
    // Gives one string for all values a chunk returns: "return r == a, V(a)" yields "true" and
    // "2,3,4", joined as "true,2,3,4". A chunk that returns nothing gives an empty string.
    std::string Eval(const std::string& chunk)
    {
        const std::vector<std::string> results = Command(chunk.c_str());
        std::string joined;
        for (size_t i = 0; i < results.size(); ++i)
            joined += (i > 0 ? "," : "") + results[i];
        return joined;
    }
    void ExpectAll(std::initializer_list<VectorCase> cases)
    {
        // A mismatch does not stop the loop, and the chunk is added to the message because the
        // failing line is the same for every case.
        for (const VectorCase& c : cases)
            EXPECT_EQ(Eval(c.mpChunk), c.mpResult) << c.mpChunk;
    }
};

TEST_F(VectorScripts, ArithmeticGivesNewVectorsAndNumbers)
{
    // V reads only x, y and z, so the four-argument Vector is shown without it. Projecting (2,3,0)
    // on (5,0,0) takes 10/25 = 0.4 of the second vector, giving x = 2. Projecting on a zero vector
    // comes to 0/0 and must stay NaN, whereas normalizing or setting the length of a zero vector
    // must give zero. The optional second argument of VectorNormalize is the length wanted.
    ExpectAll({
        {"V(Vector())", "0,0,0"},
        {"V(Vector(1, 2))", "1,2,0"},
        {"V(Vector(1, 2, 3))", "1,2,3"},
        {"V(Vector({x = 4, y = 5, z = 6}))", "4,5,6"},
        {"V(Vector('1.5,2,3'))", "1.5,2,3"},
        {"Vector(1, 2, 3, 4)", "1,2,3,4"},
        {"V(VectorAdd(Vector(1, 2, 3), Vector(10, 20, 30)))", "11,22,33"},
        {"V(VectorSubtract(Vector(1, 2, 3), Vector(10, 20, 30)))", "-9,-18,-27"},
        {"V(VectorScale(Vector(1, -2, 3), 2))", "2,-4,6"},
        {"V(VectorNegate(Vector(1, -2, 3)))", "-1,2,-3"},
        {"V(VectorCross(Vector(1, 0, 0), Vector(0, 1, 0)))", "0,0,1"},
        {"V(VectorCross(Vector(1, 2, 3), Vector(4, 5, 6)))", "-3,6,-3"},
        {"VectorDot(Vector(1, 2, 3), Vector(4, 5, 6))", "32"},
        {"VectorLength(Vector(3, 4, 12))", "13"},
        {"VectorLengthSq(Vector(3, 4, 12))", "169"},
        {"VectorDistance(Vector(1, 1, 1), Vector(4, 5, 1))", "5"},
        {"VectorDistanceSq(Vector(1, 1, 1), Vector(4, 5, 1))", "25"},
        {"V(VectorNormalize(Vector(0, 3, 4)))", "0,0.6,0.8"},
        {"V(VectorNormalize(Vector(0, 0, 0)))", "0,0,0"},
        {"VectorLength(VectorNormalize(Vector(1, -7, 0.25), 5))", "5"},
        {"V(VectorSetLength(Vector(0, 0, 2), 3))", "0,0,3"},
        {"V(VectorSetLength(Vector(0, 0, 0), 3))", "0,0,0"},
        {"V(VectorProject(Vector(2, 3, 0), Vector(5, 0, 0)))", "2,0,0"},
        {"V(VectorProject(Vector(2, 3, 0), Vector(0, 0, 0)))", "nan,nan,nan"},
    });
}

// The yaw, pitch and roll deltas are in radians, 1.5708 being a quarter turn, while MathGetEulars
// and MathRotateAroundAxis work in degrees. Swapping the two vectors of a delta flips its sign, so
// argument order matters. VectorIsFinite turns down NaN but lets infinity through, and scripts see
// that as defined behaviour.
TEST_F(VectorScripts, ComparisonsAndTheDefinedEdgeCases)
{
    // A difference of 0.00009 squares to 8.1e-9, under the threshold, and 0.0002 squares to 4e-8,
    // over it. The line in MathPointLineDistance has no ends: (9,5,0) lies beyond x = 1 and is
    // still 5 away. The plane is also met behind the ray's start: from y = 5 going up, the plane y
    // = 1 is hit at -4 steps. A parallel ray gives the zero vector, which a real hit can give too,
    // so only MathDoRayAndPlaneIntersect tells them apart.
    ExpectAll({
        // The threshold is on the squared distance, 1e-8.
        {"VectorCompare(Vector(1, 2, 3), Vector(1.00009, 2, 3))", "true"},
        {"VectorCompare(Vector(1, 2, 3), Vector(1.0002, 2, 3))", "false"},
        {"VectorIsFinite(Vector(1, 1/0, 2))", "true"},
        {"VectorIsFinite(Vector(1, 0/0, 2))", "false"},
        {"R(VectorGetYawDelta(Vector(0, 0, 1), Vector(1, 0, 0)))", "1.5708"},
        {"R(VectorGetYawDelta(Vector(1, 0, 0), Vector(0, 0, 1)))", "-1.5708"},
        {"R(VectorGetYawDelta(Vector(2, 0, 2), Vector(2, 0, 2)))", "0"},
        {"R(VectorGetPitchDelta(Vector(0, 1, 0), Vector(0, 0, 1)))", "1.5708"},
        {"R(VectorGetRollDelta(Vector(1, 0, 0), Vector(0, 3, 0)))", "1.5708"},
        {"R(VectorGetRollDelta(Vector(0, 1, 0), Vector(1, 0, 0)))", "-1.5708"},
        {"V(MathGetEulars(Vector(0, 0, 1)))", "0,0,0"},
        {"V(MathGetEulars(Vector(5, 0, 0)))", "0,90,0"},
        {"V(MathGetEulars(Vector(0, 1, 0)))", "-90,0,0"},
        {"V(MathGetEulars(Vector(0, 0, 0)))", "0,0,0"},
        {"V(MathRotateAroundAxis(Vector(1, 0, 0), Vector(0, 1, 0), 90))", "0,0,-1"},
        {"V(MathRotateAroundAxis(Vector(1, 0, 0), Vector(0, 0, 1), 180))", "-1,0,0"},
        {"V(MathRotateAroundAxis(Vector(1, 2, 3), Vector(0, 0, 0), 90))", "1,2,3"},
        {"R(MathPointLineDistance(Vector(0, 5, 0), Vector(-1, 0, 0), Vector(1, 0, 0)))", "5"},
        {"R(MathPointLineDistance(Vector(9, 5, 0), Vector(-1, 0, 0), Vector(1, 0, 0)))", "5"},
        {"R(MathPointLineDistance(Vector(0, 5, 0), Vector(1, 1, 1), Vector(1, 1, 1)))", "nan"},
        {"V(MathRayPlaneIntersect(Vector(0, 5, 0), Vector(0, -1, 0), Vector(0, 0, 0), Vector(0, 1, 0)))", "0,0,0"},
        {"V(MathRayPlaneIntersect(Vector(1, 5, 2), Vector(0, 1, 0), Vector(0, 1, 0), Vector(0, 1, 0)))", "1,1,2"},
        {"V(MathRayPlaneIntersect(Vector(1, 5, 2), Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 1, 0)))", "0,0,0"},
        {"MathDoRayAndPlaneIntersect(Vector(1, 5, 2), Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 1, 0))", "false"},
        {"MathDoRayAndPlaneIntersect(nil, Vector(1, 1, 0), nil, Vector(0, 1, 0))", "true"},
    });
}

TEST_F(VectorScripts, InPlaceFormsReturnTheirTableAndTheOthersChangeNothing)
{
    // "r == a" holds when both names refer to one table, and V(a) then shows that the caller's
    // table took the new values. VectorSet must leave other fields alone, hence the name that is
    // kept. The last chunk throws every result away and passes the same table as both arguments,
    // so a function that wrote to either one would spoil "3,0,4".
    ExpectAll({
        {"local a = Vector(1, 2, 3) local r = VectorAddInPlace(a, Vector(1, 1, 1)) return r == a, V(a)", "true,2,3,4"},
        {"local a = Vector(1, 2, 3) local r = VectorSubtractInPlace(a, Vector(1, 1, 1)) return r == a, V(a)", "true,0,1,2"},
        {"local a = Vector(1, 2, 3) local r = VectorScaleInPlace(a, -1) return r == a, V(a)", "true,-1,-2,-3"},
        {"local a = Vector(1, 2, 3) local r = VectorNegateInPlace(a) return r == a, V(a)", "true,-1,-2,-3"},
        {"local a = Vector(1, 0, 0) local r = VectorCrossInPlace(a, Vector(0, 1, 0)) return r == a, V(a)", "true,0,0,1"},
        {"local a = Vector(0, 0, 9) local r = VectorNormalizeInPlace(a) return r == a, V(a)", "true,0,0,1"},
        {"local a = Vector(0, 0, 9) local r = VectorSetLengthInPlace(a, 2) return r == a, V(a)", "true,0,0,2"},
        {"local t = {name = 'kept'} local r = VectorSet(t, 7, 8, 9) return r == t, V(t), t.name", "true,7,8,9,kept"},
        {"local a, b = Vector(1, 2, 3), Vector(4, 5, 6) local r = VectorAdd(a, b) return r ~= a, V(a), V(b)",
         "true,1,2,3,4,5,6"},
        {"local a = Vector(3, 0, 4) VectorNormalize(a) VectorSetLength(a, 1) VectorScale(a, 2) VectorNegate(a)"
         " VectorCross(a, a) VectorProject(a, a) MathRotateAroundAxis(a, a, 5) MathGetEulars(a) return V(a)",
         "3,0,4"},
    });
}

TEST_F(VectorScripts, BadVectorsCountAsZeroAndOnlyInPlaceFormsRaise)
{
    // The argument "true" is read as (0,0,0), so the sum is the other vector and the script
    // carries on.
    EXPECT_EQ(Eval("V(VectorAdd(true, Vector(1, 2, 3)))"), "1,2,3");
    EXPECT_EQ(mCapture.Count("Vector3 parameter is not a string or lua table!"), 1u);
    // With the count above, this shows that the bad argument is reported once and nothing else is
    // raised on that channel.
    EXPECT_EQ(LinesOn("ScriptError").size(), 1u);
    // The in-place forms assign to their first argument: anything but a table is the runtime's error.
    const std::string error = Run("VectorAddInPlace(nil, Vector(1, 2, 3))");
    // Run returns the error text, and an empty string means success, so the wording can be
    // searched here.
    EXPECT_NE(error.find("attempt to index"), std::string::npos) << error;
    EXPECT_NE(Run("VectorSet(7, 1, 2, 3)"), "");
}

} // namespace
