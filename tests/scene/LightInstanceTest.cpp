/*
 * Checks that a light's members mirror its property keys and that its place in the scene follows
 * from them. Values travel from the module set through a class set to the agent's runtime set,
 * whose key callbacks copy them into the light. Changing a key only marks it; the members and the
 * group lists catch up when PropertySet::ProcessAllModified runs, which SetKey does at once and
 * the script test does by hand. The scene owns the light list and the named groups, so the tests
 * look there for what a light joined or left. Lights go with their agents, so a light pointer must
 * not be used after Agent::Destroy.
 */
#include "LightFixture.h"


#include "meta/MetaOperation.h"

#include <cmath>

namespace scenetest {
namespace {

using namespace lightkeys;

// Adds nothing to the fixture except a suite name. Each test gets a fresh object and so a new
// room, which is why the light counts below can be exact.
class LightInstanceTest : public LightFixture {};

TEST_F(LightInstanceTest, TheModuleFileHoldsTheElevenKeysWithTheirDefaults)
{
    PropertySet* module = LightModule().GetObject();
    ASSERT_NE(module, nullptr);
    // One color, five floats, three bools, the type and the groups make eleven. A key added to the
    // module changes this number, needs a check below, and belongs in the callback list of the
    // next test too.
    EXPECT_EQ(module->GetOwnKeyCount(), 11);
    EXPECT_TRUE(module->GetParentList().empty());
    Color color;
    ASSERT_TRUE(module->GetKeyValue(kColor, color));
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    const struct {
        Symbol mKey;
        float mValue;
    } floats[] = {{kIntensity, 1.0f}, {kBumpIntensity, 1.0f}, {kMaxDistance, 2.0f}, {kMinDistance, 0.01f},
                  {kDimmer, 1.0f}};
    for (const auto& row : floats) {
        // No default is negative, so a lookup that fails and leaves the value alone cannot pass by
        // chance.
        float value = -1.0f;
        EXPECT_TRUE(module->GetKeyValue(row.mKey, value));
        EXPECT_EQ(value, row.mValue);
    }
    const struct {
        Symbol mKey;
        bool mValue;
    } bools[] = {{kBumpLight, true}, {kDynamicOnLightMap, false}, {kTurnedOn, true}};
    for (const auto& row : bools) {
        // Starts as the opposite of what is expected, for the same reason as the -1 above.
        bool value = !row.mValue;
        EXPECT_TRUE(module->GetKeyValue(row.mKey, value));
        EXPECT_EQ(value, row.mValue);
    }
    LightType type;
    ASSERT_TRUE(module->GetKeyValue(kType, type));
    EXPECT_EQ(type.mLightType, 1);
    Set<String> groups;
    ASSERT_TRUE(module->GetKeyValue(kGroups, groups));
    // This is why a light whose class set says nothing about groups is found in "default" in the
    // tests that follow.
    EXPECT_EQ(groups, Names({"default"}));
}

TEST_F(LightInstanceTest, ALightTakesItsKeysAndJoinsItsSceneAndGroups)
{
    LightInstance* lamp = MakeLight("Lamp", LightClass("lamp.prop"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->mColor, Color(1, 1, 1, 1));
    EXPECT_TRUE(lamp->mbBumpLight);
    EXPECT_EQ(lamp->mIntensity, 1.0f);
    EXPECT_EQ(lamp->mBumpIntensity, 1.0f);
    EXPECT_EQ(lamp->mMaxDistance, 2.0f);
    EXPECT_EQ(lamp->mMinDistance, 0.01f);
    EXPECT_EQ(lamp->mDimmer, 1.0f);
    EXPECT_EQ(lamp->mLightType.mLightType, 1);
    EXPECT_EQ(lamp->mGroups, Names({"default"}));
    EXPECT_TRUE(lamp->mbTurnedOn);
    EXPECT_FALSE(lamp->mbDynamicOnLightMap);
    EXPECT_FALSE(lamp->mbKeyLight);

    EXPECT_EQ(mRoom->GetLights().GetTail(), lamp);
    // With false, GetLightGroup answers null for a name the scene lacks and does not make the
    // group, so the lookup cannot bring about what it checks.
    EXPECT_EQ(mRoom->GetLightGroup(String("default"), false)->GetLights(), std::vector<LightInstance*>{lamp});
    PropertySet* runtime = lamp->mpAgent->GetRuntimeProps();
    // The callbacks sit on the runtime set, not the class set. Exactly one per key: a second
    // registration would run the light's handler twice for one change.
    for (Symbol key : {kColor, kBumpLight, kIntensity, kBumpIntensity, kMaxDistance, kMinDistance, kDimmer, kType,
                       kGroups, kTurnedOn, kDynamicOnLightMap})
        EXPECT_EQ(runtime->GetKeyCallbackCount(key), 1);

    // Later changes arrive through the callbacks.
    SetKey(*lamp, kColor, Color(0.5f, 0.25f, 0, 1));
    // The module default is true and the type default 1, so these values differ from what the
    // light already holds and a callback that did not run would show.
    SetKey(*lamp, kTurnedOn, false);
    SetKey(*lamp, kType, LightType{2});
    SetKey(*lamp, kDimmer, 0.5f);
    EXPECT_EQ(lamp->mColor, Color(0.5f, 0.25f, 0, 1));
    EXPECT_FALSE(lamp->mbTurnedOn);
    EXPECT_EQ(lamp->mLightType.mLightType, 2);
    EXPECT_EQ(lamp->mDimmer, 0.5f);
}

TEST_F(LightInstanceTest, OnlyAnAgentWithTheModuleSetGetsALight)
{
    // MakeLight also gives null when no agent was made; the search for "Chair" further down is
    // what needs the agent itself to exist.
    EXPECT_EQ(MakeLight("Chair", MakeSet("chair.prop")), nullptr);
    // At any depth.
    Handle<PropertySet> deep = MakeSet("deep.prop", {MakeSet("middle.prop", {LightModule()})});
    EXPECT_NE(MakeLight("Sconce", deep), nullptr);
    // The sconce alone; the chair left nothing in the scene's list.
    EXPECT_EQ(mRoom->GetLights().GetCount(), 1);
    // Called for an agent without the set, the attach operation makes nothing.
    Ptr<Agent> chair = Agent::FindAgent("Chair");
    // Agent creation is bypassed here, so the operation has to look for the module set among the
    // agent's parents itself.
    LightInstance::AttachModule(*chair, LightModule());
    EXPECT_EQ(LightOf(*chair), nullptr);
}

TEST_F(LightInstanceTest, AKeyLightIsNamedSoInAnyCase)
{
    const struct {
        // The name has to contain "key" as an unbroken run, anywhere and in any case: "MyKEYlight"
        // has it in the middle, while the underscore in "Ke_y" breaks it.
        const char* mpName;
        bool mbKey;
    } cases[] = {{"KeyLight01", true}, {"MyKEYlight", true}, {"Fill", false}, {"Ke_y", false}};
    Handle<PropertySet> lights = LightClass("lights.prop");
    for (const auto& c : cases) {
        LightInstance* light = MakeLight(c.mpName, lights);
        ASSERT_NE(light, nullptr) << c.mpName;
        EXPECT_EQ(light->mbKeyLight, c.mbKey) << c.mpName;
    }
}

TEST_F(LightInstanceTest, TheDistancesNeverCross)
{
    LightInstance* lamp = MakeLight("Lamp", LightClass("lamp.prop"));
    ASSERT_NE(lamp, nullptr);
    SetKey(*lamp, kMaxDistance, 0.001f);  // below the minimum 0.01
    // A distance that would cross the other is set equal to it, not refused: 0.001 is raised to
    // the minimum, 0.01. The other distance stays put.
    EXPECT_EQ(lamp->mMaxDistance, 0.01f);
    // Raises the maximum first, so that the 7 on the next line is cut to 5 and not to 0.01.
    SetKey(*lamp, kMaxDistance, 5.0f);
    SetKey(*lamp, kMinDistance, 7.0f);  // above the maximum 5
    EXPECT_EQ(lamp->mMinDistance, 5.0f);
    SetKey(*lamp, kMinDistance, 0.5f);
    EXPECT_EQ(lamp->mMinDistance, 0.5f);

    // A scene maximum of 0.5 meets the constructor's minimum of 1 first: the callbacks run in the
    // order they were added, the maximum before the minimum.
    LightInstance* near = MakeLight("Near", LightClass("near.prop", [](PropertySet& s) {
                                        s.SetKeyValue(kMaxDistance, 0.5f);
                                    }));
    ASSERT_NE(near, nullptr);
    // 0.5 lies below the constructor's minimum of 1 and is raised to 1; then the module's minimum
    // of 0.01 arrives, lies below 1 and is taken as it is.
    EXPECT_EQ(near->mMaxDistance, 1.0f);
    EXPECT_EQ(near->mMinDistance, 0.01f);
    // Applied again once the minimum holds 0.01, the same value is kept.
    SetKey(*near, kMaxDistance, 0.5f);
    EXPECT_EQ(near->mMaxDistance, 0.5f);
}

TEST_F(LightInstanceTest, ChangingTheGroupsLeavesAndJoins)
{
    // Both lights share this class set, but SetKey writes to the runtime set of one agent, so
    // changing A's groups leaves B where it is.
    Handle<PropertySet> lights = LightClass("lights.prop");
    LightInstance* a = MakeLight("A", lights);
    LightInstance* b = MakeLight("B", lights);
    LightGroup* fallback = mRoom->GetLightGroup(String("default"), false);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetLights(), (std::vector<LightInstance*>{a, b}));
    ASSERT_EQ(mRoom->GetLightGroup(String("upstairs"), false), nullptr);

    // A leaves "default" and joins it again, behind B, and joins the new group.
    SetKey(*a, kGroups, Names({"default", "upstairs"}));
    // The order matters beyond this list: a group's nearest-light search settles equal distances
    // in favor of the light that joined first, so rejoining costs A its rank in a tie.
    EXPECT_EQ(fallback->GetLights(), (std::vector<LightInstance*>{b, a}));
    LightGroup* upstairs = mRoom->GetLightGroup(String("upstairs"), false);
    ASSERT_NE(upstairs, nullptr);
    EXPECT_EQ(upstairs->GetLights(), std::vector<LightInstance*>{a});

    SetKey(*a, kGroups, Names({"attic"}));
    EXPECT_EQ(fallback->GetLights(), std::vector<LightInstance*>{b});
    // Losing its last light does not remove a group; the scene keeps it, empty, and the pointer
    // taken above still holds.
    EXPECT_TRUE(upstairs->GetLights().empty());
    ASSERT_NE(mRoom->GetLightGroup(String("attic"), false), nullptr);
    EXPECT_EQ(mRoom->GetLightGroup(String("attic"), false)->GetLights(), std::vector<LightInstance*>{a});

    // A group that went away meanwhile is not made again on leaving.
    mRoom->RemoveLightGroup(String("attic"));
    // A still names "attic" at this point, so leaving has to cope with a lookup that finds no
    // group.
    SetKey(*a, kGroups, Names({}));
    EXPECT_EQ(mRoom->GetLightGroup(String("attic"), false), nullptr);
    EXPECT_TRUE(a->mGroups.empty());
}

TEST_F(LightInstanceTest, ALightLeavesItsSceneGroupsAndKeysWhenItsAgentGoes)
{
    LightInstance* lamp = MakeLight("Lamp", LightClass("lamp.prop", [](PropertySet& s) {
                                        s.SetKeyValue(kGroups, Set<String>{String("default"), String("warm")});
                                    }));
    ASSERT_NE(lamp, nullptr);
    // Taken before the agent goes, because the callback counts at the end have to be read from the
    // runtime set afterwards.
    Handle<PropertySet> runtime = mRoom->GetAgentRuntimeProps("Lamp");
    LightGroup* warm = mRoom->GetLightGroup(String("warm"), false);
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(warm->GetLights().size(), 1u);

    // The agent pointer is copied out since the light that holds it goes away with the agent; from
    // here on lamp is not touched.
    Ptr<Agent> agent = lamp->mpAgent;
    Agent::Destroy(agent);
    EXPECT_EQ(mRoom->GetLights().GetCount(), 0);
    EXPECT_TRUE(warm->GetLights().empty());
    EXPECT_TRUE(mRoom->GetLightGroup(String("default"), false)->GetLights().empty());
    ASSERT_NE(runtime.GetObject(), nullptr);
    // A callback left behind would call into a destroyed light at the next change of the key.
    EXPECT_EQ(runtime->GetKeyCallbackCount(kColor), 0);
    EXPECT_EQ(runtime->GetKeyCallbackCount(kGroups), 0);
}

TEST_F(LightInstanceTest, TheSceneUnlinksALightAndTakesItFromTheGroupsItNames)
{
    LightInstance* lamp = MakeLight("Lamp", LightClass("lamp.prop", [](PropertySet& s) {
                                        s.SetKeyValue(kGroups, Set<String>{String("default"), String("cold")});
                                    }));
    LightInstance* sun = MakeLight("Sun", LightClass("sun.prop"));
    ASSERT_NE(lamp, nullptr);
    // Lamp was made before Sun and is still the head, so the scene appends new lights at the tail.
    EXPECT_EQ(mRoom->GetLights().GetHead(), lamp);
    // Removed first, while the lamp still names it, so that RemoveLight meets a name without a
    // group. Unlike a light that changes its own groups, RemoveLight makes the missing one.
    mRoom->RemoveLightGroup(String("cold"));
    mRoom->RemoveLight(lamp);
    EXPECT_EQ(mRoom->GetLights().GetCount(), 1);
    EXPECT_EQ(mRoom->GetLightGroup(String("default"), false)->GetLights(), std::vector<LightInstance*>{sun});
    // A group the light names and the scene lacks is made on the way.
    ASSERT_NE(mRoom->GetLightGroup(String("cold"), false), nullptr);
    EXPECT_TRUE(mRoom->GetLightGroup(String("cold"), false)->GetLights().empty());
    // Its own destruction later leaves everything as it is.
    Ptr<Agent> agent = lamp->mpAgent;
    // The lamp is already out of the scene's list, so its destruction must not unlink it a second
    // time or disturb Sun.
    Agent::Destroy(agent);
    EXPECT_EQ(mRoom->GetLights().GetHead(), sun);
}

TEST_F(LightInstanceTest, AValueOfAnotherTypeIsIgnoredWithAWarning)
{
    LightInstance* odd = MakeLight("Odd", LightClass("odd.prop", [](PropertySet& s) {
                                       // The groups key expects a set of strings and the intensity
                                       // a float; a lone string and an int are not converted.
                                       s.SetKeyValue(kGroups, String("kitchen"));
                                       s.SetKeyValue(kIntensity, 3);
                                       s.SetKeyValue(kType, 0);  // the int a light type wraps
                                   }));
    ASSERT_NE(odd, nullptr);
    // The ignored value does not fall back to the module's "default": the light ends up in no
    // group at all.
    EXPECT_TRUE(odd->mGroups.empty());
    EXPECT_EQ(mRoom->GetLightGroup(String("kitchen"), false), nullptr);
    EXPECT_TRUE(mRoom->GetLightGroup(String("default"), false)->GetLights().empty());
    EXPECT_EQ(odd->mIntensity, 1.0f);
    // The module's type is 1, so the 0 shows that the plain int was accepted. That leaves two
    // warnings, for the groups and the intensity.
    EXPECT_EQ(odd->mLightType.mLightType, 0);
    EXPECT_EQ(mCapture.Count("Warning, the light \"Odd\" ignores a value of type"), 2);
}

// A script makes a light directional (or point, or ambient) by its number or by its word; a value
// that is no light type leaves the light as it was and says so, and where.
TEST_F(LightInstanceTest, AScriptSetsTheTypeByNumberOrWordAndAWrongOneGetsALine)
{
    StartScripts();
    LightInstance* sun = MakeLight("Sun", LightClass("sun.prop"));
    ASSERT_NE(sun, nullptr);
    // The rows share one light and build on each other, so their order counts. The class set row
    // comes first, while the agent has no type of its own; the refused values all expect 1 because
    // the last accepted row set it.
    const struct {
        const char* mpChunk;
        int mType;
        const char* mpWhy;  // the light's line; with it, the script's line says where
    } cases[] = {
        {"PropertySet('sun.prop', 'Light Type', 0)", 0, nullptr},  // the class set, which the agent inherits
        {"AgentSetProperty('Sun', 'Light Type', 2)", 2, nullptr},
        {"AgentSetProperty('Sun', 'Light Type', 'point')", 1, nullptr},
        {"AgentSetProperty('Sun', 'Light Type', 'Directional')", 0, nullptr},
        {"AgentSetProperty('Sun', 'Light Type', 1)", 1, nullptr},
        {"AgentSetProperty('Sun', 'Light Type', 3)", 1, "Light Type 3 is not a light type"},
        {"AgentSetProperty('Sun', 'Light Type', -1)", 1, "Light Type -1 is not a light type"},
        {"AgentSetProperty('Sun', 'Light Type', 0.5)", 1, "Light Type 0.5 is not a light type"},
        {"AgentSetProperty('Sun', 'Light Type', 'sun')", 1, "Light Type \"sun\" is not a light type"},
    };
    for (const auto& c : cases) {
        // Without this the lines of earlier rows would be counted again.
        mCapture.Clear();
        Run(c.mpChunk);
        PropertySet::ProcessAllModified();
        EXPECT_EQ(sun->mLightType.mLightType, c.mType) << c.mpChunk;
        EXPECT_EQ(mCapture.Count("is not a light type: 0 (directional), 1 (point) or 2 (ambient)"), c.mpWhy ? 1u : 0u)
            << c.mpChunk;
        if (c.mpWhy != nullptr) {
            EXPECT_TRUE(mCapture.Contains(c.mpWhy)) << c.mpChunk;
        }
        // A number the type refuses is the script's fault, named where it was written; a word
        // goes through the text form, which says only why.
        const bool number = c.mpWhy != nullptr && std::string(c.mpWhy).find('"') == std::string::npos;
        // The quote mark in mpWhy tells the two kinds apart: 3, -1 and 0.5 are printed bare and
        // bring the script's line as well, "sun" is printed in quotes and does not.
        EXPECT_EQ(mCapture.Count("Property value not a supported type!"), number ? 1u : 0u) << c.mpChunk;
        // Read back as the number the guide lists, from the agent and from its class set alike.
        Run("t = AgentGetProperty('Sun', 'Light Type') r = type(t) .. ' ' .. tostring(t) "
            "c = PropertyGet('sun.prop', 'Light Type') r = r .. ' ' .. type(c)");
        // After the refused 3 this reads "number 1 number", so a wrong value does not reach the
        // agent's set either. Only the kind of the class set's value is compared, because it stays
        // at 0 while the agent's changes.
        EXPECT_EQ(Global("r"), "number " + std::to_string(c.mType) + " number") << c.mpChunk;
    }
}

TEST_F(LightInstanceTest, PositionAndDirectionFollowTheAgentAndTheType)
{
    // A quarter turn about y, which carries the forward axis +z to +x.
    const Quaternion turned = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 3.14159265f / 2);
    const struct {
        // Direction is +z turned by the agent's rotation, for every type here. A type 0 light
        // reports a position 1000 units back along it: Dawn stands at x = 5 and faces +x, giving 5
        // - 1000 = -995. Types 1 and 2 report the agent's own position, and the unknown type 7 the
        // origin.
        const char* mpName;
        int mType;
        Vector3 mAt;
        Quaternion mRotation;
        Vector3 mPosition;
        Vector3 mDirection;
    } cases[] = {
        {"Sun", 0, Vector3(0, 0, 0), kIdentity, Vector3(0, 0, -1000), Vector3(0, 0, 1)},
        {"Dawn", 0, Vector3(5, 0, 0), turned, Vector3(-995, 0, 0), Vector3(1, 0, 0)},
        {"Bulb", 1, Vector3(1, 2, 3), turned, Vector3(1, 2, 3), Vector3(1, 0, 0)},
        {"Spot", 2, Vector3(-4, 0, 2), kIdentity, Vector3(-4, 0, 2), Vector3(0, 0, 1)},
        {"Odd", 7, Vector3(1, 2, 3), kIdentity, Vector3(0, 0, 0), Vector3(0, 0, 1)},
    };
    for (const auto& c : cases) {
        const int type = c.mType;
        LightInstance* light = MakeLight(c.mpName, LightClass(std::string(c.mpName) + ".prop", [type](PropertySet& s) {
                                             s.SetKeyValue(kType, LightType{type});
                                         }),
                                         c.mAt, c.mRotation);
        ASSERT_NE(light, nullptr) << c.mpName;
        // Positions get a tolerance of their own: the 1000 units magnify any rounding in the
        // rotation, and floats near 1000 are already about 0.00006 apart.
        ExpectNear(light->GetPosition(), c.mPosition, 1e-3f);
        ExpectNear(light->GetDirection(), c.mDirection);
    }
}

TEST_F(LightInstanceTest, TheTypeDescriptions)
{
    MetaClassDescription* light = GetMetaClassDescription<LightInstance>();
    // The description cannot make a light; lights come into being with an agent.
    EXPECT_EQ(light->New(), nullptr);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = light->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back(m->mpName);
    // Order counts as well as content. The light also has mMinDistance, mBumpIntensity,
    // mbBumpLight, mbTurnedOn and mbKeyLight, which its description does not list.
    EXPECT_EQ(members, (std::vector<std::string>{"mpAgent", "mColor", "mIntensity", "mMaxDistance", "mDimmer",
                                                  "mLightType", "mGroups", "mbDynamicOnLightMap"}));

    MetaClassDescription* type = GetMetaClassDescription<LightType>();
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "mLightType");
    // The wrapped int is the sole described member and sits at the very start of the type.
    EXPECT_EQ(type->mpFirstMember->mOffset, 0);
    EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
    LightType value{2};
    // Both operations must be specialized for the type, succeed with null for the last two
    // arguments, and leave the value at 2.
    for (int id : {4, 34}) {
        MetaOperation op = type->GetOperationSpecialization(id);
        ASSERT_NE(op, nullptr) << id;
        EXPECT_EQ(op(&value, type, nullptr, nullptr), eMetaOp_Succeed);
    }
    EXPECT_EQ(value.mLightType, 2);
}

} // namespace
} // namespace scenetest
