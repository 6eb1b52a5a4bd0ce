// Keys, parents, shadowing, copies, removal of parents and imports.
#include "PropertySetTestUtil.h"

namespace {

using proptest::PropertySetTest;

// kD is stored by no test here, so it stands for a key that no set holds.
const Symbol kA("alpha"), kB("beta"), kC("gamma"), kD("delta");

// The sets form a small tree: child lists first and then second, and second lists grand. Two
// different searches run over it. A read and GetValuePropertySet stop at the nearest set holding
// the key, while GetKeyPropertySet follows the chain on to the furthest set that defines it.
TEST_F(PropertySetTest, OwnKeysShadowParentsAndParentsAreSearchedDepthFirstInListOrder)
{
    Handle<PropertySet> child = Make("child.prop"), first = Make("first.prop"), second = Make("second.prop"),
                        grand = Make("grand.prop");
    first->SetKeyValue(kA, 1);
    // kA sits in both direct parents with different values, so reading 1 shows that list order
    // decides and that the search ends at the first hit.
    second->SetKeyValue(kA, 2);
    second->SetKeyValue(kB, 3);
    grand->SetKeyValue(kC, 4);
    // kB is held at two depths of one chain. The read gives 3 from second, yet the defining set is
    // grand, so the two name columns below differ for this key only.
    grand->SetKeyValue(kB, 5);
    second->AddParent(grand, false);
    child->AddParent(first, false);
    child->AddParent(second, false);

    struct Case {
        Symbol key;
        int expected;
        const char* keySet;    // furthest definition along the first chain that reaches it
        const char* valueSet;  // nearest set holding it
    } cases[] = {
        {kA, 1, "first.prop", "first.prop"},
        {kB, 3, "grand.prop", "second.prop"},
        {kC, 4, "grand.prop", "grand.prop"},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_TRUE(child->GetKeyValue(c.key, value)) << c.keySet;
        EXPECT_EQ(value, c.expected) << c.keySet;
        EXPECT_EQ(child->GetKeyPropertySet(c.key).GetObjectName(), c.keySet);
        EXPECT_EQ(child->GetValuePropertySet(c.key).GetObjectName(), c.valueSet);
    }
    // An own value wins for reads and for the value's set; the definition stays with the parent.
    child->SetKeyValue(kA, 9);
    int value = 0;
    EXPECT_TRUE(child->GetKeyValue(kA, value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(child->GetValuePropertySet(kA).GetObjectName(), "child.prop");
    EXPECT_EQ(child->GetKeyPropertySet(kA).GetObjectName(), "first.prop");
    // A key held nowhere in the tree gives an empty handle, not the set that was asked.
    EXPECT_TRUE(child->GetKeyPropertySet(kD).IsEmpty());

    Set<Symbol> keys;
    // With true the parents' keys are gathered too. The tree stores six records by now (kA three
    // times, kB twice, kC once), which the Set folds into three symbols; with false only the
    // child's own kA remains.
    child->GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 3u);
    keys.clear();
    child->GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 1u);
}

// The child holds kA as a float and the parent holds it as an int, so a lookup that fell through
// on a type mismatch would return the parent's 7 and fail the test.
TEST_F(PropertySetTest, TypedReadsNeedTheExactTypeAndRefusedStoresChangeNothing)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop");
    child->AddParent(parent, false);
    parent->SetKeyValue(kA, 7);
    child->SetKeyValue(kA, 1.5f);
    int i = 0;
    float f = 0;
    // An own key of another type counts as absent: the parent's int is not looked at.
    EXPECT_FALSE(child->GetKeyValue(kA, i));
    EXPECT_TRUE(child->GetKeyValue(kA, f));
    // 1.5 has an exact binary form, so comparing floats with plain equality is sound here.
    EXPECT_EQ(f, 1.5f);
    // Search mode 0 stays in the set.
    EXPECT_TRUE(parent->GetKeyValue(kA, i, 0));
    EXPECT_FALSE(child->GetKeyValue(kB, i, 0));

    // A float key given an int keeps its float, and the store says it was refused.
    EXPECT_FALSE(child->SetKeyValue(kA, 3));
    EXPECT_TRUE(child->GetKeyValue(kA, f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(child->GetKeyType(kA), GetMetaClassDescription<float>());
    // The count is static and covers sets beyond this one. Neither the first stores nor the
    // refused one may leave a set waiting for ProcessAllModified, which the fixture also calls
    // when it is torn down.
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);

    // Long values live outside the record and survive copies.
    const String text("a text well past the inline buffer of a string");
    EXPECT_TRUE(child->SetKeyValue(kB, text));
    String back;
    EXPECT_TRUE(child->GetKeyValue(kB, back));
    EXPECT_EQ(back, text);
}

// The third argument of SetKeyValue decides whether a key that is only inherited may be shadowed
// by an own one.
TEST_F(PropertySetTest, SetWithoutOverwriteLeavesInheritedKeysAlone)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop");
    child->AddParent(parent, false);
    parent->SetKeyValue(kA, 1);
    // The call reports success although it stores nothing: finding the key in the parent is
    // enough. A caller can't take true to mean that the value was written, which is why the own
    // key is checked next.
    EXPECT_TRUE(child->SetKeyValue(kA, 2, false));
    EXPECT_FALSE(child->ExistKey(kA, false));
    child->SetKeyValue(kA, 2, true);
    int value = 0;
    EXPECT_TRUE(parent->GetKeyValue(kA, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(child->GetKeyValue(kA, value));
    EXPECT_EQ(value, 2);
    // A set changed at run time is never purged and read back from its file.
    EXPECT_TRUE(child.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    EXPECT_TRUE(mCapture.Contains("\"child.prop\" has been modified, marking it a non-purgable."));
}

// RemoveKey only marks a key. The record stays visible and readable until ProcessAllModified drops
// it, and CancelRemoveKey can take the mark back up to then.
TEST_F(PropertySetTest, RemovedKeysStayUntilTheNextDrainUnlessCancelled)
{
    Handle<PropertySet> set = Make("set.prop");
    set->SetKeyValue(kA, 1);
    set->SetKeyValue(kB, 2);
    // Removing a key the set doesn't hold returns false and marks nothing.
    EXPECT_FALSE(set->RemoveKey(kC));
    EXPECT_TRUE(set->RemoveKey(kA));
    EXPECT_TRUE(set->RemoveKey(kB));
    EXPECT_TRUE(set->CancelRemoveKey(kB));
    EXPECT_TRUE(set->ExistKey(kA, false));
    EXPECT_NE(set->GetKeyInfo(kA, false, false), nullptr);
    PropertySet::ProcessAllModified();
    EXPECT_FALSE(set->ExistKey(kA, false));
    EXPECT_TRUE(set->ExistKey(kB, false));
    // kB is still there but no removal is pending for it any more, so there is nothing to cancel
    // and the answer is false.
    EXPECT_FALSE(set->CancelRemoveKey(kB));
}

// A successful store on a marked key withdraws its removal. Without that the drain would throw
// away the 3 written after RemoveKey.
TEST_F(PropertySetTest, AKeyStoredAgainAfterItsRemovalKeepsTheNewValue)
{
    Handle<PropertySet> set = Make("set.prop");
    set->SetKeyValue(kA, 1);
    set->SetKeyValue(kB, 2);
    set->RemoveKey(kA);
    set->RemoveKey(kB);
    set->SetKeyValue(kA, 3);
    // A refused store is no store: the removal still takes.
    EXPECT_FALSE(set->SetKeyValue(kB, String("text")));
    PropertySet::ProcessAllModified();
    int value = 0;
    // Search mode 0 keeps the read inside the set, so the 3 must come from its own record.
    EXPECT_TRUE(set->GetKeyValue(kA, value, 0));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(set->ExistKey(kB, false));
}

// The legal chain is bottom to middle to top. Each case then tries a link that would repeat one or
// close a loop, and must leave the parent list at its old length and print the matching line.
TEST_F(PropertySetTest, ParentCyclesAreRefusedInBothDirections)
{
    Handle<PropertySet> top = Make("top.prop"), middle = Make("middle.prop"), bottom = Make("bottom.prop");
    middle->AddParent(top, false);
    bottom->AddParent(middle, false);
    struct Case {
        Handle<PropertySet> set, parent;
        const char* line;
    } cases[] = {
        {top, top, "already a parent"},        // itself
        {bottom, middle, "already a parent"},  // a parent twice
        {bottom, top, "already a parent"},     // an ancestor
        {top, bottom, "already inherits"},     // a descendant
        {middle, bottom, "already inherits"},
    };
    for (const Case& c : cases) {
        // Clearing for each case keeps a line printed by an earlier one from satisfying the check,
        // since several cases expect the same text.
        mCapture.Clear();
        const size_t before = c.set->GetParentList().size();
        c.set->AddParent(c.parent, false);
        EXPECT_EQ(c.set->GetParentList().size(), before) << c.set.GetObjectName().CStr() << " " << c.parent.GetObjectName().CStr();
        EXPECT_TRUE(mCapture.Contains(c.line)) << c.set.GetObjectName().CStr() << " " << c.parent.GetObjectName().CStr();
    }
    EXPECT_TRUE(bottom->HasParent(top, true));
    EXPECT_FALSE(bottom->HasParent(top, false));
    // A set counts as its own parent even in the shallow check, which agrees with the "already a
    // parent" line for adding top to itself.
    EXPECT_TRUE(top->HasParent(top, false));
}

TEST_F(PropertySetTest, LookupsEndWhenParentsNameEachOtherWithoutBeingLinked)
{
    // Stored sets can name each other; the walks must still end.
    Handle<PropertySet> a = Make("a.prop"), b = Make("b.prop");
    // Pushing straight into the lists goes around AddParent, which would refuse the second link.
    // That is the only way here to build the loop.
    a->mParentList.push_back(b);
    b->mParentList.push_back(a);
    a->SetKeyValue(kA, 1);
    int value = 0;
    EXPECT_TRUE(b->GetKeyValue(kA, value));
    // Misses are the hard case: no hit ends the walk early, so it goes from b to a and back to b
    // and has to notice that it has been there.
    EXPECT_FALSE(b->GetKeyValue(kB, value));
    EXPECT_FALSE(a->ExistKey(kB, true));
    EXPECT_EQ(a->GetKeyInfo(kB, false, true), nullptr);
    Set<Symbol> keys;
    b->GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_TRUE(a->GetKeyPropertySet(kB).IsEmpty());
    EXPECT_FALSE(a->HasParent(Named("other.prop"), true));
    Set<Handle<PropertySet>> parents;
    a->GetParents(parents, true);
    // Going round the loop, a meets b and then itself, so both handles are in the result.
    EXPECT_EQ(parents.size(), 2u);
    PropertySet::ProcessAllModified();
    // Both sets drop their links to each other while the cache is still alive; the fixture deletes
    // it after the body ends.
    a->DetachFromParents();
    b->DetachFromParents();
}

TEST_F(PropertySetTest, RemovingAParentKeepsOrRemovesTheKeysItDefinedByMode)
{
    struct Case {
        int mode;
        bool kept;
    } cases[] = {{PropertySet::eKeepKeys, true}, {PropertySet::eRemoveKeys, false}, {PropertySet::eRemoveKeysToo, false}};
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.mode);
        // The mode number goes into the names because all passes share one cache, and each needs a
        // fresh pair of sets.
        Handle<PropertySet> child = Make(("child" + n + ".prop").c_str()), parent = Make(("parent" + n + ".prop").c_str());
        parent->SetKeyValue(kA, 1);
        child->AddParent(parent, false);
        // The copy gives the child an own record of a key the parent defines, which is what the
        // modes treat differently. kB is unknown to the parent and must survive every mode.
        child->CopyKeyFromParent(kA);
        child->SetKeyValue(kB, 2);
        EXPECT_TRUE(child->ExistKey(kA, false));
        EXPECT_EQ(parent.GetHandleObjectInfo()->GetLockCount(), 1);
        child->RemoveParent(parent, c.mode);
        // Keys are dropped by the drain, so checking before it would find kA in the removing modes
        // as well.
        PropertySet::ProcessAllModified();
        EXPECT_EQ(child->ExistKey(kA, false), c.kept) << c.mode;
        EXPECT_TRUE(child->ExistKey(kB, false)) << c.mode;
        EXPECT_TRUE(child->GetParentList().empty());
        EXPECT_EQ(parent->GetChildCount(), 0);
        // The lock the children held on the parent's entry goes with the last child.
        EXPECT_EQ(parent.GetHandleObjectInfo()->GetLockCount(), 0);
        EXPECT_TRUE(child->GetChangeMarks() & PropertySet::eMarkParentRemoved);
    }
}

TEST_F(PropertySetTest, ImportCopiesKeysAndParentsOptionallyRestrictedToOneSet)
{
    Handle<PropertySet> source = Make("source.prop"), base = Make("base.prop"), other = Make("other.prop");
    base->SetKeyValue(kA, 1);
    other->SetKeyValue(kB, 2);
    source->SetKeyValue(kC, 3);
    source->AddParent(base, false);
    source->AddParent(other, false);

    Handle<PropertySet> all = Make("all.prop");
    all->ImportKeysFrom(*source, true, true, Handle<PropertySet>());
    // One key comes from each set: kC from source itself, kA from base and kB from other. The
    // empty handle means no restriction.
    EXPECT_EQ(all->GetOwnKeyCount(), 3);
    EXPECT_EQ(all->GetParentList().size(), 2u);

    Handle<PropertySet> some = Make("some.prop");
    some->ImportKeysFrom(*source, true, true, base);
    // Restricted to base, the import leaves out even source's own kC and brings only kA, with base
    // as the single parent.
    EXPECT_EQ(some->GetOwnKeyCount(), 1);
    EXPECT_TRUE(some->ExistKey(kA, false));
    // This has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(some->GetParentList().size(), 1u);
    EXPECT_TRUE(some->GetParentList().front() == base);

    // A copy of a set is an empty set.
    PropertySet copy(*source);
    EXPECT_EQ(copy.GetOwnKeyCount(), 0);
    EXPECT_TRUE(copy.GetParentList().empty());
}

TEST_F(PropertySetTest, KeysEqualToAParentAreRemoved)
{
    Handle<PropertySet> child = Make("child.prop"), first = Make("first.prop"), second = Make("second.prop");
    first->SetKeyValue(kA, 1);
    second->SetKeyValue(kA, 2);
    second->SetKeyValue(kB, String("same"));
    child->AddParent(first, false);
    child->AddParent(second, false);
    // The first parent's kA is 1, so a comparison with only the nearest inherited value would keep
    // this key. Each parent has to be compared.
    child->SetKeyValue(kA, 2);                 // equal to the second parent's only
    child->SetKeyValue(kB, String("same"));
    child->SetKeyValue(kC, 3);                 // no parent has it
    child->RemoveKeysEqualToParents();
    PropertySet::ProcessAllModified();
    EXPECT_FALSE(child->ExistKey(kA, false));
    EXPECT_FALSE(child->ExistKey(kB, false));
    EXPECT_TRUE(child->ExistKey(kC, false));
    EXPECT_TRUE(child->HasAllKeysOf(*second));  // reached through the parents
    EXPECT_FALSE(first->HasAllKeysOf(*child));  // the child's own key is not there
}

// The set is made with new rather than Make, so it has no name and no cache entry until
// GetHandleToSelf creates one; a second call returns the same entry.
TEST_F(PropertySetTest, ARunTimeSetGetsAnAnonymousEntryThatForgetsItWhenDestroyed)
{
    auto* set = new PropertySet();
    Handle<PropertySet> self = set->GetHandleToSelf();
    ASSERT_FALSE(self.IsEmpty());
    EXPECT_EQ(self.GetObject(), set);
    EXPECT_EQ(self.GetObjectName(), "");
    EXPECT_TRUE(set->GetHandleToSelf() == self);
    delete set;
    // The handle outlives the object. Its entry must have been cleared by the destructor, or this
    // would return a dangling pointer.
    EXPECT_EQ(self.GetObject(), nullptr);
}

} // namespace

namespace {

using proptest::PropertySetTest;

TEST_F(PropertySetTest, AddedKeysStartDefaultAndClearingDropsKeysAndCallbacks)
{
    const Symbol key("added"), handleKey("linked");
    Handle<PropertySet> set = Make("set.prop"), other = Make("other.prop");
    set->SetKeyValue(key, 1.5f);
    set->AddKey(key, GetMetaClassDescription<int>());  // replaces the float record
    // Starting at -1 shows that the 0 was really read from the new record and isn't a leftover.
    int i = -1;
    EXPECT_TRUE(set->GetKeyValue(key, i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(set->GetChangeMarks() & PropertySet::eMarkKeyAdded);

    // A handle key takes a plain handle to a resource of its own type.
    EXPECT_TRUE(set->SetKeyValue(handleKey, other));
    HandleBase plain = other;
    // This overload takes an untyped pointer plus a type description, so the value arrives as
    // HandleBase and not as the key's exact handle type. It is accepted all the same, while the
    // int below is refused.
    EXPECT_TRUE(set->SetKeyValue(handleKey, &plain, GetMetaClassDescription<HandleBase>(), true));
    EXPECT_FALSE(set->SetKeyValue(handleKey, 3));
    Handle<PropertySet> back;
    EXPECT_TRUE(set->GetKeyValue(handleKey, back));
    EXPECT_TRUE(back == other);

    set->AddKeyCallback(key, new Function1<int>([](const int&) {}));
    // Passing true drops the callbacks along with the keys. The callback was allocated in the call
    // above and the test keeps no pointer to it.
    set->ClearKeys(true);
    EXPECT_EQ(set->GetOwnKeyCount(), 0);
    EXPECT_FALSE(set->HasKeyCallback(key));
}

} // namespace
