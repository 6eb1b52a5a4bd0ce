// Key changes are queued and reach their callbacks only when the change list is drained.
#include "PropertySetTestUtil.h"

#include "foundation/Method1.h"
#include "resources/PropertyKeyFunction.h"

#include <vector>

namespace proptest {

std::vector<Heard>& Calls()
{
    static std::vector<Heard> sCalls;
    return sCalls;
}
void HeardA(const int& value)
{
    Calls().push_back({"A", value});
}
void HeardB(const int& value)
{
    Calls().push_back({"B", value});
}
void HeardC(const int& value)
{
    Calls().push_back({"C", value});
}

} // namespace proptest

namespace {

using proptest::Calls;
using proptest::Heard;
using proptest::HeardA;
using proptest::HeardB;
using proptest::HeardC;
using proptest::PropertySetTest;
using proptest::Record;

const Symbol kKey("volume"), kOther("speed");

class PropertySetChangesTest : public PropertySetTest {
protected:
    PropertySetChangesTest() { Calls().clear(); }
};

TEST_F(PropertySetChangesTest, CallbacksRunOnlyWhenDrainedOnceWithTheLastValue)
{
    Handle<PropertySet> set = Make("set.prop");
    set->AddKeyCallback(kKey, Record(&HeardA));
    set->SetKeyValue(kKey, 1);
    set->SetKeyValue(kKey, 2);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(PropertySet::GetModifiedCount(), 1);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 2}}));
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    // An empty list does nothing.
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(PropertySetChangesTest, AParentChangeReachesOnlyTheSetsThatSeeIt)
{
    // parent <- inheriting <- grandchild; parent <- shadowing; other, parent <- elsewhere
    Handle<PropertySet> parent = Make("parent.prop"), inheriting = Make("inheriting.prop"),
                        grandchild = Make("grandchild.prop"), shadowing = Make("shadowing.prop"),
                        other = Make("other.prop"), elsewhere = Make("elsewhere.prop");
    other->SetKeyValue(kKey, 5);
    parent->SetKeyValue(kKey, 0);
    shadowing->SetKeyValue(kKey, 9);
    inheriting->AddParent(parent, false);
    grandchild->AddParent(inheriting, false);
    shadowing->AddParent(parent, false);
    elsewhere->AddParent(other, false);
    elsewhere->AddParent(parent, false);
    PropertySet::ProcessAllModified();

    inheriting->AddKeyCallback(kKey, Record(&HeardA));
    grandchild->AddKeyCallback(kKey, Record(&HeardB));
    shadowing->AddKeyCallback(kKey, Record(&HeardC));
    elsewhere->AddKeyCallback(kKey, Record(&HeardC));
    parent->SetKeyValue(kKey, 3);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 3}, {"B", 3}}));
}

TEST_F(PropertySetChangesTest, ARemovedKeyShowsTheParentValueOrIsSkippedAndCanComeBack)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop");
    child->AddParent(parent, false);
    child->SetKeyValue(kKey, 1);
    child->SetKeyValue(kOther, 1);
    parent->SetKeyValue(kKey, 7);
    child->AddKeyCallback(kKey, Record(&HeardA));
    child->AddKeyCallback(kOther, Record(&HeardB));
    PropertySet::ProcessAllModified();
    Calls().clear();

    child->RemoveKey(kKey);
    child->RemoveKey(kOther);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 7}}));
    // The key that had nowhere to come from is reported again once it is back.
    child->SetKeyValue(kOther, 4);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 7}, {"B", 4}}));
}

TEST_F(PropertySetChangesTest, ARecordWithoutCallbacksDoesNotSwallowLaterChanges)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop"),
                        grandchild = Make("grandchild.prop");
    child->AddParent(parent, false);
    grandchild->AddParent(child, false);
    child->AddKeyCallback(kKey, Record(&HeardA));
    child->ClearKeyCallbacks(kKey);
    EXPECT_TRUE(child->HasKeyCallback(kKey));
    parent->SetKeyValue(kKey, 1);
    PropertySet::ProcessAllModified();

    child->AddKeyCallback(kKey, Record(&HeardA));
    grandchild->AddKeyCallback(kKey, Record(&HeardB));
    parent->SetKeyValue(kKey, 2);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 2}, {"B", 2}}));
}

void SetsItselfAgain(const int& value);
PropertySet* gSelfSetting = nullptr;
void SetsItselfAgain(const int& value)
{
    Calls().push_back({"self", value});
    gSelfSetting->SetKeyValue(kKey, value + 1);
}

TEST_F(PropertySetChangesTest, ACallbackThatKeepsChangingItsKeyStopsAfterTenPasses)
{
    Handle<PropertySet> set = Make("set.prop");
    gSelfSetting = set.GetObject();
    set->AddKeyCallback(kKey, new Function1<int>(&SetsItselfAgain));
    set->SetKeyValue(kKey, 0);
    PropertySet::ProcessAllModified();
    ASSERT_EQ(Calls().size(), 10u);
    EXPECT_EQ(Calls().back().mValue, 9);
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    set->ClearKeyCallbacks(kKey);
}

PropertySet* gOtherSet = nullptr;
void ChangesTheOtherSet(const int& value)
{
    Calls().push_back({"first", value});
    gOtherSet->SetKeyValue(kOther, value * 10);
}

TEST_F(PropertySetChangesTest, ASetChangedDuringTheDrainIsProcessedBeforeItReturns)
{
    Handle<PropertySet> first = Make("first.prop"), second = Make("second.prop");
    gOtherSet = second.GetObject();
    first->AddKeyCallback(kKey, new Function1<int>(&ChangesTheOtherSet));
    second->AddKeyCallback(kOther, Record(&HeardB));
    first->SetKeyValue(kKey, 4);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"first", 4}, {"B", 40}}));
}

TEST_F(PropertySetChangesTest, RemovingACallbackRemovesOnlyTheFirstWithThatTarget)
{
    Handle<PropertySet> set = Make("set.prop");
    set->AddKeyCallback(kKey, Record(&HeardA));
    set->AddKeyCallback(kKey, Record(&HeardB));
    set->AddKeyCallback(kKey, Record(&HeardA));
    Function1<int> probe(&HeardA);
    set->RemoveKeyCallback(kKey, probe);
    set->SetKeyValue(kKey, 1);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"B", 1}, {"A", 1}}));
}

TEST_F(PropertySetChangesTest, CallAllCallbacksRunsEveryKeyOnceWithItsCurrentValue)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop");
    child->AddParent(parent, false);
    parent->SetKeyValue(kKey, 5);
    child->SetKeyValue(kOther, 6);
    PropertySet::ProcessAllModified();
    child->AddKeyCallback(kKey, Record(&HeardA));
    child->AddKeyCallback(kOther, Record(&HeardB));
    child->AddKeyCallback(Symbol("missing"), Record(&HeardC));
    child->CallAllCallbacks();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 5}, {"B", 6}}));
}

TEST_F(PropertySetChangesTest, AKeyFunctionCopiesOneKeyIntoAnother)
{
    Handle<PropertySet> source = Make("source.prop"), target = Make("target.prop");
    source->AddKeyCallback(kKey, PropertySet::CreateKeyFunction(target.GetObject(), kOther));
    target->AddKeyCallback(kOther, Record(&HeardB));
    source->SetKeyValue(kKey, 12);
    PropertySet::ProcessAllModified();
    int value = 0;
    EXPECT_TRUE(target->GetKeyValue(kOther, value));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"B", 12}}));
}

TEST_F(PropertySetChangesTest, AnnouncedParentKeysReachTheChildsCallbacks)
{
    Handle<PropertySet> child = Make("child.prop"), parent = Make("parent.prop");
    parent->SetKeyValue(kKey, 8);
    child->AddKeyCallback(kKey, Record(&HeardA));
    PropertySet::ProcessAllModified();
    child->AddParent(parent, true);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Calls(), (std::vector<Heard>{{"A", 8}}));
}

} // namespace

namespace {

struct ChildListener {
    int mTag = 0;
    std::vector<int>* mpHeard = nullptr;
    void Heard(const int&) { mpHeard->push_back(mTag); }
};

// A set may have very many children (the game logic holds the logic items of every loaded rule).
// Children leaving in any order, and one linked again, leave every child still linked reached by
// a change in the order of linking, and the parent's hold on its own entry goes with the last.
TEST_F(PropertySetChangesTest, AChangeReachesEveryChildStillLinkedInTheOrderOfLinking)
{
    constexpr int kChildren = 60;
    Handle<PropertySet> parent = Make("parent.prop");
    parent->SetKeyValue(kKey, 0);
    std::vector<Handle<PropertySet>> children;
    std::vector<ChildListener> listeners(kChildren);
    std::vector<int> heard;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(Make(("child" + std::to_string(i) + ".prop").c_str()));
        children[i]->AddParent(parent, false);
        listeners[i] = {i, &heard};
        children[i]->AddKeyCallback(kKey, new Method1<ChildListener, int>(&listeners[i], &ChildListener::Heard));
    }
    PropertySet::ProcessAllModified();
    heard.clear();
    HandleObjectInfo* entry = parent.GetHandleObjectInfo();
    const int locks = entry->GetLockCount();

    // Every third leaves, the last first; the first comes back and is now last.
    std::vector<int> expected;
    for (int i = kChildren - 1; i >= 0; --i) {
        if (i % 3 == 0)
            children[i]->RemoveParent(parent, PropertySet::eRemoveKeys);
    }
    children[0]->AddParent(parent, false);
    PropertySet::ProcessAllModified();
    heard.clear();
    for (int i = 1; i < kChildren; ++i) {
        if (i % 3 != 0)
            expected.push_back(i);
    }
    expected.push_back(0);
    EXPECT_EQ(parent->GetChildCount(), int(expected.size()));
    EXPECT_TRUE(parent->HasChild(children[0].GetObject()));
    EXPECT_FALSE(parent->HasChild(children[3].GetObject()));

    parent->SetKeyValue(kKey, 5);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(heard, expected);

    for (int i : expected)
        children[i]->RemoveParent(parent, PropertySet::eRemoveKeys);
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_EQ(entry->GetLockCount(), locks - 1);
    heard.clear();
    parent->SetKeyValue(kKey, 6);
    PropertySet::ProcessAllModified();
    EXPECT_TRUE(heard.empty());
}

} // namespace
