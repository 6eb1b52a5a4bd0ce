// Overridable acting keys: the chain resource, palette, class, top level; the keys and their
// types; setters and range getters; adding parents; copying keys; resources bound by name; and
// the dependent-resource load with the line a failure gets.
#include "ActingFixtures.h"

#include "animation/AnimOrChore.h"
#include "chore/ActingResource.h"
#include "meta/MetaIntrinsicTypes.h"

namespace actingtest {
namespace {

using Props = ActingOverridablePropOwner;

// Builds the chain resource, palette, class, top and gives each level its own value, from 1 at the
// top to 4 at the resource, so the number read names the level that answered. With top and palette
// set, the palette's 3 hides the top's 1.
TEST_F(ActingTest, AKeyIsReadFromTheNearestLevelThatHasIt)
{
    // Which levels set "Fade Time" (top, class, palette, resource) and what the resource reads.
    struct Case {
        bool mTop, mClass, mPalette, mResource;
        float mExpected;
        bool mFound;
    };
    const Case cases[] = {
        {true, true, true, true, 4.0f, true},    {true, true, true, false, 3.0f, true},
        {true, true, false, false, 2.0f, true},  {true, false, false, false, 1.0f, true},
        {true, false, true, false, 3.0f, true},  {false, true, false, true, 4.0f, true},
        {false, false, false, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        TopOwner top;
        ActingPaletteClass paletteClass;
        // The class is linked to the top by hand, whereas NewPalette and AddResource link what
        // they make to their owner. All links exist before the first key is set, so a key set
        // later on a higher level must still be seen from below.
        paletteClass.AddOverridableParent(top.GetOverridablePropsHandle());
        ActingPalette* palette = paletteClass.NewPalette();
        ActingResource* resource = palette->AddResource(String("wave.anm"));
        if (c.mTop)
            top.SetFadeTime(1.0f);
        if (c.mClass)
            paletteClass.SetFadeTime(2.0f);
        if (c.mPalette)
            palette->SetFadeTime(3.0f);
        if (c.mResource)
            resource->SetFadeTime(4.0f);
        // In the last row no level has the key: the lookup returns false and the value has to stay
        // at this 0.
        float value = 0.0f;
        EXPECT_EQ(resource->GetOverridableProps().GetKeyValue(Props::kFadeTimeKey, value), c.mFound);
        EXPECT_EQ(value, c.mExpected);
    }
}

TEST_F(ActingTest, CreatedKeysHaveTheirTypesAndSettersWriteLocalKeys)
{
    TopOwner top;
    top.CreateOverridableKeys();
    const struct {
        Symbol mKey;
        MetaClassDescription* mType;
    } keys[] = {
        {Props::kPriorityKey, GetMetaClassDescription<int>()},
        {Props::kFadeTimeKey, GetMetaClassDescription<float>()},
        {Props::kPreDelayKey, GetMetaClassDescription<float>()},
        {Props::kPostDelayKey, GetMetaClassDescription<float>()},
        {Props::kScaleRangeKey, GetMetaClassDescription<TRange<float>>()},
        {Props::kContributionRangeKey, GetMetaClassDescription<TRange<float>>()},
        {Props::kResourceGroupsKey, GetMetaClassDescription<ResourceGroups>()},
    };
    EXPECT_EQ(top.GetOverridableProps().GetOwnKeyCount(), 7);
    // Types are compared by the address of their description, so a key of a merely similar type
    // would not pass.
    for (const auto& key : keys)
        EXPECT_EQ(top.GetOverridableProps().GetKeyType(key.mKey), key.mType);

    // Each setter makes a local key even though the parent has one, and leaves the parent's.
    TopOwner below(top.GetOverridablePropsHandle());
    EXPECT_EQ(below.GetOverridableProps().GetOwnKeyCount(), 0);
    EXPECT_TRUE(below.SetPriority(7));
    EXPECT_TRUE(below.SetFadeTime(0.5f));
    EXPECT_TRUE(below.SetPreDelay(1.5f));
    EXPECT_TRUE(below.SetPostDelay(2.5f));
    EXPECT_EQ(below.GetOverridableProps().GetOwnKeyCount(), 4);
    int priority = -1;
    EXPECT_TRUE(top.GetOverridableProps().GetKeyValue(Props::kPriorityKey, priority));
    EXPECT_EQ(priority, 0);
    float post = 0.0f;
    EXPECT_TRUE(below.GetOverridableProps().GetKeyValue(Props::kPostDelayKey, post, 0));
    EXPECT_EQ(post, 2.5f);
    // A key of another type refuses the value.
    TopOwner odd;
    // The local key already holds a String. SetFadeTime returns false and does not convert or
    // replace it, so a caller that must know whether the value was stored has to look at the
    // result.
    odd.GetOverridableProps().SetKeyValue(Props::kFadeTimeKey, String("slow"));
    EXPECT_FALSE(odd.SetFadeTime(1.0f));
}

TEST_F(ActingTest, RangeGettersReturnTheInheritedValueAndMakeAKeyOnlyWhenNoLevelHasOne)
{
    TopOwner top;
    top.GetOverridableProps().SetKeyValue(Props::kScaleRangeKey, TRange<float>(0.5f, 2.0f));
    TopOwner below(top.GetOverridablePropsHandle());
    TRange<float>* scale = below.GetScaleRange();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(*scale, TRange<float>(0.5f, 2.0f));
    EXPECT_EQ(below.GetOverridableProps().GetOwnKeyCount(), 0) << "an inherited value makes no local key";

    // Neither level has this key, so the getter creates it with a default range in order to have
    // something to point to. The new key goes into the object that was asked, not into its parent.
    TRange<float>* contribution = below.GetContributionRange();
    ASSERT_NE(contribution, nullptr);
    EXPECT_EQ(*contribution, TRange<float>());
    EXPECT_TRUE(below.GetOverridableProps().ExistKey(Props::kContributionRangeKey, false));
    EXPECT_FALSE(top.GetOverridableProps().ExistKey(Props::kContributionRangeKey, false));

    // Stored data may give the key another type: no pointer to it comes back as a range.
    top.GetOverridableProps().RemoveKey(Props::kScaleRangeKey);
    PropertySet::ProcessAllModified();
    // The key now exists but holds an int. The getter has to compare types before it returns a
    // pointer, because reading a range of two floats through it would run past the int. Callers
    // must therefore expect null even though a missing key is created.
    top.GetOverridableProps().SetKeyValue(Props::kScaleRangeKey, 3);
    EXPECT_EQ(below.GetScaleRange(), nullptr);
}

// The child begins under the parent, which is itself under the grandparent, so every expected
// count starts from 1. A set already reachable through the chain is turned down, not just a direct
// parent: the grandparent leaves the count at 1.
TEST_F(ActingTest, AParentIsAddedOnlyWhenItIsNewAndYieldsASet)
{
    TopOwner grand;
    TopOwner parent(grand.GetOverridablePropsHandle());
    TopOwner other;
    PropertySet* named = CachedSet("acting_parent.prop");
    Handle<PropertySet> namedHandle(mCache->FindCachedObject(String("acting_parent.prop")));
    ASSERT_NE(named, nullptr);
    Handle<PropertySet> missing;
    // This handle has a name and a type but no object behind it. Unlike the empty handle it is not
    // recognised as useless until something tries to resolve it.
    missing.SetObjectByName(String("no_such_set.prop"), GetMetaClassDescription<PropertySet>());

    struct Case {
        const char* mWhat;
        Handle<PropertySet> mHandle;
        int mExpectedParents;
    };
    const Case cases[] = {
        {"the parent again", parent.GetOverridablePropsHandle(), 1},
        {"the parent's parent", grand.GetOverridablePropsHandle(), 1},
        {"an empty handle", Handle<PropertySet>(), 1},
        {"a set that cannot be loaded", missing, 1},
        {"another run-time set", other.GetOverridablePropsHandle(), 2},
        {"a set in the cache", namedHandle, 2},
    };
    for (const Case& c : cases) {
        // Each case needs a new child, since an added parent would stay and raise the counts of
        // the cases after it.
        TopOwner child(parent.GetOverridablePropsHandle());
        mCapture.Clear();
        child.AddOverridableParent(c.mHandle);
        EXPECT_EQ(ParentCount(child), c.mExpectedParents) << c.mWhat;
        // The duplicate has to be noticed before the set is asked to add it, so that no complaint
        // reaches the console.
        EXPECT_FALSE(mCapture.Contains("already a parent")) << c.mWhat;
    }
}

TEST_F(ActingTest, CopyingKeysTakesOnlyLocalKeysAndTheGivenParentOrTheFormerOnes)
{
    TopOwner oldParent;
    TopOwner newParent;
    TopOwner sourceParent;
    // Set on the source's parent alone, this key reveals a copy that flattens inherited values:
    // the destination would then end with two keys of its own where one is expected.
    sourceParent.SetPostDelay(9.0f);
    Handle<PropertySet> missing;
    missing.SetObjectByName(String("gone.prop"), GetMetaClassDescription<PropertySet>());

    struct Case {
        const char* mWhat;
        Handle<PropertySet> mParent;
        const TopOwner* mExpectedParent;
    };
    // A handle that yields no set cannot serve as a parent. The destination then goes back to the
    // parent it had before the copy, so that it does not drop out of its chain.
    const Case cases[] = {
        {"a valid parent", newParent.GetOverridablePropsHandle(), &newParent},
        {"an empty handle", Handle<PropertySet>(), &oldParent},
        {"an unresolvable handle", missing, &oldParent},
    };
    for (const Case& c : cases) {
        TopOwner source(sourceParent.GetOverridablePropsHandle());
        source.SetPriority(3);
        TopOwner destination(oldParent.GetOverridablePropsHandle());
        // The destination's own key is there to be lost: the copy replaces its keys and does not
        // merge them. It goes in with Fade Time and must come out with just the source's priority.
        destination.SetFadeTime(1.0f);
        source.CopyOverridableProps(destination, c.mParent);
        EXPECT_TRUE(HasOnlyParent(destination, *c.mExpectedParent)) << c.mWhat;
        PropertySet& props = destination.GetOverridableProps();
        EXPECT_EQ(props.GetOwnKeyCount(), 1) << c.mWhat << ": only the source's own key";
        int priority = 0;
        EXPECT_TRUE(props.GetKeyValue(Props::kPriorityKey, priority, 0));
        EXPECT_EQ(priority, 3);
        EXPECT_FALSE(props.ExistKey(Props::kFadeTimeKey, false)) << c.mWhat << ": the old keys went";
        EXPECT_FALSE(props.ExistKey(Props::kPostDelayKey, false)) << c.mWhat << ": inherited keys stay inherited";
        EXPECT_EQ(ParentCount(source), 1);
    }
}

TEST_F(ActingTest, ACopiedOwnerHasItsOwnSetWithTheKeysAndParents)
{
    TopOwner parent;
    TopOwner source(parent.GetOverridablePropsHandle());
    source.SetPriority(2);
    {
        // The inner scope makes sure that both copies are destroyed before the final checks look
        // at the source and the parent.
        TopOwner copy(source);
        EXPECT_NE(&copy.GetOverridableProps(), &source.GetOverridableProps());
        EXPECT_TRUE(HasOnlyParent(copy, parent));
        // If the copy shared its set with the source, this 8 would show up there, where 2 is
        // expected at the end.
        copy.SetPriority(8);
        TopOwner assigned;
        assigned.SetFadeTime(1.0f);
        // The fade time set just before must vanish, since assignment replaces keys and parents.
        // The priority read back is 8, the copy's value, and not the 2 of the first source.
        assigned = copy;
        EXPECT_TRUE(HasOnlyParent(assigned, parent));
        EXPECT_FALSE(assigned.GetOverridableProps().ExistKey(Props::kFadeTimeKey, false));
        int priority = 0;
        assigned.GetOverridableProps().GetKeyValue(Props::kPriorityKey, priority, 0);
        EXPECT_EQ(priority, 8);
    }
    int priority = 0;
    EXPECT_TRUE(source.GetOverridableProps().GetKeyValue(Props::kPriorityKey, priority, 0));
    EXPECT_EQ(priority, 2) << "the source's set is untouched by its copies and their end";
    // Sets under a parent are counted as its children. One is left, the source, so the destroyed
    // copies must have taken themselves off the parent's list.
    EXPECT_EQ(parent.GetOverridableProps().GetChildCount(), 1);
}

TEST_F(ActingTest, ResourceGroupsAreDescribedAndStoredWithTheKeys)
{
    MetaClassDescription* type = GetMetaClassDescription<ResourceGroups>();
    ASSERT_NE(type->FindMember(String("mGroups")), nullptr);
    ResourceGroups groups;
    EXPECT_EQ(Meta::PerformOperation(&groups, type, nullptr, 4, nullptr), eMetaOp_Succeed);

    TopOwner top;
    groups.mGroups[String("hands")] = 0.75f;
    top.GetOverridableProps().SetKeyValue(Props::kResourceGroupsKey, groups);
    top.SetPriority(4);
    // The keys pass through bytes into a new owner, so the groups found there can come from the
    // stream alone. Writing and reading have to use the same type description.
    const Bytes bytes = WriteObject(&top, GetMetaClassDescription<ActingOverridablePropOwner>());
    ASSERT_FALSE(bytes.empty());
    TopOwner back;
    ASSERT_TRUE(ReadObject(bytes, &back, GetMetaClassDescription<ActingOverridablePropOwner>()));
    ResourceGroups read;
    ASSERT_TRUE(back.GetOverridableProps().GetKeyValue(Props::kResourceGroupsKey, read));
    EXPECT_EQ(read.mGroups.size(), 1u);
    EXPECT_EQ(read.mGroups[String("hands")], 0.75f);
}

TEST_F(ActingTest, AResourceIsBoundByItsNamesExtensionExactly)
{
    struct Case {
        const char* mName;
        bool mAnim, mChore;
    };
    const Case cases[] = {
        {"wave.anm", true, false},  {"talk.chore", false, true}, {"wave.ANM", false, false},
        {"talk.Chore", false, false}, {"wave.wav", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        ActingResource resource;
        // Binding a first name shows that a later one replaces it completely. After "wave.wav"
        // both handles are empty and the name reads as empty, not as "old.anm"; "talk.chore" must
        // clear the animation handle as well as fill the other.
        resource.SetResourceName(String("old.anm"));
        resource.SetResourceName(String(c.mName));
        EXPECT_EQ(!resource.mResource.mhAnim.IsEmpty(), c.mAnim) << c.mName;
        EXPECT_EQ(!resource.mResource.mhChore.IsEmpty(), c.mChore) << c.mName;
        EXPECT_EQ(resource.GetName(), String(c.mAnim || c.mChore ? c.mName : "")) << c.mName;
    }
}

TEST_F(ActingTest, AResourceCopiesItsKeysAndReferenceWithItsOwnLock)
{
    TopOwner palette;
    TopOwner otherPalette;
    ActingResource source(palette.GetOverridablePropsHandle());
    source.SetResourceName(String("wave.anm"));
    source.SetPreDelay(0.5f);
    // The source is locked before the copy so that the flag and the count can be checked together.
    // A copy that took over mbLocked without adding a lock would release the source's lock when it
    // is destroyed.
    source.mResource.Lock();
    HandleObjectInfo* entry = source.mResource.mhAnim.GetHandleObjectInfo();
    ASSERT_NE(entry, nullptr);
    const int locks = entry->GetLockCount();
    {
        ActingResource destination;
        // The destination first refers to a chore. Copying an animation into it has to empty the
        // chore handle, because a reference is bound to one kind at a time.
        destination.SetResourceName(String("talk.chore"));
        source.CopyTo(destination, otherPalette.GetOverridablePropsHandle());
        EXPECT_EQ(destination.GetName(), String("wave.anm"));
        EXPECT_TRUE(destination.mResource.mhChore.IsEmpty());
        EXPECT_TRUE(destination.mResource.mbLocked);
        EXPECT_EQ(entry->GetLockCount(), locks + 1);
        // The parent passed to CopyTo decides where the copy hangs; the source's own palette is
        // not carried over.
        EXPECT_TRUE(HasOnlyParent(destination, otherPalette));
        float delay = 0.0f;
        EXPECT_TRUE(destination.GetOverridableProps().GetKeyValue(Props::kPreDelayKey, delay, 0));
        EXPECT_EQ(delay, 0.5f);
    }
    EXPECT_EQ(entry->GetLockCount(), locks) << "the copy gave its lock back";
}

TEST_F(ActingTest, AFailedDependentLoadIsReportedWithTheObjectsName)
{
    ActingPaletteClass paletteClass;
    ActingPalette* palette = paletteClass.NewPalette();
    // The name binds by its extension alone, without a check that the file exists, so the failure
    // does not appear until the load.
    palette->AddResource(String("missing_gesture.anm"));
    EXPECT_EQ(LoadObjectDependentResources(*palette), eMetaOp_Fail);
    EXPECT_TRUE(mCapture.Contains("\"Zarn Object\": Failed to load all dependant resources."));

    ActingPaletteClass fine;
    fine.NewPalette()->AddResource(String("wave.wav"));
    // The failure line of the first half would still be in the capture and make the last check
    // fail.
    mCapture.Clear();
    EXPECT_EQ(LoadObjectDependentResources(fine), eMetaOp_Succeed) << "a name that binds nothing has nothing to load";
    EXPECT_FALSE(mCapture.Contains("Failed to load"));
    // A type without operation 13 has nothing to load.
    int plain = 0;
    EXPECT_EQ(LoadObjectDependentResources(&plain, GetMetaClassDescription<int>()), eMetaOp_NothingDone);
}

} // namespace
} // namespace actingtest
