/*
 * Keeps a list of light pointers and picks from it the turned-on lights that should light a given
 * point. A choice walks the list once, holding the best distance so far for each slot, and the
 * combined choices run several such walks and then reorder the results. They read the lights as
 * they are at that moment, not the kept copies. Those copies serve the frame's comparison, which
 * raises a version number when a light moved, was switched or the list changed. Because equal
 * distances go to the earlier entry, the order of the list is part of the result.
 */
#include "scene/LightGroup.h"

#include "foundation/Heap.h"
#include "scene/Agent.h"
#include "scene/LightInstance.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Where a light is measured from: its agent's node, whatever the light type.
inline Vector3 WorldPosition(const LightInstance& light)
{
    // A light without an agent counts as standing at the world origin and still competes for
    // slots.
    return light.mpAgent ? light.mpAgent->GetWorldPosition() : Vector3(0.0f, 0.0f, 0.0f);
}

inline bool Takes(const LightInstance& light, int32_t type)
{
    return light.mbTurnedOn && light.mLightType.mLightType == type;
}

// The light must not be null; SelectLightsByBrightness tests each one before it gets here.
inline float Brightness(const LightInstance* light)
{
    return light->mDimmer * light->mIntensity;
}

// The distance that ranks a type-1 light: with inRange, 0 inside the minimum distance, the excess
// over it up to the maximum, and beyond the maximum a value just under the slots' start, so that
// such a light still takes a slot that nothing nearer takes.
inline float RankDistance(const LightInstance& light, const Vector3& point, bool inRange)
{
    float d = Distance(point, WorldPosition(light));
    // With a minimum of 2 and a maximum of 10, a light at distance 1.5 ranks 0, at 5 it ranks 3,
    // at 10 it ranks 8 and at 10.5 it ranks 9999999. Lights beyond their maximum all tie, so the
    // one that joined first goes ahead.
    if (inRange) {
        if (d > light.mMaxDistance)
            d = 9999999.0f;
        else if (d > light.mMinDistance)
            d -= light.mMinDistance;
        else
            d = 0.0f;
    }
    return d;
}

} // namespace

LightGroup::~LightGroup()
{
    RemoveAllLights();
}

// Being noexcept, it may return null, and the new expression then yields null without running the
// constructor.
void* LightGroup::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void LightGroup::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Duplicates are not filtered: a light added twice has two entries, and RemoveLight takes out
// both.
void LightGroup::AddLight(LightInstance* light)
{
    mLights.push_back(light);
    mbChanged = true;
}

void LightGroup::RemoveLight(LightInstance* light)
{
    // Leaving here keeps mbChanged as it was, so removing a stranger does not make the kept copies
    // be taken again.
    if (!ContainsLight(light))
        return;
    // std::remove keeps the other lights in their order, which decides ties between equal
    // distances.
    mLights.erase(std::remove(mLights.begin(), mLights.end(), light), mLights.end());
    mbChanged = true;
}

void LightGroup::RemoveAllLights()
{
    mLights.clear();
    mbChanged = true;
}

bool LightGroup::ContainsLight(const LightInstance* light) const
{
    return std::find(mLights.begin(), mLights.end(), light) != mLights.end();
}

// ---- The frame's comparison ----

void LightGroup::PeriodicCall()
{
    // Both comparisons read mbChanged, so it is cleared only after the second. A changed list
    // therefore raises mVersion by two, once for each kept array.
    UpdatePositions();
    UpdateTurnedOnStates();
    mbChanged = false;
}

// A changed list (or one whose size no longer matches) is taken again whole, raising the version
// once; otherwise each light whose value differs from the kept one raises it and is kept anew.
template <class T, class Read, class Differs>
void LightGroup::UpdateKept(DCArray<T>& kept, Read read, Differs differs)
{
    const int count = int(mLights.size());
    // The size alone is not enough: one light removed and another added leaves the count equal,
    // while kept[i] would no longer belong to mLights[i].
    if (mbChanged || kept.GetSize() != count) {
        ++mVersion;
        kept.ClearElements();
        for (const LightInstance* light : mLights)
            kept.AppendElement(read(*light));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const T value = read(*mLights[size_t(i)]);
        // Without a list change each differing light counts by itself, so two moved lights out of
        // five raise the version by two.
        if (differs(value, kept[i])) {
            ++mVersion;
            kept[i] = value;
        }
    }
}

void LightGroup::UpdatePositions()
{
    // The limit is a squared distance, so a move of about 0.0001 units counts. Smaller moves leave
    // the kept position alone and are measured from it again next frame, so a slow drift is
    // noticed once it adds up.
    UpdateKept(mPositions, [](const LightInstance& light) { return WorldPosition(light); },
               [](const Vector3& a, const Vector3& b) { return DistanceSquared(a, b) >= 1e-8f; });
}

void LightGroup::UpdateTurnedOnStates()
{
    UpdateKept(mTurnedOnStates, [](const LightInstance& light) { return light.mbTurnedOn; },
               [](bool a, bool b) { return a != b; });
}

// ---- Choices ----

void LightGroup::NearestType0Light(const Vector3& point, LightInstance*& out) const
{
    NearestOfType(point, 0, 1000000.0f, out);
}

void LightGroup::NearestType2Light(const Vector3& point, LightInstance*& out) const
{
    out = nullptr;
    NearestOfType(point, 2, 10000000.0f, out);
}

// The best parameter is both the range limit and the running minimum. The strict comparison lets
// the earlier of two equally near lights win.
void LightGroup::NearestOfType(const Vector3& point, int32_t type, float best, LightInstance*& out) const
{
    for (LightInstance* light : mLights) {
        if (!Takes(*light, type))
            continue;
        const float d = Distance(point, WorldPosition(*light));
        if (d < best) {
            best = d;
            out = light;
        }
    }
}

void LightGroup::NearestType1Lights2(const Vector3& point, LightInstance*& first, LightInstance*& second,
                                     bool inRange) const
{
    float d1 = 10000000.0f;
    float d2 = 10000000.0f;
    for (LightInstance* light : mLights) {
        if (!Takes(*light, 1))
            continue;
        const float d = RankDistance(*light, point, inRange);
        if (!(d < d2))
            continue;
        // With ranks 5, 3, 4 in list order, 5 takes the first slot, 3 pushes it into the second,
        // and 4 then replaces 5 there. The result is 3 and 4.
        if (d < d1) {
            second = first;
            d2 = d1;
            first = light;
            d1 = d;
        } else {
            second = light;
            d2 = d;
        }
    }
}

void LightGroup::NearestType1Lights3(const Vector3& point, LightInstance*& first, LightInstance*& second,
                                     LightInstance*& third, bool inRange) const
{
    LightInstance** slots[3] = {&first, &second, &third};
    float best[3] = {10000000.0f, 10000000.0f, 10000000.0f};
    first = second = third = nullptr;
    for (LightInstance* light : mLights) {
        if (!Takes(*light, 1))
            continue;
        const float d = RankDistance(*light, point, inRange);
        int at = 0;
        // Finds the first slot this light beats. With ranks 2 and 6 held and the third slot empty,
        // a light at 4 stops at slot 1; 6 moves to slot 2 and 2 stays. A NaN distance beats no
        // slot and is dropped.
        while (at < 3 && !(d < best[at]))
            ++at;
        if (at == 3)
            continue;
        // Runs from the back, since going forward would copy one light over all the later slots.
        for (int i = 2; i > at; --i) {
            *slots[i] = *slots[i - 1];
            best[i] = best[i - 1];
        }
        *slots[at] = light;
        best[at] = d;
    }
}

bool SphereLightReach::IsReachedFrom(const Vector3& position, float reach) const
{
    if (!std::isfinite(mRadius))
        return true;
    // Measures to the nearest point of the sphere. For radius 2 and reach 5, a light 6.5 from the
    // centre gives 4.5 and reaches it, while one at exactly 7 gives 5 and does not.
    return Distance(mCentre, position) - std::max(mRadius, 0.0f) < reach;
}

void LightGroup::ReachingType1Lights(const Vector3& point, const LightReach& reach, bool inRange,
                                     LightInstance* (&out)[3], int count) const
{
    // A count of zero or less gives three nulls, and the reach is then never asked. Slots from
    // count onwards stay null.
    count = std::clamp(count, 0, 3);
    float best[3] = {10000000.0f, 10000000.0f, 10000000.0f};
    out[0] = out[1] = out[2] = nullptr;
    for (LightInstance* light : mLights) {
        if (!Takes(*light, 1))
            continue;
        const float d = RankDistance(*light, point, inRange);
        int at = 0;
        while (at < count && !(d < best[at]))
            ++at;
        // Whether it reaches is asked last, of a light that would take a slot: it may cost a walk
        // over the thing's vertices.
        if (at == count || !reach.IsReachedFrom(WorldPosition(*light), light->mMaxDistance))
            continue;
        for (int i = count - 1; i > at; --i) {
            out[i] = out[i - 1];
            best[i] = best[i - 1];
        }
        out[at] = light;
        best[at] = d;
    }
}

void LightGroup::NearestBumpLights(const Vector3& point, LightInstance*& bump1, LightInstance*& bump0) const
{
    bump1 = nullptr;
    bump0 = nullptr;
    // These are squared distances, which rank alike without a square root; 1e16 stands for a range
    // of 1e8 units.
    float best1 = 1e16f;
    float best0 = 1e16f;
    for (LightInstance* light : mLights) {
        if (!light->mbTurnedOn || !light->mbBumpLight)
            continue;
        const int32_t type = light->mLightType.mLightType;
        if (type != 0 && type != 1)
            continue;
        const float d = DistanceSquared(point, WorldPosition(*light));
        if (type == 1 && d < best1) {
            best1 = d;
            bump1 = light;
        } else if (type == 0 && d < best0) {
            best0 = d;
            bump0 = light;
        }
    }
    // A type-1 bump light wins at any distance within range, even if a type-0 one is nearer. In
    // the fallback both results point to the same light.
    if (bump1 == nullptr)
        bump1 = bump0;
}

// The caller must set main1, main2 and light0 beforehand, because they are written only when a
// light takes the slot. The bump result is always written.
void LightGroup::SelectLights(const Vector3& point, LightInstance*& main1, LightInstance*& main2,
                              LightInstance*& light0, LightInstance*& bump) const
{
    NearestType1Lights2(point, main1, main2, false);
    NearestType0Light(point, light0);
    LightInstance* bump0 = nullptr;
    NearestBumpLights(point, bump, bump0);
    if (main2 == bump)
        std::swap(main1, main2);
}

// The main lights are nulled by the three-slot choice, but light0 still needs a value from the
// caller.
void LightGroup::SelectThreeLights(const Vector3& point, LightInstance*& main1, LightInstance*& main2,
                                   LightInstance*& main3, LightInstance*& light0, LightInstance*& bump) const
{
    NearestType1Lights3(point, main1, main2, main3, false);
    NearestType0Light(point, light0);
    LightInstance* bump0 = nullptr;
    NearestBumpLights(point, bump, bump0);
    if (main2 == bump)
        std::swap(main1, main2);
}

void LightGroup::SelectLightsByBrightness(const Vector3& point, LightInstance*& main1, LightInstance*& main2,
                                          LightInstance*& main3, LightInstance*& light0, bool inRange) const
{
    NearestType1Lights3(point, main1, main2, main3, inRange);
    NearestType0Light(point, light0);
    if (main2 == nullptr) {
        main2 = main3;
        main3 = nullptr;
    }
    if (main1 == nullptr) {
        main1 = main2;
        main2 = main3;
        main3 = nullptr;
        if (main1 == nullptr)
            return;
    }
    // Two exchanges bring the brightest to the front without sorting the other two: brightness 1,
    // 2, 3 becomes 2, 1, 3 and then 3, 1, 2. Of equally bright lights the one already in front
    // stays.
    if (main2 != nullptr && Brightness(main2) > Brightness(main1))
        std::swap(main1, main2);
    if (main3 != nullptr && Brightness(main3) > Brightness(main1))
        std::swap(main1, main3);
}
