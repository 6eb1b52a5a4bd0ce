// An agent's animation manager: values reach the targets their kind and the flags name, mixed
// property values are written back only when they change, and a completed controller takes its
// entries with it.
#include "../scene/SceneTestEnv.h"
#include "../meta/MetaSerializeTestUtil.h"
#include "MixerTestUtil.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationMixerBase.h"
#include "animation/ChoreResourceBinding.h"
#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"
#include "foundation/Function1.h"
#include "foundation/Method1.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaPointerTypes.h"

#include "resources/HandleObjectInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mixertest::EntryCount;
using mixertest::TestValue;

// Drives the manager of one agent whose class set holds a float, a colour and a string. A test
// puts heap-made values into an animation, applies it with a controller, and then checks the
// property records, the keys after an update, and what is left once the controller completes. The
// fixture remembers its controllers and kills them at the end, while agent and manager still
// exist. Other tests cover the global manager list, the animation-set lookup, stopping, and the
// controller set as a stored container. The counter of speed callbacks is shared between tests and
// reset by the fixture.
const Symbol kSpeed("speed");
const Symbol kTint("tint");
const Symbol kLabel("label");

// Whenever its controller completes, it binds the controller to the manager again.
struct Rebinder {
    // Not owned; it has to outlive the callback that uses it.
    AnimationManager* mpManager;
    int mPasses = 0;
    void Again(const PlaybackController& c)
    {
        // The callback receives a const reference, but the set holds links to mutable controllers,
        // hence the cast.
        mpManager->mpControllers.insert(Ptr<PlaybackController>(const_cast<PlaybackController*>(&c)));
        ++mPasses;
    }
};

// The key callback is a plain function without an object, so its count lives here; the fixture's
// constructor sets it back to zero.
int sSpeedCalls = 0;
void CountSpeed(const float&) { ++sSpeedCalls; }

// Sets the property bit and no bone or agent kind, so binding depends on the properties part of
// the mask alone. T is normally the type the key holds; some tests choose another on purpose. The
// result is made with new and handed to an animation.
template <class T>
TestValue<T>* PropertyValue(Symbol key, const T& value)
{
    auto* v = new TestValue<T>(value);
    v->mName = key;
    v->mFlags = AnimationValueInterfaceBase::eValueProperty;
    return v;
}

class AnimationManagerTest : public scenetest::SceneTest {
protected:
    // The class gets its keys before the agent is made from it, and the agent has to exist before
    // its manager can be asked for.
    AnimationManagerTest()
    {
        sSpeedCalls = 0;
        mClass = MakeSet("hero class.prop");
        mClass.GetObject()->SetKeyValue(kSpeed, 1.0f);
        mClass.GetObject()->SetKeyValue(kTint, Color(0.0f, 0.0f, 0.0f, 1.0f));
        mClass.GetObject()->SetKeyValue(kLabel, String("idle"));
        mAgent = MakeAgent("hero", {mClass});
        mManager = AnimationManager::GetForAgent(mAgent.Get(), true);
    }
    // The order matters: the controllers are completed while the agent and the manager are still
    // there for their callbacks, then the fixture's links are dropped, because the purge takes
    // only controllers that nobody refers to.
    ~AnimationManagerTest() override
    {
        for (Ptr<PlaybackController>& c : mControllers)
            c->Kill();
        mControllers.clear();
        PlaybackController::PurgeUnreferenced();
    }

    // Remembering the controller here lets a test end without killing it.
    Ptr<PlaybackController> Play()
    {
        Ptr<PlaybackController> c = mixertest::MakeController(10.0f);
        c->Play();
        mControllers.push_back(c);
        return c;
    }
    PropertySet& Props() { return *mAgent->GetRuntimeProps(); }
    // Written values reach key callbacks when modified sets are processed.
    void Update()
    {
        // The manager has to write first; the second call then reports the sets which that write
        // marked as modified. In reverse order the callbacks would lag one update behind.
        mManager->Update(AnimationManager::eApplyProperties);
        PropertySet::ProcessAllModified();
    }
    float Speed()
    {
        // -1 is a value no test animates, so a failed read cannot pass for a result.
        float speed = -1.0f;
        Props().GetKeyValue(kSpeed, speed);
        return speed;
    }

    Handle<PropertySet> mClass;
    Ptr<Agent> mAgent;
    AnimationManager* mManager = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
};

// Asking again, even without leave to create, returns the same manager, and it is linked into the
// global list. A null agent gives null although creation is allowed.
TEST_F(AnimationManagerTest, OneManagerPerAgentInTheGlobalList)
{
    ASSERT_NE(mManager, nullptr);
    EXPECT_EQ(AnimationManager::GetForAgent(mAgent.Get(), false), mManager);
    EXPECT_EQ(mManager->mpAgent.Get(), mAgent.Get());
    bool listed = false;
    for (AnimationManager* m = AnimationManager::GetList().GetHead(); m != nullptr; m = AnimationManager::List::Next(m))
        listed = listed || m == mManager;
    EXPECT_TRUE(listed);
    EXPECT_EQ(AnimationManager::GetForAgent(nullptr, true), nullptr);
}

TEST_F(AnimationManagerTest, TheDescriptionNamesItsThreeMembersAndMakesListedManagers)
{
    MetaClassDescription* type = GetMetaClassDescription<AnimationManager>();
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mpAgent", "mNumAnimations", "mpControllers"}));
    MetaClassDescription* controllers = GetMetaClassDescription<AnimationManager::ControllerSet>();
    EXPECT_NE(controllers->mFlags & MetaFlag_Container, 0u);
    // Links to different classes share one description, that of a link to the common base.
    EXPECT_EQ(GetMetaClassDescription<Ptr<PlaybackController>>(), GetMetaClassDescription<Ptr<PtrBase>>());

    // The fixture's own manager is already listed, so the checks compare with the count before
    // rather than with fixed numbers.
    const int before = AnimationManager::GetList().GetCount();
    void* made = type->New();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AnimationManager::GetList().GetCount(), before + 1);
    // Creating through the description runs the constructor, which appends the manager to the
    // list; deleting through it must unlink it again, or the list would keep a dead entry.
    EXPECT_EQ(AnimationManager::GetList().GetTail(), made);
    type->Delete(made);
    EXPECT_EQ(AnimationManager::GetList().GetCount(), before);
}

TEST_F(AnimationManagerTest, PropertyValuesAreWrittenOnlyWhenTheyChange)
{
    // Counts the notifications, which shows whether an update wrote the key even when the value
    // reads the same.
    Props().AddKeyCallback(kSpeed, new Function1<float>(&CountSpeed));
    Animation animation;
    TestValue<float>* speed = PropertyValue(kSpeed, 3.0f);
    animation.AddAnimatedValue(speed);
    Ptr<PlaybackController> c = Play();
    mManager->ApplyAnimation(c, Ptr<Animation>(&animation), -1);

    // The inherited key gets a local copy, and the first update writes even an unchanged value.
    EXPECT_TRUE(Props().ExistKey(kSpeed, false));
    Update();
    EXPECT_EQ(Speed(), 3.0f);
    // The first update may notify more than once, so later checks are relative to this count: a
    // second update at 3.0 adds none, the change to 5.0 adds exactly one.
    const int afterFirst = sSpeedCalls;
    EXPECT_GE(afterFirst, 1);
    Update();
    EXPECT_EQ(sSpeedCalls, afterFirst);
    // Changed in place, without applying the animation again: the bound value is read anew at each
    // update.
    speed->mCurrentValue = 5.0f;
    Update();
    EXPECT_EQ(Speed(), 5.0f);
    EXPECT_EQ(sSpeedCalls, afterFirst + 1);

    // The last contribution gone, the property keeps its value.
    c->Kill();
    Update();
    // The key stays at the last mixed value, 5.0, and does not fall back to the class's 1.0.
    EXPECT_EQ(Speed(), 5.0f);
    EXPECT_TRUE(mManager->mpControllers.empty());
    // The record stays, with an empty mixer, for the next animation of this key.
    EXPECT_NE(mManager->FindAnimatedProperty(kSpeed), nullptr);
}

TEST_F(AnimationManagerTest, FlagsDecideWhichValuesAreBound)
{
    struct Case {
        const char* mName;
        int32_t mFlags;
        bool mbBound;
    };
    // The mask is a set of bits: 5 is 1 + 4 and lacks the properties bit, while -2 clears bit 0
    // alone and so keeps it.
    const Case cases[] = {
        {"everything", -1, true},
        {"properties", AnimationManager::eApplyProperties, true},
        {"skeleton and meshes", 5, false},
        {"everything but the skeleton", -2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        // A new agent for each case, since a record bound in one case would still be found in the
        // next.
        Ptr<Agent> agent = MakeAgent(std::string("walker ") + k.mName, {mClass});
        AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), true);
        Animation animation;
        animation.AddAnimatedValue(PropertyValue(kSpeed, 9.0f));
        Ptr<PlaybackController> c = Play();
        manager->ApplyAnimation(c, Ptr<Animation>(&animation), k.mFlags);
        manager->Update(-1);
        // 0.0 is neither of the two expected results, 9.0 when bound and the class's 1.0 when not,
        // so a failed read shows.
        float speed = 0.0f;
        agent->GetRuntimeProps()->GetKeyValue(kSpeed, speed);
        EXPECT_EQ(speed, k.mbBound ? 9.0f : 1.0f);
        EXPECT_EQ(manager->FindAnimatedProperty(kSpeed) != nullptr, k.mbBound);
        c->Kill();
    }
}

TEST_F(AnimationManagerTest, KeysNoSetHoldsAndValuesOfAnotherTypeAreNotBound)
{
    Animation unknown;
    unknown.AddAnimatedValue(PropertyValue(Symbol("nobody"), 2.0f));
    Ptr<PlaybackController> c0 = Play();
    // An unknown key is passed over quietly: no record, no new key and no log line. The type
    // mismatch further down does leave a message.
    const size_t before = mCapture.Lines().size();
    mManager->ApplyAnimation(c0, Ptr<Animation>(&unknown), -1);
    EXPECT_EQ(mManager->FindAnimatedProperty(Symbol("nobody")), nullptr);
    EXPECT_FALSE(Props().ExistKey(Symbol("nobody"), true));
    EXPECT_EQ(mCapture.Lines().size(), before);

    Animation first;
    first.AddAnimatedValue(PropertyValue(kSpeed, 2.0f));
    Ptr<PlaybackController> c1 = Play();
    // This first binding creates the record and fixes its mixer as a float mixer. The colour that
    // follows meets that record, is refused with one message, and leaves the 2.0 in place.
    mManager->ApplyAnimation(c1, Ptr<Animation>(&first), -1);

    // A colour for the float key would be read as a float by the key's mixer.
    Animation second;
    second.AddAnimatedValue(PropertyValue(kSpeed, Color(1.0f, 1.0f, 1.0f, 1.0f)));
    Ptr<PlaybackController> c2 = Play();
    mManager->ApplyAnimation(c2, Ptr<Animation>(&second), -1);
    EXPECT_EQ(mCapture.Count("another type"), 1u);
    Update();
    EXPECT_EQ(Speed(), 2.0f);
}

TEST_F(AnimationManagerTest, TwoControllersOnOneKeyShareOneRecord)
{
    Animation a;
    a.AddAnimatedValue(PropertyValue(kTint, Color(1.0f, 0.0f, 0.0f, 1.0f)));
    Animation b;
    b.AddAnimatedValue(PropertyValue(kTint, Color(0.0f, 1.0f, 0.0f, 1.0f)));
    Ptr<PlaybackController> ca = Play();
    Ptr<PlaybackController> cb = Play();
    mManager->ApplyAnimation(ca, Ptr<Animation>(&a), -1);
    mManager->ApplyAnimation(cb, Ptr<Animation>(&b), -1);
    // The second animation finds the first one's record and adds its entry to the same mixer
    // instead of making another record.
    EXPECT_EQ(mManager->mAnimatedProperties.size(), 1u);
    const AnimationManager::AnimatedPropertyValue* record = mManager->FindAnimatedProperty(kTint);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(EntryCount(*record->mpPropertyMixer), 2u);

    ca->Kill();
    EXPECT_EQ(mManager->mpControllers.size(), 1u);
    EXPECT_EQ(EntryCount(*record->mpPropertyMixer), 1u);
    Update();
    Color tint;
    Props().GetKeyValue(kTint, tint);
    // With red's controller gone, green is the whole result: g is 1 and r is 0, where an even mix
    // of the two would give 0.5 each.
    EXPECT_EQ(tint.g, 1.0f);
    EXPECT_EQ(tint.r, 0.0f);
}

// Calls the lookup directly, without applying anything, so the found set and the locks can be
// checked on their own.
TEST_F(AnimationManagerTest, AnimationSetsBindTheSameMoveUnderTheOtherPrefixes)
{
    auto cached = [&](const char* name) {
        // The cache deletes its objects through their description.
        auto* animation = scenetest::Make<Animation>();
        animation->mName = Symbol(name);
        Ptr<HandleObjectInfo> entry = mCache->AddCachedObject(String(name), animation);
        // Being cached is what ties an animation to an entry and a name; the lookup starts from
        // there. "loose" below never gets one.
        EXPECT_EQ(animation->GetHandleObjectInfo().Get(), entry.Get());
        return animation;
    };
    Animation* aRun = cached("a_run.anm");
    Animation* bRun = cached("b_run.anm");
    Animation* aWhole = cached("arun.anm");
    Animation* whole = cached("run.anm");
    Animation loose;

    struct Case {
        const char* mName;
        std::vector<const char*> mPrefixes;
        Animation* mApplied;
        std::vector<Animation*> mBound;
    };
    // With the prefixes a and b, "b_run.anm" skips its own b and turns into "a_run.anm". "run.anm"
    // has no underscore, so a prefix goes in front of the whole name: "arun.anm" is found,
    // "brun.anm" is not. With c, "c_run.anm" does not exist. The applied animation is in the
    // result in every case.
    const Case cases[] = {
        {"the other prefix, the own one skipped", {"a", "b"}, bRun, {aRun, bRun}},
        {"a name without an underscore takes the prefix whole", {"a", "b"}, whole, {aWhole, whole}},
        {"no prefixes", {}, bRun, {bRun}},
        {"no cache entry", {"a", "b"}, &loose, {&loose}},
        {"no such animation", {"c"}, bRun, {bRun}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        // The manager is shared by the cases, so the prefixes of the last one have to go.
        mManager->mAnimationSetPrefixes.clear();
        for (const char* prefix : k.mPrefixes)
            mManager->mAnimationSetPrefixes.insert(String(prefix));
        Ptr<PlaybackController> c = Play();
        AnimationManager::AnimationSet bound;
        // A twin that does not exist is a normal outcome and must not be logged.
        const size_t lines = mCapture.Lines().size();
        mManager->LoadRelatedAnimations(c.Get(), k.mApplied, bound);
        EXPECT_EQ(mCapture.Lines().size(), lines);
        std::vector<Animation*> got;
        for (const Ptr<Animation>& a : bound)
            got.push_back(a.Get());
        std::vector<Animation*> want = k.mBound;
        // The set hands out its animations in the order of their addresses, so the expected ones
        // are sorted the same way before comparing.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // Only the related ones are locked here; the applied one is locked once by its caller.
        EXPECT_EQ(int(c->mObjectLocks.GetSize()), int(want.size()) - 1);
        // The applied animation may still be unlocked here, as locking it is left to the caller.
        // An animation without a cache entry has no lock count to look at.
        if (HandleObjectInfo* own = k.mApplied->GetHandleObjectInfo().Get()) {
            EXPECT_EQ(own->GetLockCount(), 0);
        }
        // Releases the twins, so that their lock counts do not carry over into the next case.
        c->UnlockObjects();
    }
}

// What a chore hands the animation it binds: the hero, the resource's controller, no blocks.
class HeroBinding : public ChoreResourceBinding {
public:
    Agent* GetAgent() const override { return mpAgent; }
    PlaybackController* GetResourceController() const override { return mpController; }
    int32_t GetResourceFlags() const override { return 0; }
    // With no blocks reported there is no block to ask for, so GetResourceBlock leaves its results
    // untouched.
    int GetResourceBlockCount() const override { return 0; }
    void GetResourceBlock(int, float&, float&) const override {}
    // Records the value instead of binding it, so the size of mAdded tells how many animations
    // contributed.
    bool AddResourceValue(PlaybackController*, AnimationValueInterfaceBase* value, float, float) override
    {
        mAdded.push_back(value);
        return true;
    }

    // Both pointers are borrowed from the test, which sets them before the binding is used.
    Agent* mpAgent = nullptr;
    PlaybackController* mpController = nullptr;
    std::vector<AnimationValueInterfaceBase*> mAdded;
};

// A line's lip sync plays on its own; any other chore resource brings its animation-set twins.
TEST_F(AnimationManagerTest, AVoiceControllerBindsOnlyItsOwnAnimation)
{
    // Each animation carries one value, so the number of recorded values equals the number of
    // animations bound. No property set holds these keys, which does not matter because the
    // binding only collects the values.
    auto cached = [&](const char* name, const char* key) {
        auto* animation = scenetest::Make<Animation>();
        animation->mName = Symbol(name);
        animation->AddAnimatedValue(PropertyValue(Symbol(key), 1.0f));
        mCache->AddCachedObject(String(name), animation);
        return animation;
    };
    cached("a_talk.anm", "a key");
    Animation* bTalk = cached("b_talk.anm", "b key");
    mManager->mAnimationSetPrefixes.insert(String("a"));
    mManager->mAnimationSetPrefixes.insert(String("b"));
    for (const bool voice : {false, true}) {
        SCOPED_TRACE(voice ? "voice" : "plain");
        Ptr<PlaybackController> c = Play();
        if (voice)
            c->mFlags.Set(PlaybackController::eVoice);
        HeroBinding binding;
        binding.mpAgent = mAgent.Get();
        binding.mpController = c.Get();
        EXPECT_EQ(Animation::MetaOperation_AddToChoreInst(bTalk, nullptr, nullptr, &binding), eMetaOp_Succeed);
        // A plain controller brings b_talk and its twin a_talk, 2 values; a voice controller
        // brings b_talk alone, 1 value.
        EXPECT_EQ(binding.mAdded.size(), voice ? 1u : 2u);
        // Its own entry, and the twin's when it came along.
        EXPECT_EQ(int(c->mObjectLocks.GetSize()), voice ? 1 : 2);
        c->UnlockObjects();
    }
}

TEST_F(AnimationManagerTest, StoppingGivesUpOnAControllerThatNeverLeaves)
{
    Animation animation;
    animation.AddAnimatedValue(PropertyValue(kSpeed, 2.0f));
    Ptr<PlaybackController> stubborn = Play();
    mManager->ApplyAnimation(stubborn, Ptr<Animation>(&animation), -1);

    Rebinder rebinder{mManager};
    // Added after the animation was applied, so it comes behind the manager's own callback: the
    // manager takes the controller out, then this one puts it back. The set therefore never
    // empties.
    stubborn->mCompletedCallbacks.PushBack(new Method1<Rebinder, PlaybackController>(&rebinder, &Rebinder::Again));

    mManager->StopAllControllers();
    // The controller is completed eleven times before the manager gives up, logs one message and
    // leaves the set as it is.
    EXPECT_EQ(rebinder.mPasses, 11);
    EXPECT_EQ(mCapture.Count("Can't remove all animations!"), 1u);
    EXPECT_EQ(mManager->mpControllers.size(), 1u);
    // The callback points at the local rebinder, and the fixture kills this controller again after
    // that object is gone, so the callback has to be removed here. The link it put back is cleared
    // by hand next.
    FunctionBase::ClearList(stubborn->mCompletedCallbacks);
    mManager->mpControllers.clear();
}

// One animation under two controllers gives two entries in one record. Stopping has to complete
// both controllers, which empties the set, the mixer and both callback lists.
TEST_F(AnimationManagerTest, StoppingCompletesEveryController)
{
    Animation animation;
    animation.AddAnimatedValue(PropertyValue(kSpeed, 2.0f));
    Ptr<PlaybackController> c1 = Play();
    Ptr<PlaybackController> c2 = Play();
    mManager->ApplyAnimation(c1, Ptr<Animation>(&animation), -1);
    mManager->ApplyAnimation(c2, Ptr<Animation>(&animation), -1);
    mManager->StopAllControllers();
    EXPECT_TRUE(mManager->mpControllers.empty());
    EXPECT_FALSE(c1->IsActive());
    EXPECT_TRUE(c1->mCompletedCallbacks.IsEmpty());
    EXPECT_TRUE(c2->mCompletedCallbacks.IsEmpty());
    EXPECT_EQ(EntryCount(*mManager->FindAnimatedProperty(kSpeed)->mpPropertyMixer), 0u);
}

TEST_F(AnimationManagerTest, StoppingWithoutControllersIsSilent)
{
    // With nothing to remove, the message about controllers that cannot be removed must not
    // appear.
    const size_t before = mCapture.Lines().size();
    mManager->StopAllControllers();
    EXPECT_EQ(mCapture.Lines().size(), before);
}

TEST_F(AnimationManagerTest, AKeyHoldingAnotherTypeTakesTheMixedValueAndAnUnmixableTypeBindsNothing)
{
    // The label holds a String: a float mixed for it is never compared with (read as) the
    // String, and the key, which keeps its type, refuses it.
    Animation relabel;
    relabel.AddAnimatedValue(PropertyValue(kLabel, 7.0f));
    Ptr<PlaybackController> c1 = Play();
    // No record exists for this key yet, so the mixer is made for the value's type, float, and the
    // mismatch with the key shows only when the result is written.
    mManager->ApplyAnimation(c1, Ptr<Animation>(&relabel), -1);
    ASSERT_NE(mManager->FindAnimatedProperty(kLabel), nullptr);
    // Two updates are needed: the first writes without comparing, the second is the one that would
    // compare the mixed value with what the key holds.
    for (int frame = 0; frame < 2; ++frame)
        Update();
    PropertySet::KeyInfo* info = Props().GetKeyInfo(kLabel, false, false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetValueType(), GetMetaClassDescription<String>());
    String label;
    EXPECT_TRUE(Props().GetKeyValue(kLabel, label));
    EXPECT_EQ(std::string(label.c_str()), "idle");

    // Doubles have no mixer: the value is passed over without a record or a message.
    struct DoubleValue : TestValue<float> {
        DoubleValue() : TestValue<float>(1.0f) {}
        // Reports double although the stored value is a float. That works because the value is
        // turned down by its type before anything reads it.
        MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<double>(); }
    };
    const Symbol ratio("ratio");
    // The literal is a double, so the key's type agrees with the value's. What stops the binding
    // is the lack of a mixer, not a mismatch.
    Props().SetKeyValue(ratio, 0.5);
    auto* unmixable = new DoubleValue();
    unmixable->mName = ratio;
    unmixable->mFlags = AnimationValueInterfaceBase::eValueProperty;
    Animation odd;
    odd.AddAnimatedValue(unmixable);
    Ptr<PlaybackController> c2 = Play();
    const size_t lines = mCapture.Lines().size();
    mManager->ApplyAnimation(c2, Ptr<Animation>(&odd), -1);
    EXPECT_EQ(mManager->FindAnimatedProperty(ratio), nullptr);
    EXPECT_EQ(mCapture.Lines().size(), lines);
}

TEST_F(AnimationManagerTest, TheControllerSetStoresNoLinksAndAddsAndRemovesByIndex)
{
    AnimationManager::ControllerSet set;
    Ptr<PlaybackController> c1 = Play();
    Ptr<PlaybackController> c2 = Play();
    set.insert(c1);
    set.insert(c2);
    MetaClassDescription* type = GetMetaClassDescription<AnimationManager::ControllerSet>();
    ASSERT_EQ(metatest::WriteObject("c:\\save\\controllers.bin", &set, type), eMetaOp_Succeed);
    bool exact = false;
    // The body is the count 2 as four little-endian bytes with nothing behind it; exact confirms
    // that the file ends there.
    EXPECT_EQ(metatest::ReadBody("c:\\save\\controllers.bin", 4, &exact), (streamtest::Bytes{2, 0, 0, 0}));
    EXPECT_TRUE(exact);
    // Links to controllers of a past run are not kept: a stored count without elements reads as
    // damaged and leaves the set empty, while an empty set comes back.
    AnimationManager::ControllerSet read;
    EXPECT_EQ(metatest::ReadObject("c:\\save\\controllers.bin", &read, type), eMetaOp_Fail);
    EXPECT_TRUE(read.empty());
    AnimationManager::ControllerSet none;
    ASSERT_EQ(metatest::WriteObject("c:\\save\\none.bin", &none, type), eMetaOp_Succeed);
    EXPECT_EQ(metatest::ReadObject("c:\\save\\none.bin", &read, type), eMetaOp_Succeed);
    EXPECT_TRUE(read.empty());

    struct Case {
        const char* mName;
        int mRemoveAt;
        size_t mLeft;
    };
    // The set holds two links, so 0 and 1 are the valid indices; 2 and -1 must leave it unchanged.
    const Case cases[] = {{"the first", 0, 1}, {"the last", 1, 1}, {"past the end", 2, 2}, {"before the start", -1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        AnimationManager::ControllerSet s;
        // The index passed in has no say in where a link goes, as the set orders its own elements.
        // The third call adds c1 again, which is a duplicate, so the size is 2 and not 3.
        s.AddElement(0, nullptr, &c1, nullptr);
        s.AddElement(0, nullptr, &c2, nullptr);
        s.AddElement(0, nullptr, &c1, nullptr);
        ASSERT_EQ(s.size(), 2u);
        // Keeps the first link in the set's order, so the check after removing index 0 can tell
        // that this one went and not the other.
        Ptr<PlaybackController> smallest = *s.begin();
        s.RemoveElement(k.mRemoveAt);
        EXPECT_EQ(s.size(), k.mLeft);
        if (k.mRemoveAt == 0) {
            EXPECT_NE(s.begin()->Get(), smallest.Get());
        }
    }
    // Without a given pointer an empty link is added.
    AnimationManager::ControllerSet empty;
    empty.AddElement(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.begin()->Get(), nullptr);
}

// An empty link has no controller whose completion could take it out, so stopping has to drop it
// by itself. Otherwise the set would never empty and the manager would give up with its message.
TEST_F(AnimationManagerTest, EmptyLinksInTheControllerSetAreDroppedWhenStopping)
{
    Animation animation;
    animation.AddAnimatedValue(PropertyValue(kSpeed, 2.0f));
    Ptr<PlaybackController> c = Play();
    mManager->ApplyAnimation(c, Ptr<Animation>(&animation), -1);
    mManager->mpControllers.insert(Ptr<PlaybackController>());
    mManager->StopAllControllers();
    EXPECT_TRUE(mManager->mpControllers.empty());
    EXPECT_FALSE(c->IsActive());
    EXPECT_EQ(mCapture.Count("Can't remove all animations!"), 0u);
}

} // namespace
