#include "LightFixture.h"

#include "foundation/Periodic.h"

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace scenetest {
namespace {

using namespace lightkeys;

// One light of the test's set: where it stands and what its keys say.
struct LightSpec {
    const char* mpName;
    int mType;
    Vector3 mAt;
    bool mbBump = false;
    bool mbOn = true;
    float mMin = 0.01f;
    float mMax = 2.0f;
    float mDimmer = 1.0f;
    float mIntensity = 1.0f;
};

// Distances are from the origin unless a row says otherwise.
const LightSpec kLights[] = {
    {"A1", 1, Vector3(1, 0, 0)},
    {"A2", 1, Vector3(2, 0, 0)},
    {"A2b", 1, Vector3(0, 2, 0)},  // as far as A2
    {"A3", 1, Vector3(3, 0, 0)},
    {"Off1", 1, Vector3(0.5f, 0, 0), false, false},
    {"B1", 1, Vector3(4, 0, 0), true},
    {"B1far", 1, Vector3(9, 0, 0), true},
    {"B1off", 1, Vector3(0.3f, 0, 0), true, false},
    {"Z1", 0, Vector3(5, 0, 0)},
    {"Z2", 0, Vector3(6, 0, 0), true},
    {"Zoff", 0, Vector3(0.1f, 0, 0), true, false},
    {"Zfar", 0, Vector3(2e6f, 0, 0)},
    {"T1", 2, Vector3(7, 0, 0)},
    {"T2", 2, Vector3(2, 0, 0)},
    {"R_out", 1, Vector3(10, 0, 0), false, true, 0.01f, 2.0f},
    {"R_in", 1, Vector3(3, 0, 0), false, true, 0.01f, 5.0f},
    {"R_min", 1, Vector3(0.5f, 0, 0), false, true, 1.0f, 5.0f},
    {"R_near", 1, Vector3(0.2f, 0, 0), false, true, 0.01f, 5.0f},
    {"Dim", 1, Vector3(1, 0, 0), false, true, 0.01f, 2.0f, 0.5f, 1.0f},
    {"Mid", 1, Vector3(2, 0, 0), false, true, 0.01f, 2.0f, 1.0f, 1.0f},
    {"Bright", 1, Vector3(3, 0, 0), false, true, 0.01f, 2.0f, 1.0f, 2.0f},
};

class LightGroupTest : public LightFixture {
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        for (const LightSpec& spec : kLights) {
            const LightSpec s = spec;
            Handle<PropertySet> set = LightClass(std::string(s.mpName) + ".prop", [&s](PropertySet& p) {
                p.SetKeyValue(kType, LightType{s.mType});
                p.SetKeyValue(kBumpLight, s.mbBump);
                p.SetKeyValue(kTurnedOn, s.mbOn);
                p.SetKeyValue(kMaxDistance, s.mMax);
                p.SetKeyValue(kMinDistance, s.mMin);
                p.SetKeyValue(kDimmer, s.mDimmer);
                p.SetKeyValue(kIntensity, s.mIntensity);
            });
            LightInstance* light = MakeLight(s.mpName, set, s.mAt);
            ASSERT_NE(light, nullptr) << s.mpName;
            mLights[s.mpName] = light;
        }
    }

    LightInstance* L(const std::string& name) { return name == "-" ? nullptr : mLights.at(name); }
    // The lights named, in that order.
    void Fill(LightGroup& group, const char* names)
    {
        std::istringstream in(names);
        std::string name;
        while (in >> name)
            group.AddLight(L(name));
    }
    static std::string Chosen(std::initializer_list<const LightInstance*> lights)
    {
        std::string out;
        for (const LightInstance* light : lights) {
            if (!out.empty())
                out += ' ';
            out += NameOf(light);
        }
        return out;
    }

    std::map<std::string, LightInstance*> mLights;
};

TEST_F(LightGroupTest, NearestType0AndType2Lights)
{
    const struct {
        const char* mpGroup;
        const char* mpType0;  // entry value "A1"
        const char* mpType2;  // entry value "A1"
    } rows[] = {
        {"A1 A2", "A1", "-"},      // none qualifies: type 0 keeps its entry value, type 2 is null
        {"Z2 Z1", "Z1", "-"},
        {"Zoff Z2", "Z2", "-"},    // a light turned off takes no part
        {"Zfar", "A1", "-"},       // beyond 1000000
        {"T1 T2 Z1", "Z1", "T2"},
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        LightInstance* type0 = L("A1");
        LightInstance* type2 = L("A1");
        group.NearestType0Light(kOrigin, type0);
        group.NearestType2Light(kOrigin, type2);
        EXPECT_EQ(Chosen({type0, type2}), std::string(row.mpType0) + " " + row.mpType2) << row.mpGroup;
    }
}

TEST_F(LightGroupTest, NearestType1Lights)
{
    const struct {
        const char* mpGroup;
        bool mbInRange;
        const char* mpEntry;  // the two outputs on entry
        const char* mpTwo;
        const char* mpThree;
    } rows[] = {
        {"A2 A2b A1", false, "- -", "A1 A2", "A1 A2 A2b"},  // a tie goes to the light that joined first
        {"A2b A2", false, "- -", "A2b A2", "A2b A2 -"},
        {"A3 B1 A2 A1 Off1", false, "- -", "A1 A2", "A1 A2 A3"},
        {"Z1 T1", false, "- -", "- -", "- - -"},
        {"", false, "Z1 Z2", "Z1 Z2", "- - -"},   // two slots keep their entry values
        {"A1", false, "Z1 Z2", "A1 Z1", "A1 - -"},  // the old first moves down
        {"R_out R_in", true, "- -", "R_in R_out", "R_in R_out -"},
        {"R_out", true, "- -", "R_out -", "R_out - -"},  // out of range, but nothing nearer
        {"R_out R_in", false, "- -", "R_in R_out", "R_in R_out -"},
        {"R_near R_min", true, "- -", "R_min R_near", "R_min R_near -"},  // inside the minimum: 0
        {"R_near R_min", false, "- -", "R_near R_min", "R_near R_min -"},
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        std::istringstream entry(row.mpEntry);
        std::string e1, e2;
        entry >> e1 >> e2;
        LightInstance* first = L(e1);
        LightInstance* second = L(e2);
        group.NearestType1Lights2(kOrigin, first, second, row.mbInRange);
        EXPECT_EQ(Chosen({first, second}), row.mpTwo) << row.mpGroup;
        LightInstance* slots[3] = {L("Z1"), L("Z1"), L("Z1")};
        group.NearestType1Lights3(kOrigin, slots[0], slots[1], slots[2], row.mbInRange);
        EXPECT_EQ(Chosen({slots[0], slots[1], slots[2]}), row.mpThree) << row.mpGroup;
    }
}

TEST_F(LightGroupTest, OnlyLightsThatReachTheBoundsTakeSlotsNearestFirst)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* mpGroup;
        float mRadius;
        bool mbInRange;
        int mCount;
        const char* mpChosen;
    } rows[] = {
        {"A3 R_in A1 A2", 0.0f, false, 3, "A1 R_in -"},  // A2 and A3 end short of the point
        {"A3 R_in A1 A2", 1.5f, false, 3, "A1 A2 A3"},   // all reach; a tie goes to the first joined
        {"A3 R_in A1 A2", 1.5f, false, 2, "A1 A2 -"},
        {"A3 R_in A1 A2", 1.5f, false, 0, "- - -"},
        {"A3 R_in A1 A2", 1.5f, false, 7, "A1 A2 A3"},   // never more than three
        {"R_out A3", 0.0f, true, 3, "- - -"},            // out of range takes no slot at all
        {"R_out R_in", 9.0f, true, 3, "R_in R_out -"},   // reaches the bounds, ranked as out of range
        {"Off1 A1", 0.0f, false, 3, "A1 - -"},
        {"A3 R_in A1 A2", inf, false, 3, "A1 A2 A3"},    // unknown bounds: every light reaches
        {"A3 R_in A1 A2", std::nanf(""), false, 3, "A1 A2 A3"},
        {"A3 R_in A1 A2", -4.0f, false, 3, "A1 R_in -"}, // a negative radius is the point
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        LightInstance* slots[3] = {L("Z1"), L("Z1"), L("Z1")};
        group.ReachingType1Lights(kOrigin, SphereLightReach(kOrigin, row.mRadius), row.mbInRange, slots, row.mCount);
        EXPECT_EQ(Chosen({slots[0], slots[1], slots[2]}), row.mpChosen)
            << row.mpGroup << " radius " << row.mRadius << " count " << row.mCount;
    }
}

TEST_F(LightGroupTest, BumpLights)
{
    const struct {
        const char* mpGroup;
        const char* mpBumps;
    } rows[] = {
        {"A1 A2", "- -"},
        {"B1far B1 Z2", "B1 Z2"},
        {"Z2 Zoff", "Z2 Z2"},    // no type-1 bump light: the type-0 one stands in
        {"B1off Z2", "Z2 Z2"},   // nor when it is turned off
        {"B1far Z1 T1", "B1far -"},
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        LightInstance* bump1 = L("A1");
        LightInstance* bump0 = L("A1");
        group.NearestBumpLights(kOrigin, bump1, bump0);
        EXPECT_EQ(Chosen({bump1, bump0}), row.mpBumps) << row.mpGroup;
    }
}

TEST_F(LightGroupTest, SelectLightsAndSelectThreeLights)
{
    const struct {
        const char* mpGroup;
        const char* mpSelect;  // main 1, main 2, type 0, bump
        const char* mpThree;   // main 1 to 3, type 0, bump
    } rows[] = {
        // One plain type-1 light and no bump light: the second main light (null) is the bump light.
        {"A1", "- A1 - -", "- A1 - - -"},
        {"A1 A2", "A1 A2 - -", "A1 A2 - - -"},
        {"B1 A1 Z1", "B1 A1 Z1 B1", "B1 A1 - Z1 B1"},  // the bump light becomes the first
        {"A1 A2 B1", "A1 A2 - B1", "A1 A2 B1 - B1"},
        {"A1 A2 Z2", "A1 A2 Z2 Z2", "A1 A2 - Z2 Z2"},
        {"B1", "B1 - - B1", "B1 - - - B1"},
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        LightInstance *main1 = nullptr, *main2 = nullptr, *light0 = nullptr, *bump = nullptr;
        group.SelectLights(kOrigin, main1, main2, light0, bump);
        EXPECT_EQ(Chosen({main1, main2, light0, bump}), row.mpSelect) << row.mpGroup;
        LightInstance *m1 = nullptr, *m2 = nullptr, *m3 = nullptr, *l0 = nullptr, *b = nullptr;
        group.SelectThreeLights(kOrigin, m1, m2, m3, l0, b);
        EXPECT_EQ(Chosen({m1, m2, m3, l0, b}), row.mpThree) << row.mpGroup;
    }
}

TEST_F(LightGroupTest, SelectLightsByBrightness)
{
    const struct {
        const char* mpGroup;
        bool mbInRange;
        const char* mpChoice;  // main 1 to 3, type 0
    } rows[] = {
        // Nearest first: Dim, Mid, Bright; Mid is brighter than Dim, then Bright than Mid.
        {"Dim Mid Bright", false, "Bright Dim Mid -"},
        {"Mid Dim", false, "Mid Dim - -"},
        {"Mid", false, "Mid - - -"},
        {"Z1", false, "- - - Z1"},
        {"", false, "- - - -"},
        // Only in range: Dim ranks before R_out, which is brighter.
        {"R_out Dim", true, "R_out Dim - -"},
    };
    for (const auto& row : rows) {
        LightGroup group;
        Fill(group, row.mpGroup);
        LightInstance *m1 = L("A1"), *m2 = L("A1"), *m3 = L("A1"), *l0 = nullptr;
        group.SelectLightsByBrightness(kOrigin, m1, m2, m3, l0, row.mbInRange);
        EXPECT_EQ(Chosen({m1, m2, m3, l0}), row.mpChoice) << row.mpGroup;
    }
}

TEST_F(LightGroupTest, TheVersionCountsListChangesMovesAndSwitches)
{
    LightGroup group;
    EXPECT_TRUE(Periodic::GetList().Contains(&group));
    Fill(group, "A1 A2");
    EXPECT_TRUE(group.mbChanged);
    group.PeriodicCall();
    // A changed list is taken again whole: once for the positions, once for the states.
    EXPECT_EQ(group.mVersion, 2);
    EXPECT_FALSE(group.mbChanged);
    group.PeriodicCall();
    EXPECT_EQ(group.mVersion, 2);

    const struct {
        const char* mpWhat;
        float mStep;
        int mRaise;
    } moves[] = {{"0.00005", 0.00005f, 0}, {"0.001", 0.001f, 1}};
    for (const auto& move : moves) {
        const int before = group.mVersion;
        MoveTo(*L("A1"), Vector3(1.0f + move.mStep, 0, 0));
        group.PeriodicCall();
        EXPECT_EQ(group.mVersion - before, move.mRaise) << move.mpWhat;
        MoveTo(*L("A1"), Vector3(1, 0, 0));
        group.PeriodicCall();
    }
    // Once per light moved.
    int before = group.mVersion;
    MoveTo(*L("A1"), Vector3(1, 1, 0));
    MoveTo(*L("A2"), Vector3(2, 1, 0));
    group.PeriodicCall();
    EXPECT_EQ(group.mVersion - before, 2);

    before = group.mVersion;
    SetKey(*L("A2"), kTurnedOn, false);
    group.PeriodicCall();
    EXPECT_EQ(group.mVersion - before, 1);
    EXPECT_FALSE(group.mTurnedOnStates[1]);

    // A light that is not in the group changes nothing, not even the flag.
    group.RemoveLight(L("B1"));
    EXPECT_FALSE(group.mbChanged);
    before = group.mVersion;
    Periodic::CallAll();
    EXPECT_EQ(group.mVersion, before);

    group.RemoveLight(L("A1"));
    EXPECT_TRUE(group.mbChanged);
    Periodic::CallAll();
    EXPECT_EQ(group.mVersion - before, 2);
    EXPECT_EQ(group.mPositions.GetSize(), 1);

    group.RemoveAllLights();
    EXPECT_TRUE(group.mbChanged);
    EXPECT_TRUE(group.GetLights().empty());
}

} // namespace
} // namespace scenetest
