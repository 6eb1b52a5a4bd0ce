// Where an agent's animation manager sends each value: by the value's kind and bits and by the
// targets the flags ask for, each target only when the agent has it.
#include "../scene/SceneTestEnv.h"
#include "../scene/SkeletonFixture.h"
#include "AnimationFileWriter.h"
#include "MixerTestUtil.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/Mover.h"
#include "animation/SingleValue.h"
#include "animation/SkeletonInstance.h"
#include "chore/ChoreHandleValues.h"
#include "chore/PhonemeTable.h"
#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"
#include "resources/HandleBase.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {
namespace {

using mixertest::EntryCount;
using mixertest::TestValue;

// Builds agents whose class set brings a two-bone skeleton and a few property keys, hands an
// animation to the agent's manager under a mask of targets, and counts the mixer entries that turn
// up in the skeleton, the mover and the property records. The fixture installs the engine hooks
// and writes the skeleton file first, then an agent is made and gets its modules, then values are
// applied, updated and dropped again by killing the controller. Later tests take the same path
// with animation files written to disk and loaded back by name. The style hooks report through one
// namespace-scope log that its test resets.
class AnimationManagerRoutingTest : public SceneTest {
protected:
    // The order matters: the skeleton file has to be on disk before an agent resolves its
    // "Skeleton File" handle, and the class set needs its module parent and its keys before agents
    // are made from it.
    AnimationManagerRoutingTest()
    {
        // These two hooks connect the scene code to the real SkeletonInstance, so that attaching
        // modules puts one on the agent's node, where the tests look it up.
        mSceneJoints.mModules->SkeletonInstance = AgentModuleDescription::SuppliedByGame(&SkeletonInstance::SetupModule);
        mSceneJoints->FindBoneNode = &SkeletonInstance::FindBoneNode;
        mModule = MakeSet("module_skeleton.prop");
        AgentModules::InitModuleProps();
        // The number is the parent's index: -1 leaves "root" without a parent, 0 hangs "arm" below
        // "root".
        Skeleton bones = MakeSkeleton({{"root", -1}, {"arm", 0}});
        EXPECT_FALSE(WriteSkeleton(mFolder, "hero.skl", bones).empty());
        mClass = MakeSet("hero_class.prop", {mModule});
        PropertySet& props = *mClass.GetObject();
        props.SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
        // A property value binds to a key that the agent's sets already hold, so each property the
        // tests animate needs a default here or in the test itself. The defaults differ from the
        // animated values (speed 1.0 against 4.5, for instance), which makes a value that did not
        // arrive visible.
        props.SetKeyValue(Symbol("speed"), 1.0f);
        props.SetKeyValue(Symbol("tint"), Color(0.0f, 0.0f, 0.0f, 1.0f));
        props.SetKeyValue(Symbol("label"), String("idle"));
        // A key named like a bone: one value may animate both.
        props.SetKeyValue(Symbol("arm"), Quaternion());
    }
    // Also ends controllers a test leaves running, be it by design, as in the test without a
    // skeleton, or because a failed ASSERT returned before its Kill.
    void TearDown() override { PlaybackController::KillAll(); }

    // MakeAgent alone gives no skeleton; attaching the modules afterwards does. Tests that want an
    // agent without one call MakeAgent directly.
    Ptr<Agent> Hero(const std::string& name)
    {
        Ptr<Agent> agent = MakeAgent(name, {mClass});
        AgentModules::AttachModules(*agent);
        return agent;
    }

    Handle<PropertySet> mModule;
    Handle<PropertySet> mClass;
};

TEST_F(AnimationManagerRoutingTest, KindAndFlagsChooseTheTargets)
{
    // The kind sits in the top byte of the flags and the value bits below it, so both can be or-ed
    // into one word. The shift is done unsigned because a large kind would otherwise run into the
    // sign bit.
    const int32_t kBone = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
    const int32_t kProperty = AnimationValueInterfaceBase::eValueProperty;
    struct Case {
        const char* mName;
        int32_t mFlags;
        bool mbBone;      // the bone value reached the skeleton
        bool mbBoth;      // the bone-and-property value reached the skeleton
        bool mbProperty;  // the property values reached their mixers
        bool mbMover;     // the root-motion value reached the mover, made for it
    };
    // The mask has one bit for each target. -1 sets them all; -2 clears bit 0, the skeleton; -3
    // clears bit 1, the mover; 5 is 1 + 4, skeleton and meshes, and so reaches neither properties
    // nor mover.
    const Case cases[] = {
        {"everything", -1, true, true, true, true},
        {"skeleton", AnimationManager::eApplySkeleton, true, true, false, false},
        {"properties", AnimationManager::eApplyProperties, false, false, true, false},
        {"skeleton and meshes", 5, true, true, false, false},
        {"everything but the skeleton", -2, false, false, true, true},
        {"everything but the mover", -3, true, true, true, false},
        {"mover", AnimationManager::eApplyMover, false, false, false, true},
        {"nothing", 0, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        // Every case needs its own agent: a mover and the property records outlive the controller
        // that caused them, so a reused agent would show the targets of earlier cases.
        Ptr<Agent> hero = Hero(std::string("hero ") + k.mName);
        SkeletonInstance* skeleton = hero->mpNode->GetObject<SkeletonInstance>(Symbol(), false);
        ASSERT_NE(skeleton, nullptr);
        AnimationManager* manager = AnimationManager::GetForAgent(hero.Get(), true);

        Animation animation;
        auto* bone = new TestValue<Vector3>(Vector3(1, 2, 3));
        bone->mName = Symbol("root");
        bone->mFlags = kBone;
        animation.AddAnimatedValue(bone);
        auto* both = new TestValue<Quaternion>(Quaternion());
        both->mName = Symbol("arm");
        // Kind and property bit are tested separately. Under -1 this value lands in the skeleton
        // and in a property record; with one of the two targets masked out it still reaches the
        // other.
        both->mFlags = kBone | kProperty;
        animation.AddAnimatedValue(both);
        auto* speed = new TestValue<float>(4.0f);
        speed->mName = Symbol("speed");
        speed->mFlags = kProperty;
        animation.AddAnimatedValue(speed);
        auto* root = new TestValue<Vector3>(Vector3(0, 0, 1));
        // The agent-node kind routes this value to the mover, and the name then picks the mixer
        // inside it, here the absolute position.
        root->mName = Symbol("absoluteNode");
        root->mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindAgentNode) << 24);
        animation.AddAnimatedValue(root);

        Ptr<PlaybackController> c = mixertest::Playing(1);
        manager->ApplyAnimation(c, Ptr<Animation>(&animation), k.mFlags);
        // The false asks for an existing object without creating one, so a non-null result means
        // that ApplyAnimation made the mover.
        Mover* mover = hero->mpNode->GetObject<Mover>(Symbol(), false);
        EXPECT_EQ(mover != nullptr, k.mbMover);
        if (mover != nullptr) {
            EXPECT_EQ(mover->mpAgent.Get(), hero.Get());
            EXPECT_EQ(EntryCount(mover->mAbsolutePositionMixer), 1u);
        }
        EXPECT_EQ(EntryCount(skeleton->FindNodeData(Symbol("root"))->mPositionMixer), k.mbBone ? 1u : 0u);
        EXPECT_EQ(EntryCount(skeleton->FindNodeData(Symbol("arm"))->mRotationMixer), k.mbBoth ? 1u : 0u);
        EXPECT_EQ(manager->FindAnimatedProperty(Symbol("speed")) != nullptr, k.mbProperty);
        EXPECT_EQ(manager->FindAnimatedProperty(Symbol("arm")) != nullptr, k.mbProperty);
        // The controller was bound whatever reached a target, and completing it empties them all.
        EXPECT_EQ(manager->mpControllers.size(), 1u);
        // Killing runs the completion callbacks, which take out the entries. The mixers themselves
        // stay, which is why they can still be looked up and counted below.
        c->Kill();
        EXPECT_EQ(EntryCount(skeleton->FindNodeData(Symbol("root"))->mPositionMixer), 0u);
        EXPECT_EQ(EntryCount(skeleton->FindNodeData(Symbol("arm"))->mRotationMixer), 0u);
        if (mover != nullptr) {
            EXPECT_EQ(EntryCount(mover->mAbsolutePositionMixer), 0u);
        }
        // The record survives its controller with an empty mixer; it is null just in the cases
        // whose mask left the properties out.
        if (const auto* record = manager->FindAnimatedProperty(Symbol("speed"))) {
            EXPECT_EQ(EntryCount(*record->mpPropertyMixer), 0u);
        }
        EXPECT_TRUE(manager->mpControllers.empty());
    }
}

// The value asks for a bone and for a property at once. This agent never had its modules attached,
// so the bone half finds no skeleton and must be passed over without costing the property half its
// binding.
TEST_F(AnimationManagerRoutingTest, AnAgentWithoutASkeletonTakesOnlyItsProperties)
{
    Ptr<Agent> plain = MakeAgent("plain", {mClass});
    AnimationManager* manager = AnimationManager::GetForAgent(plain.Get(), true);
    Animation animation;
    auto* both = new TestValue<Quaternion>(Quaternion());
    both->mName = Symbol("arm");
    both->mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24) |
                   AnimationValueInterfaceBase::eValueProperty;
    animation.AddAnimatedValue(both);
    Ptr<PlaybackController> c = mixertest::Playing(1);
    manager->ApplyAnimation(c, Ptr<Animation>(&animation), -1);
    EXPECT_NE(manager->FindAnimatedProperty(Symbol("arm")), nullptr);
    // Asks for all targets, so the update too has to cope with an agent that has no skeleton.
    manager->Update(-1);
}

// The hooks are lambdas without captures, so they can reach their counters only at namespace
// scope. mbHasStyle is the answer the test sets; the other three count the calls.
struct StyleLog {
    bool mbHasStyle = false;
    int mLookups = 0;
    int mValues = 0;
    int mRemovals = 0;
};
StyleLog sStyle;

// The style is outside the target mask: the values are offered with mask 0 and still arrive if the
// agent has a style. The lookup is made once for an animation, not once for each value.
TEST_F(AnimationManagerRoutingTest, StyleValuesReachTheStyleWhateverTheFlags)
{
    mAnimationJoints->HasStyle = [](Agent&) {
        ++sStyle.mLookups;
        return sStyle.mbHasStyle;
    };
    mAnimationJoints->AddStyledValue = [](Agent&, PlaybackController*, AnimationValueInterfaceBase*) { ++sStyle.mValues; };
    mAnimationJoints->RemoveStyledController = [](Agent&, PlaybackController*) { ++sStyle.mRemovals; };

    for (bool hasStyle : {false, true}) {
        SCOPED_TRACE(hasStyle ? "with a style" : "without a style");
        // The counts below are exact, so they start from zero in each pass. The reset also clears
        // mbHasStyle, which therefore has to be set after it.
        sStyle = StyleLog();
        sStyle.mbHasStyle = hasStyle;
        Ptr<Agent> hero = Hero(hasStyle ? "styled" : "plain");
        AnimationManager* manager = AnimationManager::GetForAgent(hero.Get(), true);
        Animation animation;
        // Two values tell one lookup per animation (1) from one lookup per value (2).
        for (int i = 0; i < 2; ++i) {
            auto* value = new TestValue<float>(1.0f);
            value->mName = Symbol("speed");
            value->mFlags = AnimationValueInterfaceBase::eValueStyle;
            animation.AddAnimatedValue(value);
        }
        Ptr<PlaybackController> c = mixertest::Playing(1);
        manager->ApplyAnimation(c, Ptr<Animation>(&animation), 0);
        EXPECT_EQ(sStyle.mLookups, 1);
        EXPECT_EQ(sStyle.mValues, hasStyle ? 2 : 0);
        c->Kill();
        // The removal hook is called in both passes, even where no style was found and no value
        // was handed over.
        EXPECT_EQ(sStyle.mRemovals, 1);
    }
}

// Uses a mover on its own, without agent or manager, to show what it accepts: two names and two
// value types, which make four mixers.
TEST_F(AnimationManagerRoutingTest, TheMoverTakesItsTwoNamesOnceEachControllerCompletes)
{
    Mover mover;
    Ptr<PlaybackController> c = mixertest::Playing(1);
    EXPECT_EQ(mover.AddController(c.Get(), nullptr), 1);
    // Adding the same controller again changes nothing: the result stays 1 and no second
    // completion callback is registered.
    EXPECT_EQ(mover.AddController(c.Get(), nullptr), 1);
    EXPECT_EQ(c->mCompletedCallbacks.GetCount(), 1);

    struct Case {
        const char* mName;
        bool mbQuaternion;
        bool mbTaken;
    };
    // The first four rows fill each mixer exactly once, hence the entry counts of 1 further down.
    // "root" is a position like the others but has neither of the two names, so it is refused.
    const Case cases[] = {
        {"absoluteNode", false, true}, {"absoluteNode", true, true}, {"relativeNode", false, true},
        {"relativeNode", true, true},  {"root", false, false},
    };
    // The mover is handed plain pointers, so the vector has to keep the values alive until the
    // kill has emptied the mixers.
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> values;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        if (k.mbQuaternion)
            values.push_back(std::make_unique<TestValue<Quaternion>>(Quaternion()));
        else
            values.push_back(std::make_unique<TestValue<Vector3>>(Vector3()));
        values.back()->mName = Symbol(k.mName);
        EXPECT_EQ(mover.AddAnimatedValue(c.Get(), values.back().get()), k.mbTaken);
    }
    // A float is neither a position nor a rotation.
    TestValue<float> scalar(1.0f);
    scalar.mName = Symbol("absoluteNode");
    EXPECT_FALSE(mover.AddAnimatedValue(c.Get(), &scalar));

    EXPECT_EQ(EntryCount(mover.mAbsolutePositionMixer), 1u);
    EXPECT_EQ(EntryCount(mover.mAbsoluteRotationMixer), 1u);
    EXPECT_EQ(EntryCount(mover.mRelativePositionMixer), 1u);
    EXPECT_EQ(EntryCount(mover.mRelativeRotationMixer), 1u);
    c->Kill();
    EXPECT_TRUE(mover.mControllers.empty());
    // The counts are unsigned, so a sum of zero proves that both are zero.
    EXPECT_EQ(EntryCount(mover.mAbsolutePositionMixer) + EntryCount(mover.mRelativeRotationMixer), 0u);
    EXPECT_TRUE(c->mCompletedCallbacks.IsEmpty());
}

// Written by the animation writer into the scratch data folder, read back through the cache.
bool WriteAnm(const char* name, std::initializer_list<AnimationFileGroup> groups)
{
    // The name serves as file name and as the animation's symbol, and handles later load the file
    // by that bare name. The groups hold pointers to the caller's values, which must live until
    // this returns; the result is false if writing fails.
    AnimationFile file;
    file.mVersion = 4;
    file.mName = Symbol(name);
    file.mLength = 2.0f;
    file.mGroups = groups;
    return WriteAnimationFile(String((std::string("c:\\save\\") + name).c_str()), file);
}

// Returned by value: callers store the result in a named variable, because a file group takes its
// address.
template <class T>
SingleValue<T> Constant(const char* name, int32_t flags, const T& value)
{
    SingleValue<T> v;
    v.mName = Symbol(name);
    v.mFlags = flags;
    v.mValue = value;
    return v;
}

TEST_F(AnimationManagerRoutingTest, AWrittenAnimationPlaysOnTheAgentEndToEnd)
{
    const int32_t kBone = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
    const int32_t kRoot = int32_t(uint32_t(AnimationValueInterfaceBase::eKindAgentNode) << 24);
    const int32_t kProperty = AnimationValueInterfaceBase::eValueProperty;
    // 0.70710677 is the square root of one half, so the squares add up to 0.5 + 0.5 = 1 and the
    // quaternion is of unit length.
    const Quaternion turn(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    auto arm = Constant("arm", kBone, turn);
    // The homogenized bit has to survive the file and show up as a flag on the bone's position
    // mixer, which is checked after the animation is applied.
    auto root = Constant("root", kBone | AnimationValueInterfaceBase::eValueHomogenized, Vector3(0.5f, 0.0f, 0.0f));
    auto motion = Constant("absoluteNode", kRoot, Vector3(0.0f, 0.0f, 2.0f));
    auto speed = Constant("speed", kProperty, 4.5f);
    auto tint = Constant("tint", kProperty, Color(1.0f, 0.5f, 0.25f, 1.0f));
    auto label = Constant("label", kProperty, String("waving"));
    // Values are grouped by their type, so the two Vector3 values share a group: five groups, six
    // values.
    ASSERT_TRUE(WriteAnm("hero_wave.anm",
                         {{GetMetaClassDescription<SingleValue<Quaternion>>(), Symbol(), 0, {&arm}},
                          {GetMetaClassDescription<SingleValue<Vector3>>(), Symbol(), 0, {&root, &motion}},
                          {GetMetaClassDescription<SingleValue<float>>(), Symbol(), 0, {&speed}},
                          {GetMetaClassDescription<SingleValue<Color>>(), Symbol(), 0, {&tint}},
                          {GetMetaClassDescription<SingleValue<String>>(), Symbol(), 0, {&label}}}));

    Ptr<Agent> hero = Hero("waver");
    AnimationManager* manager = AnimationManager::GetForAgent(hero.Get(), true);
    Handle<Animation> wave(String("hero_wave.anm"));
    ASSERT_NE(wave.GetObject(), nullptr);
    ASSERT_EQ(wave.GetObject()->mValues.GetSize(), 6);
    Ptr<PlaybackController> c = mixertest::Playing(1);
    manager->ApplyAnimation(c, Ptr<Animation>(wave.GetObject()), -1);
    // The agent has no animation-set prefixes, so the applied animation is the one object to lock.
    EXPECT_EQ(c->mObjectLocks.GetSize(), 1);
    EXPECT_EQ(c->mCompletedCallbacks.GetCount(), 2);  // the manager's and the mover's

    SkeletonInstance* skeleton = hero->mpNode->GetObject<SkeletonInstance>(Symbol(), false);
    ASSERT_NE(skeleton, nullptr);
    const auto& rootMixer = skeleton->FindNodeData(Symbol("root"))->mPositionMixer;
    EXPECT_EQ(EntryCount(rootMixer), 1u);
    // The flag on the mixer comes from the single value bound to it.
    EXPECT_NE(rootMixer.mFlags & SkeletonInstance::eHomogenizedTranslation, 0);
    EXPECT_EQ(EntryCount(skeleton->FindNodeData(Symbol("arm"))->mRotationMixer), 1u);
    Mover* mover = hero->mpNode->GetObject<Mover>(Symbol(), false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(EntryCount(mover->mAbsolutePositionMixer), 1u);

    // Applying only binds the values; this call mixes them and writes the results into the agent's
    // properties.
    manager->Update(-1);
    PropertySet& props = *hero->GetRuntimeProps();
    float gotSpeed = 0.0f;
    Color gotTint;
    String gotLabel;
    EXPECT_TRUE(props.GetKeyValue(Symbol("speed"), gotSpeed));
    EXPECT_TRUE(props.GetKeyValue(Symbol("tint"), gotTint));
    EXPECT_TRUE(props.GetKeyValue(Symbol("label"), gotLabel));
    // 4.5, 0.5 and 0.25 have exact binary forms and each key has one contributor, so plain
    // equality is enough.
    EXPECT_EQ(gotSpeed, 4.5f);
    EXPECT_EQ(gotTint.g, 0.5f);
    EXPECT_EQ(gotTint.b, 0.25f);
    EXPECT_EQ(std::string(gotLabel.c_str()), "waving");

    // Completed, the controller leaves nothing behind; the properties keep what they were given.
    c->Kill();
    EXPECT_EQ(EntryCount(rootMixer) + EntryCount(mover->mAbsolutePositionMixer), 0u);
    // With its contributors gone, a mixer must not write an empty result over the property.
    manager->Update(-1);
    EXPECT_TRUE(props.GetKeyValue(Symbol("label"), gotLabel));
    EXPECT_EQ(std::string(gotLabel.c_str()), "waving");
    EXPECT_TRUE(c->mCompletedCallbacks.IsEmpty());
}

// Phoneme-table handles are animated like any other handle: a constant and a stepped track are
// read back from the file and mixed into the agent's keys.
TEST_F(AnimationManagerRoutingTest, AWrittenPhonemeTableTrackLoadsAndPlays)
{
    using Table = Handle<PhonemeTable>;
    const int32_t kProperty = AnimationValueInterfaceBase::eValueProperty;
    auto held = Constant("held table", kProperty, Table(String("calm.ptable")));
    KeyframedValue<Table> track;
    track.mName = Symbol("talk table");
    track.mFlags = kProperty;
    // The stepped keys lie at 0 s and 1 s. Handles cannot be blended, so a key's table is held
    // until the next key takes over.
    for (const auto& [time, name] : {std::pair{0.0f, "first.ptable"}, std::pair{1.0f, "second.ptable"}}) {
        KeyframedValue<Table>::Sample key;
        key.mTime = time;
        key.mValue = Table(String(name));
        key.mTangentMode = eTangentStepped;
        track.mSamples.AppendElement(key);
    }
    ASSERT_TRUE(WriteAnm("hero_tables.anm", {{GetMetaClassDescription<SingleValue<Table>>(), Symbol(), 0, {&held}},
                                             {GetMetaClassDescription<KeyframedValue<Table>>(), Symbol(), 0, {&track}}}));

    // Both keys have to exist before the animation is applied, or the values would not bind. The
    // empty handle gives each key its type.
    mClass.GetObject()->SetKeyValue(Symbol("held table"), Table());
    mClass.GetObject()->SetKeyValue(Symbol("talk table"), Table());
    Ptr<Agent> hero = Hero("talker");
    Handle<Animation> tables(String("hero_tables.anm"));
    ASSERT_NE(tables.GetObject(), nullptr);
    ASSERT_EQ(tables.GetObject()->mValues.GetSize(), 2);
    AnimationManager* manager = AnimationManager::GetForAgent(hero.Get(), true);
    Ptr<PlaybackController> c = mixertest::Playing(1);
    // Two seconds cover both keys and the 1.5 s that the test later jumps to.
    c->SetLength(2.0f);
    manager->ApplyAnimation(c, Ptr<Animation>(tables.GetObject()), AnimationManager::eApplyProperties);
    ASSERT_NE(manager->FindAnimatedProperty(Symbol("talk table")), nullptr);
    manager->Update(-1);
    PropertySet& props = *hero->GetRuntimeProps();
    Table got;
    EXPECT_TRUE(props.GetKeyValue(Symbol("held table"), got));
    EXPECT_EQ(got.GetObjectName(), String("calm.ptable"));
    EXPECT_TRUE(props.GetKeyValue(Symbol("talk table"), got));
    EXPECT_EQ(got.GetObjectName(), String("first.ptable"));
    // 1.5 s lies past the second key at 1 s, so the track switches from "first.ptable" to
    // "second.ptable" at the next update.
    c->SetTime(1.5f);
    manager->Update(-1);
    EXPECT_TRUE(props.GetKeyValue(Symbol("talk table"), got));
    EXPECT_EQ(got.GetObjectName(), String("second.ptable"));
    c->Kill();
}

// Applying b_run to an agent with the prefixes a and b also brings in a_run: the applied name's
// own prefix is swapped for the other one and the result is looked up.
TEST_F(AnimationManagerRoutingTest, AWrittenMoveBindsItsFellowOfTheOtherPrefix)
{
    auto slow = Constant("speed", AnimationValueInterfaceBase::eValueProperty, 2.0f);
    auto fast = Constant("speed", AnimationValueInterfaceBase::eValueProperty, 6.0f);
    ASSERT_TRUE(WriteAnm("a_run.anm", {{GetMetaClassDescription<SingleValue<float>>(), Symbol(), 0, {&slow}}}));
    ASSERT_TRUE(WriteAnm("b_run.anm", {{GetMetaClassDescription<SingleValue<float>>(), Symbol(), 0, {&fast}}}));

    Ptr<Agent> hero = Hero("runner");
    Set<String> prefixes;
    prefixes.insert(String("b"));
    prefixes.insert(String("a"));
    ASSERT_TRUE(AnimationManager::SetAnimationSetPrefixes(hero.Get(), prefixes));
    // The false finds a manager only if there is one already. The test has not asked for one
    // itself, so setting the prefixes must have left one behind.
    AnimationManager* manager = AnimationManager::GetForAgent(hero.Get(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpAgent.Get(), hero.Get());
    Handle<Animation> run(String("b_run.anm"));
    ASSERT_NE(run.GetObject(), nullptr);
    Ptr<PlaybackController> c = mixertest::Playing(1);
    manager->ApplyAnimation(c, Ptr<Animation>(run.GetObject()), -1);

    const auto* record = manager->FindAnimatedProperty(Symbol("speed"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(EntryCount(*record->mpPropertyMixer), 2u);
    EXPECT_EQ(manager->mNumAnimations, 2);
    // a_run locked as the related move and again as a bound one, b_run as a bound one.
    EXPECT_EQ(c->mObjectLocks.GetSize(), 3);
    // Both moves sit at one priority, so the key gets their even mix.
    manager->Update(-1);
    float speed = 0.0f;
    hero->GetRuntimeProps()->GetKeyValue(Symbol("speed"), speed);
    // (2 + 6) / 2 = 4. The mix goes through weights, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(speed, 4.0f);
    c->Kill();
    // The record pointer is still good after the kill, since records stay with the manager.
    EXPECT_EQ(EntryCount(*record->mpPropertyMixer), 0u);
}

} // namespace
} // namespace scenetest
