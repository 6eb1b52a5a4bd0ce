// The vector and math script functions: three-component vector arithmetic in single precision,
// in a copying form and an in-place form (which writes the result into the table it was given and
// returns that very table), and a few geometric queries. A vector argument that is not one is
// reported by the conversion and counts as (0, 0, 0).
#include "foundation/Polar.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cmath>

extern "C" {
#include "lua.h"
}

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kShortest = 1e-20f;

const Vector3 kAxisX(1.0f, 0.0f, 0.0f);
const Vector3 kAxisY(0.0f, 1.0f, 0.0f);
const Vector3 kAxisZ(0.0f, 0.0f, 1.0f);

// One call's vector arguments and results. The field names are pushed once, above every
// argument, and reused: tables, by far the most common arguments, are read here, anything else
// through the script manager's converter; results are new tables made with room for the three
// fields.
class VectorCall {
public:
    explicit VectorCall(lua_State* L) : mL(L), mNames(lua_gettop(L) + 1)
    {
        // Argument 1 is always a slot of its own: an in-place form given nothing assigns to nil.
        if (mNames == 1) {
            lua_pushnil(L);
            mNames = 2;
        }
        ScriptManager::PushName(L, ScriptManager::kNameX);
        ScriptManager::PushName(L, ScriptManager::kNameY);
        ScriptManager::PushName(L, ScriptManager::kNameZ);
    }
    Vector3 operator()(int index) const
    {
        Vector3 v;
        if (lua_type(mL, index) != LUA_TTABLE) {
            ScriptManager::ToVector3(mL, index, v);
            return v;
        }
        v.x = Field(index, 0);
        v.y = Field(index, 1);
        v.z = Field(index, 2);
        return v;
    }
    // The result on top of the stack; what lies below it is not returned.
    int Return(const Vector3& v) const
    {
        lua_createtable(mL, 0, 3);
        const int table = lua_gettop(mL);
        SetField(table, 0, v.x, false);
        SetField(table, 1, v.y, false);
        SetField(table, 2, v.z, false);
        return 1;
    }
    // Writes v into the fields of argument 1 by ordinary assignment (anything but a table raises
    // the runtime's indexing error) and returns that argument.
    int ReturnInPlace(const Vector3& v) const
    {
        SetField(1, 0, v.x, true);
        SetField(1, 1, v.y, true);
        SetField(1, 2, v.z, true);
        lua_pushvalue(mL, 1);
        return 1;
    }

private:
    float Field(int table, int name) const
    {
        lua_pushvalue(mL, mNames + name);
        lua_gettable(mL, table);
        const float value = float(lua_tonumber(mL, -1));
        lua_pop(mL, 1);
        return value;
    }
    void SetField(int table, int name, float value, bool assign) const
    {
        lua_pushvalue(mL, mNames + name);
        lua_pushnumber(mL, lua_Number(value));
        // A table just made has no metatable: assignment and a raw store are the same there.
        if (assign)
            lua_settable(mL, table);
        else
            lua_rawset(mL, table);
    }

    lua_State* mL;
    int mNames;
};

float NumberArg(lua_State* L, int index)
{
    return float(lua_tonumber(L, index));
}

int PushResult(lua_State* L, float number)
{
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(number));
    return 1;
}

int PushResult(lua_State* L, bool value)
{
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

// v scaled to the length; a vector shorter than 1e-20 stays as it is.
Vector3 WithLength(const Vector3& v, float length)
{
    const float current = v.Length();
    if (current < kShortest)
        return v;
    const float scale = length / current;
    return Vector3(v.x * scale, v.y * scale, v.z * scale);
}

// The signed angle (radians) from a to b about the axis: positive for a counter-clockwise turn.
float AngleDelta(const VectorCall& vectors, const Vector3& axis)
{
    const Vector3 a = WithLength(vectors(1), 1.0f);
    const Vector3 b = WithLength(vectors(2), 1.0f);
    return std::atan2(Dot(axis, Cross(a, b)), Dot(a, b));
}

// Vector([x, y [, z]] or [vector]) → a new vector table {x, y, z}: a copy of a vector, from two or
// three numbers (z = 0), or zero; more than three arguments come back unchanged.
int luaVector(lua_State* L)
{
    const int count = lua_gettop(L);
    // Nothing is built from more than three: the arguments come back as they are.
    if (count > 3)
        return count;
    const VectorCall vectors(L);
    switch (count) {
    case 1:
        return vectors.Return(vectors(1));
    case 2:
        return vectors.Return(Vector3(NumberArg(L, 1), NumberArg(L, 2), 0.0f));
    case 3:
        return vectors.Return(Vector3(NumberArg(L, 1), NumberArg(L, 2), NumberArg(L, 3)));
    default:
        return vectors.Return(Vector3());
    }
}

// VectorSet(vector, x, y, z) → the vector, its fields set.
int luaVectorSet(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(Vector3(NumberArg(L, 2), NumberArg(L, 3), NumberArg(L, 4)));
}

// VectorAdd(a, b) → a new vector a + b.
int luaVectorAdd(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(vectors(1) + vectors(2));
}

// VectorAddInPlace(a, b) → a, set to a + b.
int luaVectorAddInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(vectors(1) + vectors(2));
}

// VectorSubtract(a, b) → a new vector a − b.
int luaVectorSubtract(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(vectors(1) - vectors(2));
}

// VectorSubtractInPlace(a, b) → a, set to a − b.
int luaVectorSubtractInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(vectors(1) - vectors(2));
}

// VectorScale(vector, number) → a new scaled vector.
int luaVectorScale(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(vectors(1) * NumberArg(L, 2));
}

// VectorScaleInPlace(vector, number) → the vector, scaled.
int luaVectorScaleInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(vectors(1) * NumberArg(L, 2));
}

// VectorNegate(vector) → a new negated vector.
int luaVectorNegate(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(-vectors(1));
}

// VectorNegateInPlace(vector) → the vector, negated.
int luaVectorNegateInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(-vectors(1));
}

// VectorCross(a, b) → a new vector a × b.
int luaVectorCross(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(Cross(vectors(1), vectors(2)));
}

// VectorCrossInPlace(a, b) → a, set to a × b.
int luaVectorCrossInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(Cross(vectors(1), vectors(2)));
}

// VectorDot(a, b) → the number a · b.
int luaVectorDot(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, Dot(vectors(1), vectors(2)));
}

// VectorLength(vector) → its length.
int luaVectorLength(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, vectors(1).Length());
}

// VectorLengthSq(vector) → its squared length.
int luaVectorLengthSq(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, vectors(1).LengthSquared());
}

// VectorDistance(a, b) → the distance between the points.
int luaVectorDistance(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, (vectors(1) - vectors(2)).Length());
}

// VectorDistanceSq(a, b) → the squared distance between the points.
int luaVectorDistanceSq(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, (vectors(1) - vectors(2)).LengthSquared());
}

// VectorNormalize(vector [, length = 1]) → a new vector in the same direction with that length.
int luaVectorNormalize(lua_State* L)
{
    const float length = lua_gettop(L) >= 2 ? NumberArg(L, 2) : 1.0f;
    const VectorCall vectors(L);
    return vectors.Return(WithLength(vectors(1), length));
}

// VectorNormalizeInPlace(vector) → the vector, scaled to length 1.
int luaVectorNormalizeInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(WithLength(vectors(1), 1.0f));
}

// VectorSetLength(vector, length) → a new vector in the same direction with that length.
int luaVectorSetLength(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.Return(WithLength(vectors(1), NumberArg(L, 2)));
}

// VectorSetLengthInPlace(vector, length) → the vector, scaled to that length.
int luaVectorSetLengthInPlace(lua_State* L)
{
    const VectorCall vectors(L);
    return vectors.ReturnInPlace(WithLength(vectors(1), NumberArg(L, 2)));
}

// VectorProject(a, b) → a new vector, a projected onto b.
// A zero b gives 0 / 0: every component NaN.
int luaVectorProject(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 a = vectors(1);
    const Vector3 b = vectors(2);
    return vectors.Return(b * (Dot(a, b) / Dot(b, b)));
}

// VectorCompare(a, b) → true when the vectors are equal within a small tolerance.
int luaVectorCompare(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 d = vectors(1) - vectors(2);
    return PushResult(L, Dot(d, d) < 1e-8f);
}

// VectorIsFinite(vector) → false when a component is NaN.
// Only NaN counts: an infinite component is finite here.
int luaVectorIsFinite(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 v = vectors(1);
    return PushResult(L, !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z));
}

// VectorGetPitchDelta(a, b) → the signed angle in radians from a to b about the x axis.
int luaVectorGetPitchDelta(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, AngleDelta(vectors, kAxisX));
}

// VectorGetYawDelta(a, b) → the signed angle in radians from a to b about the y axis.
int luaVectorGetYawDelta(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, AngleDelta(vectors, kAxisY));
}

// VectorGetRollDelta(a, b) → the signed angle in radians from a to b about the z axis.
int luaVectorGetRollDelta(lua_State* L)
{
    const VectorCall vectors(L);
    return PushResult(L, AngleDelta(vectors, kAxisZ));
}

// MathPointLineDistance(point, a, b) → the distance from the point to the line through a and b.
// The line through a and b is infinite; when they coincide the result is 0 / 0, NaN.
int luaMathPointLineDistance(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 p = vectors(1);
    const Vector3 a = vectors(2);
    const Vector3 e = vectors(3) - a;
    return PushResult(L, std::sqrt(Cross(a - p, e).LengthSquared() / e.LengthSquared()));
}

// MathRotateAroundAxis(vector, axis, degrees) → a new vector, the vector rotated about the axis.
// The axis is not normalised first: only the quaternion is.
int luaMathRotateAroundAxis(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 v = vectors(1);
    const Vector3 axis = vectors(2);
    const float half = NumberArg(L, 3) * kDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    Quaternion q(s * axis.x, s * axis.y, s * axis.z, std::cos(half));
    q.Normalize();
    Vector3 rotated;
    Quaternion::RotateVector(rotated, v, q);
    return vectors.Return(rotated);
}

// MathGetEulars(direction) → a new vector (pitch, yaw, 0) in degrees of the direction.
int luaMathGetEulars(lua_State* L)
{
    const VectorCall vectors(L);
    Polar polar;
    polar.SetFromVector3(WithLength(vectors(1), 1.0f));
    return vectors.Return(Vector3(polar.mPhi * kRadiansToDegrees, polar.mTheta * kRadiansToDegrees, 0.0f));
}

// MathRayPlaneIntersect(origin, direction, plane point, plane normal) → the point where the line
// meets the plane; zero when they are parallel.
// The line through o is used both ways: an intersection behind o counts too.
int luaMathRayPlaneIntersect(lua_State* L)
{
    const VectorCall vectors(L);
    const Vector3 o = vectors(1);
    const Vector3 d = vectors(2);
    const Vector3 p = vectors(3);
    const Vector3 n = vectors(4);
    const float f = Dot(n, d);
    if (f == 0.0f)
        return vectors.Return(Vector3());
    const float t = (Dot(n, o) - Dot(n, p)) / f;
    return vectors.Return(o - d * t);
}

// MathDoRayAndPlaneIntersect(origin, direction, plane point, plane normal) → true unless the line
// is parallel to the plane.
// o and p are read (and reported when they are no vectors) but not needed.
int luaMathDoRayAndPlaneIntersect(lua_State* L)
{
    const VectorCall vectors(L);
    vectors(1);
    const Vector3 d = vectors(2);
    vectors(3);
    const Vector3 n = vectors(4);
    return PushResult(L, Dot(n, d) != 0.0f);
}

ScriptFunctionGroup sVectorGroup;
ScriptRegistration sVector(sVectorGroup, luaVector, "Vector");
ScriptRegistration sVectorSet(sVectorGroup, luaVectorSet, "VectorSet");
ScriptRegistration sVectorAdd(sVectorGroup, luaVectorAdd, "VectorAdd");
ScriptRegistration sVectorAddInPlace(sVectorGroup, luaVectorAddInPlace, "VectorAddInPlace");
ScriptRegistration sVectorSubtract(sVectorGroup, luaVectorSubtract, "VectorSubtract");
ScriptRegistration sVectorSubtractInPlace(sVectorGroup, luaVectorSubtractInPlace, "VectorSubtractInPlace");
ScriptRegistration sVectorScale(sVectorGroup, luaVectorScale, "VectorScale");
ScriptRegistration sVectorScaleInPlace(sVectorGroup, luaVectorScaleInPlace, "VectorScaleInPlace");
ScriptRegistration sVectorNegate(sVectorGroup, luaVectorNegate, "VectorNegate");
ScriptRegistration sVectorNegateInPlace(sVectorGroup, luaVectorNegateInPlace, "VectorNegateInPlace");
ScriptRegistration sVectorCross(sVectorGroup, luaVectorCross, "VectorCross");
ScriptRegistration sVectorCrossInPlace(sVectorGroup, luaVectorCrossInPlace, "VectorCrossInPlace");
ScriptRegistration sVectorDot(sVectorGroup, luaVectorDot, "VectorDot");
ScriptRegistration sVectorLength(sVectorGroup, luaVectorLength, "VectorLength");
ScriptRegistration sVectorLengthSq(sVectorGroup, luaVectorLengthSq, "VectorLengthSq");
ScriptRegistration sVectorDistance(sVectorGroup, luaVectorDistance, "VectorDistance");
ScriptRegistration sVectorDistanceSq(sVectorGroup, luaVectorDistanceSq, "VectorDistanceSq");
ScriptRegistration sVectorNormalize(sVectorGroup, luaVectorNormalize, "VectorNormalize");
ScriptRegistration sVectorNormalizeInPlace(sVectorGroup, luaVectorNormalizeInPlace, "VectorNormalizeInPlace");
ScriptRegistration sVectorSetLength(sVectorGroup, luaVectorSetLength, "VectorSetLength");
ScriptRegistration sVectorSetLengthInPlace(sVectorGroup, luaVectorSetLengthInPlace, "VectorSetLengthInPlace");
ScriptRegistration sVectorProject(sVectorGroup, luaVectorProject, "VectorProject");
ScriptRegistration sVectorCompare(sVectorGroup, luaVectorCompare, "VectorCompare");
ScriptRegistration sVectorIsFinite(sVectorGroup, luaVectorIsFinite, "VectorIsFinite");
ScriptRegistration sVectorGetPitchDelta(sVectorGroup, luaVectorGetPitchDelta, "VectorGetPitchDelta");
ScriptRegistration sVectorGetYawDelta(sVectorGroup, luaVectorGetYawDelta, "VectorGetYawDelta");
ScriptRegistration sVectorGetRollDelta(sVectorGroup, luaVectorGetRollDelta, "VectorGetRollDelta");
ScriptRegistration sMathPointLineDistance(sVectorGroup, luaMathPointLineDistance, "MathPointLineDistance");
ScriptRegistration sMathRotateAroundAxis(sVectorGroup, luaMathRotateAroundAxis, "MathRotateAroundAxis");
ScriptRegistration sMathGetEulars(sVectorGroup, luaMathGetEulars, "MathGetEulars");
ScriptRegistration sMathRayPlaneIntersect(sVectorGroup, luaMathRayPlaneIntersect, "MathRayPlaneIntersect");
ScriptRegistration sMathDoRayAndPlaneIntersect(sVectorGroup, luaMathDoRayAndPlaneIntersect, "MathDoRayAndPlaneIntersect");

} // namespace
