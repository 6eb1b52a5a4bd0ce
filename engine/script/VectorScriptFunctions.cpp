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

Vector3 VectorArg(lua_State* L, int index)
{
    Vector3 v;
    ScriptManager::ToVector3(L, index, v);
    return v;
}

float NumberArg(lua_State* L, int index)
{
    return float(lua_tonumber(L, index));
}

int PushResult(lua_State* L, const Vector3& v)
{
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, v);
    return 1;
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

void SetField(lua_State* L, ScriptManager::CachedName name, float value)
{
    ScriptManager::PushName(L, name);
    lua_pushnumber(L, lua_Number(value));
    lua_settable(L, 1);
}

// Writes v into the fields of argument 1 by ordinary assignment (anything but a table raises the
// runtime's indexing error) and returns that argument.
int ReturnInPlace(lua_State* L, const Vector3& v)
{
    lua_settop(L, 1);
    SetField(L, ScriptManager::kNameX, v.x);
    SetField(L, ScriptManager::kNameY, v.y);
    SetField(L, ScriptManager::kNameZ, v.z);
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
float AngleDelta(lua_State* L, const Vector3& axis)
{
    const Vector3 a = WithLength(VectorArg(L, 1), 1.0f);
    const Vector3 b = WithLength(VectorArg(L, 2), 1.0f);
    return std::atan2(Dot(axis, Cross(a, b)), Dot(a, b));
}

int luaVector(lua_State* L)
{
    switch (lua_gettop(L)) {
    case 0:
        return PushResult(L, Vector3());
    case 1:
        return PushResult(L, VectorArg(L, 1));
    case 2:
        return PushResult(L, Vector3(NumberArg(L, 1), NumberArg(L, 2), 0.0f));
    case 3:
        return PushResult(L, Vector3(NumberArg(L, 1), NumberArg(L, 2), NumberArg(L, 3)));
    default:
        // Nothing is built from more than three: the arguments come back as they are.
        return lua_gettop(L);
    }
}

int luaVectorSet(lua_State* L)
{
    return ReturnInPlace(L, Vector3(NumberArg(L, 2), NumberArg(L, 3), NumberArg(L, 4)));
}

int luaVectorAdd(lua_State* L)
{
    return PushResult(L, VectorArg(L, 1) + VectorArg(L, 2));
}

int luaVectorAddInPlace(lua_State* L)
{
    return ReturnInPlace(L, VectorArg(L, 1) + VectorArg(L, 2));
}

int luaVectorSubtract(lua_State* L)
{
    return PushResult(L, VectorArg(L, 1) - VectorArg(L, 2));
}

int luaVectorSubtractInPlace(lua_State* L)
{
    return ReturnInPlace(L, VectorArg(L, 1) - VectorArg(L, 2));
}

int luaVectorScale(lua_State* L)
{
    return PushResult(L, VectorArg(L, 1) * NumberArg(L, 2));
}

int luaVectorScaleInPlace(lua_State* L)
{
    return ReturnInPlace(L, VectorArg(L, 1) * NumberArg(L, 2));
}

int luaVectorNegate(lua_State* L)
{
    return PushResult(L, -VectorArg(L, 1));
}

int luaVectorNegateInPlace(lua_State* L)
{
    return ReturnInPlace(L, -VectorArg(L, 1));
}

int luaVectorCross(lua_State* L)
{
    return PushResult(L, Cross(VectorArg(L, 1), VectorArg(L, 2)));
}

int luaVectorCrossInPlace(lua_State* L)
{
    return ReturnInPlace(L, Cross(VectorArg(L, 1), VectorArg(L, 2)));
}

int luaVectorDot(lua_State* L)
{
    return PushResult(L, Dot(VectorArg(L, 1), VectorArg(L, 2)));
}

int luaVectorLength(lua_State* L)
{
    return PushResult(L, VectorArg(L, 1).Length());
}

int luaVectorLengthSq(lua_State* L)
{
    return PushResult(L, VectorArg(L, 1).LengthSquared());
}

int luaVectorDistance(lua_State* L)
{
    return PushResult(L, (VectorArg(L, 1) - VectorArg(L, 2)).Length());
}

int luaVectorDistanceSq(lua_State* L)
{
    return PushResult(L, (VectorArg(L, 1) - VectorArg(L, 2)).LengthSquared());
}

int luaVectorNormalize(lua_State* L)
{
    const float length = lua_gettop(L) >= 2 ? NumberArg(L, 2) : 1.0f;
    return PushResult(L, WithLength(VectorArg(L, 1), length));
}

int luaVectorNormalizeInPlace(lua_State* L)
{
    return ReturnInPlace(L, WithLength(VectorArg(L, 1), 1.0f));
}

int luaVectorSetLength(lua_State* L)
{
    return PushResult(L, WithLength(VectorArg(L, 1), NumberArg(L, 2)));
}

int luaVectorSetLengthInPlace(lua_State* L)
{
    return ReturnInPlace(L, WithLength(VectorArg(L, 1), NumberArg(L, 2)));
}

// A zero b gives 0 / 0: every component NaN.
int luaVectorProject(lua_State* L)
{
    const Vector3 a = VectorArg(L, 1);
    const Vector3 b = VectorArg(L, 2);
    return PushResult(L, b * (Dot(a, b) / Dot(b, b)));
}

int luaVectorCompare(lua_State* L)
{
    const Vector3 d = VectorArg(L, 1) - VectorArg(L, 2);
    return PushResult(L, Dot(d, d) < 1e-8f);
}

// Only NaN counts: an infinite component is finite here.
int luaVectorIsFinite(lua_State* L)
{
    const Vector3 v = VectorArg(L, 1);
    return PushResult(L, !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z));
}

int luaVectorGetPitchDelta(lua_State* L)
{
    return PushResult(L, AngleDelta(L, kAxisX));
}

int luaVectorGetYawDelta(lua_State* L)
{
    return PushResult(L, AngleDelta(L, kAxisY));
}

int luaVectorGetRollDelta(lua_State* L)
{
    return PushResult(L, AngleDelta(L, kAxisZ));
}

// The line through a and b is infinite; when they coincide the result is 0 / 0, NaN.
int luaMathPointLineDistance(lua_State* L)
{
    const Vector3 p = VectorArg(L, 1);
    const Vector3 a = VectorArg(L, 2);
    const Vector3 e = VectorArg(L, 3) - a;
    return PushResult(L, std::sqrt(Cross(a - p, e).LengthSquared() / e.LengthSquared()));
}

// The axis is not normalised first: only the quaternion is.
int luaMathRotateAroundAxis(lua_State* L)
{
    const Vector3 v = VectorArg(L, 1);
    const Vector3 axis = VectorArg(L, 2);
    const float half = NumberArg(L, 3) * kDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    Quaternion q(s * axis.x, s * axis.y, s * axis.z, std::cos(half));
    q.Normalize();
    Vector3 rotated;
    Quaternion::RotateVector(rotated, v, q);
    return PushResult(L, rotated);
}

int luaMathGetEulars(lua_State* L)
{
    Polar polar;
    polar.SetFromVector3(WithLength(VectorArg(L, 1), 1.0f));
    return PushResult(L, Vector3(polar.mPhi * kRadiansToDegrees, polar.mTheta * kRadiansToDegrees, 0.0f));
}

// The line through o is used both ways: an intersection behind o counts too.
int luaMathRayPlaneIntersect(lua_State* L)
{
    const Vector3 o = VectorArg(L, 1);
    const Vector3 d = VectorArg(L, 2);
    const Vector3 p = VectorArg(L, 3);
    const Vector3 n = VectorArg(L, 4);
    const float f = Dot(n, d);
    if (f == 0.0f)
        return PushResult(L, Vector3());
    const float t = (Dot(n, o) - Dot(n, p)) / f;
    return PushResult(L, o - d * t);
}

// o and p are read (and reported when they are no vectors) but not needed.
int luaMathDoRayAndPlaneIntersect(lua_State* L)
{
    VectorArg(L, 1);
    const Vector3 d = VectorArg(L, 2);
    VectorArg(L, 3);
    const Vector3 n = VectorArg(L, 4);
    return PushResult(L, Dot(n, d) != 0.0f);
}

ScriptFunctionGroup sGroup;
ScriptRegistration sVector(sGroup, luaVector, "Vector");
ScriptRegistration sVectorSet(sGroup, luaVectorSet, "VectorSet");
ScriptRegistration sVectorAdd(sGroup, luaVectorAdd, "VectorAdd");
ScriptRegistration sVectorAddInPlace(sGroup, luaVectorAddInPlace, "VectorAddInPlace");
ScriptRegistration sVectorSubtract(sGroup, luaVectorSubtract, "VectorSubtract");
ScriptRegistration sVectorSubtractInPlace(sGroup, luaVectorSubtractInPlace, "VectorSubtractInPlace");
ScriptRegistration sVectorScale(sGroup, luaVectorScale, "VectorScale");
ScriptRegistration sVectorScaleInPlace(sGroup, luaVectorScaleInPlace, "VectorScaleInPlace");
ScriptRegistration sVectorNegate(sGroup, luaVectorNegate, "VectorNegate");
ScriptRegistration sVectorNegateInPlace(sGroup, luaVectorNegateInPlace, "VectorNegateInPlace");
ScriptRegistration sVectorCross(sGroup, luaVectorCross, "VectorCross");
ScriptRegistration sVectorCrossInPlace(sGroup, luaVectorCrossInPlace, "VectorCrossInPlace");
ScriptRegistration sVectorDot(sGroup, luaVectorDot, "VectorDot");
ScriptRegistration sVectorLength(sGroup, luaVectorLength, "VectorLength");
ScriptRegistration sVectorLengthSq(sGroup, luaVectorLengthSq, "VectorLengthSq");
ScriptRegistration sVectorDistance(sGroup, luaVectorDistance, "VectorDistance");
ScriptRegistration sVectorDistanceSq(sGroup, luaVectorDistanceSq, "VectorDistanceSq");
ScriptRegistration sVectorNormalize(sGroup, luaVectorNormalize, "VectorNormalize");
ScriptRegistration sVectorNormalizeInPlace(sGroup, luaVectorNormalizeInPlace, "VectorNormalizeInPlace");
ScriptRegistration sVectorSetLength(sGroup, luaVectorSetLength, "VectorSetLength");
ScriptRegistration sVectorSetLengthInPlace(sGroup, luaVectorSetLengthInPlace, "VectorSetLengthInPlace");
ScriptRegistration sVectorProject(sGroup, luaVectorProject, "VectorProject");
ScriptRegistration sVectorCompare(sGroup, luaVectorCompare, "VectorCompare");
ScriptRegistration sVectorIsFinite(sGroup, luaVectorIsFinite, "VectorIsFinite");
ScriptRegistration sVectorGetPitchDelta(sGroup, luaVectorGetPitchDelta, "VectorGetPitchDelta");
ScriptRegistration sVectorGetYawDelta(sGroup, luaVectorGetYawDelta, "VectorGetYawDelta");
ScriptRegistration sVectorGetRollDelta(sGroup, luaVectorGetRollDelta, "VectorGetRollDelta");
ScriptRegistration sMathPointLineDistance(sGroup, luaMathPointLineDistance, "MathPointLineDistance");
ScriptRegistration sMathRotateAroundAxis(sGroup, luaMathRotateAroundAxis, "MathRotateAroundAxis");
ScriptRegistration sMathGetEulars(sGroup, luaMathGetEulars, "MathGetEulars");
ScriptRegistration sMathRayPlaneIntersect(sGroup, luaMathRayPlaneIntersect, "MathRayPlaneIntersect");
ScriptRegistration sMathDoRayAndPlaneIntersect(sGroup, luaMathDoRayAndPlaneIntersect, "MathDoRayAndPlaneIntersect");

} // namespace
