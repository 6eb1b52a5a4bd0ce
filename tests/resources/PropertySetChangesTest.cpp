// Key changes are queued and reach their callbacks only when the change list is drained.
#include "PropertySetTestUtil.h"

#include "foundation/Method1.h"
#include "resources/PropertyKeyFunction.h"

#include <algorithm>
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

namespace {

// Counts the calls a key-change listener gets.
class CountingListener : public FunctionBase {
public:
    explicit CountingListener(int* count) : mpCount(count) {}
    void* GetTarget() const override { return mpCount; }
    bool IsSameBinding(const FunctionBase& other) const override { return other.GetTarget() == mpCount; }
    void Call2(void*, MetaClassDescription*, void*, MetaClassDescription*) override { ++*mpCount; }

private:
    int* mpCount;
};

// A parent with many children, most of which have nothing to tell of a change (the game logic
// and the rules of a loaded dialog): a change still reaches every child that can tell of it,
// however it came to: a callback, a listener or a child of its own gained after it was linked, a
// child linked later, one taken out and linked again after the list closed up, one loaded from
// its file and one loaded again.
TEST_F(PropertySetChangesTest, AChangeReachesEveryChildThatCanTellOfItHoweverItCameTo)
{
    constexpr int kQuiet = 40;
    Handle<PropertySet> parent = Make("logic.prop");
    parent->SetKeyValue(kKey, 0);
    std::vector<Handle<PropertySet>> quiet;
    for (int i = 0; i < kQuiet; ++i) {
        quiet.push_back(Make(("quiet" + std::to_string(i) + ".prop").c_str()));
        quiet.back()->AddParent(parent, false);
    }
    std::vector<int> heard;
    std::vector<ChildListener> tags(8);
    for (int i = 0; i < int(tags.size()); ++i)
        tags[i] = {i, &heard};
    const auto listen = [&](PropertySet& set, int tag) {
        set.AddKeyCallback(kKey, new Method1<ChildListener, int>(&tags[size_t(tag)], &ChildListener::Heard));
    };

    // 0: linked quiet, a callback later. 1: a listener later. 2: a child of its own later, which
    // has the callback.
    Handle<PropertySet> callbackLater = quiet[3], listenerLater = quiet[10], parentLater = quiet[20];
    listen(*callbackLater, 0);
    int listened = 0;
    listenerLater->AddKeyChangeListener(new CountingListener(&listened));
    Handle<PropertySet> grandchild = Make("grandchild.prop");
    grandchild->AddParent(parentLater, false);
    listen(*grandchild, 2);
    // 3: linked after the others, with its callback first.
    Handle<PropertySet> linkedLater = Make("later.prop");
    listen(*linkedLater, 3);
    linkedLater->AddParent(parent, false);
    // 4: taken out, and linked again with a callback once most of the quiet ones have gone and the
    // list has closed up; a child taken out hears nothing.
    Handle<PropertySet> again = quiet[30];
    again->RemoveParent(parent, PropertySet::eRemoveKeys);
    for (int i = 0; i < kQuiet; ++i) {
        if (i % 4 != 3 && i != 10 && i != 20 && i != 30)
            quiet[size_t(i)]->RemoveParent(parent, PropertySet::eRemoveKeys);
    }
    Handle<PropertySet> gone = quiet[0];
    listen(*gone, 7);
    listen(*again, 4);
    again->AddParent(parent, false);
    // 5: loaded from its file, which names the parent, and given a callback after the load; 6: the
    // same set unloaded and loaded again, given its callback again.
    {
        PropertySet stored;
        stored.mParentList.push_back(Named("logic.prop"));
        ASSERT_EQ(Write("stored.prop", stored), eMetaOp_Succeed);
        stored.mParentList.clear();
    }
    Handle<PropertySet> loaded = Named("stored.prop");
    ASSERT_NE(loaded.GetObject(), nullptr);
    listen(*loaded, 5);
    PropertySet::ProcessAllModified();
    heard.clear();
    listened = 0;

    parent->SetKeyValue(kKey, 1);
    PropertySet::ProcessAllModified();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 3, 4, 5}));
    EXPECT_EQ(listened, 1);

    HandleObjectInfo* entry = loaded.GetHandleObjectInfo();
    loaded = Handle<PropertySet>();
    ASSERT_TRUE(entry->Unload());
    loaded = Named("stored.prop");
    ASSERT_NE(loaded.GetObject(), nullptr);
    listen(*loaded, 6);
    PropertySet::ProcessAllModified();
    heard.clear();
    parent->SetKeyValue(kKey, 2);
    PropertySet::ProcessAllModified();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 3, 4, 6}));
}

} // namespace
