#pragma once
// A named set of a scene's lights, in the order they joined; the group never owns a light. For a
// point in the world (something being drawn) it chooses which of its turned-on lights should light
// it: the nearest of each type, by fixed rules. Once a frame it compares its lights' positions and
// "Light Turned On" states with those it kept and counts every change in mVersion, so that shading
// code keeps an earlier choice until the version moves.
//
// Main thread only.

#include "foundation/DCArray.h"
#include "foundation/ListNode.h"
#include "foundation/Periodic.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class LightInstance;

// What a light must reach to light a drawn thing. Asked, while lights are chosen for it, of each
// light that could take a slot: a light that lights none of the thing must not push out one that
// lights it.
class LightReach {
public:
    // Whether a light at this world position, shining up to `reach` units, lights some of the thing.
    virtual bool IsReachedFrom(const Vector3& position, float reach) const = 0;

protected:
    ~LightReach() = default;
};

// A thing known only by a sphere about a world point; a radius that is not a finite number leaves
// its size unknown, so that every light reaches it, and a negative one is the point itself.
class SphereLightReach final : public LightReach {
public:
    SphereLightReach(const Vector3& centre, float radius) : mCentre(centre), mRadius(radius) {}
    bool IsReachedFrom(const Vector3& position, float reach) const override;

private:
    Vector3 mCentre;
    float mRadius;
};

class LightGroup : public Periodic, public ListNode<LightGroup, 0> {
public:
    LightGroup() = default;
    ~LightGroup() override;
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    void AddLight(LightInstance* light);
    // Every occurrence of the light; a light not in the group changes nothing.
    void RemoveLight(LightInstance* light);
    void RemoveAllLights();
    bool ContainsLight(const LightInstance* light) const;
    const std::vector<LightInstance*>& GetLights() const { return mLights; }

    // The frame's comparison: positions, then turned-on states; then the list counts as unchanged.
    void PeriodicCall() override;
    void UpdatePositions();
    void UpdateTurnedOnStates();

    // ---- Choices for a point; only turned-on lights take part ----
    // The nearest type-0 light within 1000000; out keeps its value when there is none.
    void NearestType0Light(const Vector3& point, LightInstance*& out) const;
    // The nearest type-2 light, or null.
    void NearestType2Light(const Vector3& point, LightInstance*& out) const;
    // The two nearest type-1 lights, nearest first; each keeps its value until a light takes its
    // slot, and of equal distances the light that joined first wins. With inRange a light beyond
    // its maximum distance ranks at 9999999 and one within its minimum at 0.
    void NearestType1Lights2(const Vector3& point, LightInstance*& first, LightInstance*& second,
                             bool inRange) const;
    // The same with three slots, all null first.
    void NearestType1Lights3(const Vector3& point, LightInstance*& first, LightInstance*& second,
                             LightInstance*& third, bool inRange) const;
    // The type-1 lights that reach the drawn thing, ranked from the point as NearestType1Lights3
    // ranks them, into the first `count` slots (at most 3), the rest null.
    void ReachingType1Lights(const Vector3& point, const LightReach& reach, bool inRange, LightInstance* (&out)[3],
                             int count) const;
    // The nearest type-1 and type-0 bump lights; without a type-1 one, bump1 is the type-0 one.
    void NearestBumpLights(const Vector3& point, LightInstance*& bump1, LightInstance*& bump0) const;
    // The two main lights, the type-0 light and the bump light; a second main light that is the
    // bump light becomes the first.
    void SelectLights(const Vector3& point, LightInstance*& main1, LightInstance*& main2, LightInstance*& light0,
                      LightInstance*& bump) const;
    void SelectThreeLights(const Vector3& point, LightInstance*& main1, LightInstance*& main2,
                           LightInstance*& main3, LightInstance*& light0, LightInstance*& bump) const;
    // Three main lights with the gaps closed, the brightest (dimmer times intensity) first, and
    // the type-0 light.
    void SelectLightsByBrightness(const Vector3& point, LightInstance*& main1, LightInstance*& main2,
                                  LightInstance*& main3, LightInstance*& light0, bool inRange) const;

    String mName;
    std::vector<LightInstance*> mLights;
    DCArray<Vector3> mPositions;
    DCArray<bool> mTurnedOnStates;
    int32_t mVersion = 0;
    bool mbChanged = false;

private:
    template <class T, class Read, class Differs>
    void UpdateKept(DCArray<T>& kept, Read read, Differs differs);
    // The nearest turned-on light of the type closer than best; out is left alone without one.
    void NearestOfType(const Vector3& point, int32_t type, float best, LightInstance*& out) const;
};
