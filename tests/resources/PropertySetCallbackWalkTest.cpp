// Callbacks that change the callback lists of their own set while the set walks them: removing
// themselves, the next callback, every callback of the key or the records themselves. Run under
// the asan preset, a walk that reads a freed callback or record fails here.
#include "PropertySetTestUtil.h"

#include "foundation/Method1.h"

#include <cstring>
#include <typeinfo>

namespace {

using proptest::PropertySetTest;

const Symbol kWalkKey("volume"), kWalkOther("speed");

std::string& WalkHeard()
{
    static std::string sHeard;
    return sHeard;
}

// A callback that writes its tag when called, then does one thing to its set. Its owner is the
// set, so RemoveAllCallbacks can find it.
class Actor : public FunctionBase {
public:
    enum Action { eNothing, eRemoveSelf, eRemoveNext, eClearKey, eClearKeys, eRemoveAllOfOwner, eSetOwnKey };

    Actor(char tag, PropertySet* set, Action action = eNothing, Symbol key = kWalkKey)
        : mTag(tag), mAction(action), mpSet(set), mKey(key)
    {
    }
    ~Actor() override
    {
        // Letting go of a callback may take another one with it.
        if (mpDropOnDelete != nullptr)
            mpSet->RemoveKeyCallback(mKey, *mpDropOnDelete);
    }

    void* GetObject() const override { return mpSet; }
    void* GetTarget() const override { return const_cast<char*>(&mTag); }
    bool IsSameBinding(const FunctionBase& other) const override
    {
        return typeid(other) == typeid(*this) && static_cast<const Actor&>(other).mTag == mTag;
    }
    bool Call(void* value, MetaClassDescription*) override
    {
        WalkHeard() += mTag;
        switch (mAction) {
        case eRemoveSelf:
            mpSet->RemoveKeyCallback(mKey, Actor(mTag, nullptr));
            break;
        case eRemoveNext:
            mpSet->RemoveKeyCallback(mKey, Actor(char(mTag + 1), nullptr));
            break;
        case eClearKey:
            mpSet->ClearKeyCallbacks(mKey);
            break;
        case eClearKeys:
            mpSet->ClearKeys(true);
            break;
        case eRemoveAllOfOwner:
            mpSet->RemoveAllCallbacks(mpSet);
            break;
        case eSetOwnKey:
            mpSet->SetKeyValue(mKey, *static_cast<int*>(value) + 1);
            break;
        case eNothing:
            break;
        }
        return true;
    }

    const FunctionBase* mpDropOnDelete = nullptr;

private:
    char mTag;
    Action mAction;
    PropertySet* mpSet;
    Symbol mKey;
};

class PropertySetCallbackWalkTest : public PropertySetTest {
protected:
    PropertySetCallbackWalkTest() { WalkHeard().clear(); }

    // Callbacks 'a', 'b', 'c' on the key; 'a' does the action.
    void AddThree(PropertySet& set, Actor::Action action)
    {
        set.AddKeyCallback(kWalkKey, new Actor('a', &set, action));
        set.AddKeyCallback(kWalkKey, new Actor('b', &set));
        set.AddKeyCallback(kWalkKey, new Actor('c', &set));
    }
    static std::string Drain(PropertySet& set, int value)
    {
        WalkHeard().clear();
        set.SetKeyValue(kWalkKey, value);
        PropertySet::ProcessAllModified();
        return WalkHeard();
    }
};

TEST_F(PropertySetCallbackWalkTest, ACallbackMayChangeItsOwnKeysListWhileItRuns)
{
    struct Case {
        const char* mName;
        Actor::Action mAction;
        const char* mFirstDrain;
        const char* mSecondDrain;
    };
    const Case cases[] = {
        {"removes itself", Actor::eRemoveSelf, "abc", "bc"},
        {"removes the next one, which then never runs", Actor::eRemoveNext, "ac", "ac"},
        {"removes every callback of its key", Actor::eClearKey, "a", ""},
        {"removes every callback of its owner", Actor::eRemoveAllOfOwner, "a", ""},
        {"clears the keys and frees the records", Actor::eClearKeys, "a", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::string name = "set" + std::to_string(index++) + ".prop";
        Handle<PropertySet> set = Make(name.c_str());
        AddThree(*set, c.mAction);
        EXPECT_EQ(Drain(*set, 1), c.mFirstDrain);
        EXPECT_EQ(Drain(*set, 2), c.mSecondDrain);
        set->ClearKeys(true);
    }
}

TEST_F(PropertySetCallbackWalkTest, FreedRecordsOfOtherKeysAreNeitherReadNorCalled)
{
    Handle<PropertySet> set = Make("set.prop");
    set->AddKeyCallback(kWalkKey, new Actor('a', set.GetObject(), Actor::eClearKeys));
    set->AddKeyCallback(kWalkOther, new Actor('x', set.GetObject(), Actor::eNothing, kWalkOther));
    set->SetKeyValue(kWalkKey, 1);
    set->SetKeyValue(kWalkOther, 2);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(WalkHeard(), "a");
    EXPECT_FALSE(set->HasKeyCallback(kWalkOther));
    // Running every callback once walks the records the same way.
    Handle<PropertySet> again = Make("again.prop");
    again->AddKeyCallback(kWalkKey, new Actor('a', again.GetObject(), Actor::eClearKeys));
    again->AddKeyCallback(kWalkOther, new Actor('x', again.GetObject(), Actor::eNothing, kWalkOther));
    again->SetKeyValue(kWalkKey, 1);
    again->SetKeyValue(kWalkOther, 2);
    WalkHeard().clear();
    again->CallCallbacksOfOwner(again.GetObject());
    EXPECT_EQ(WalkHeard(), "a");
}

TEST_F(PropertySetCallbackWalkTest, DeletingACallbackThatTakesTheNextWithItIsSafe)
{
    Handle<PropertySet> set = Make("set.prop");
    auto* first = new Actor('a', set.GetObject());
    auto* second = new Actor('b', set.GetObject());
    first->mpDropOnDelete = second;
    set->AddKeyCallback(kWalkKey, first);
    set->AddKeyCallback(kWalkKey, second);
    set->AddKeyCallback(kWalkKey, new Actor('c', set.GetObject()));
    set->RemoveAllCallbacks(set.GetObject());
    EXPECT_EQ(Drain(*set, 1), "");
    EXPECT_TRUE(set->HasKeyCallback(kWalkKey));
}

TEST_F(PropertySetCallbackWalkTest, AKeyStoppedAtThePassLimitStillHearsLaterChanges)
{
    Handle<PropertySet> set = Make("set.prop");
    set->AddKeyCallback(kWalkKey, new Actor('s', set.GetObject(), Actor::eSetOwnKey));
    EXPECT_EQ(Drain(*set, 0), "ssssssssss");
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    // A change from outside the drain reaches the callback again, and so does one through a parent.
    EXPECT_EQ(Drain(*set, 100), "ssssssssss");
    Handle<PropertySet> child = Make("child.prop");
    child->AddParent(set, false);
    child->AddKeyCallback(kWalkOther, new Actor('o', child.GetObject(), Actor::eNothing, kWalkOther));
    set->SetKeyValue(kWalkOther, 1);
    WalkHeard().clear();
    PropertySet::ProcessAllModified();
    EXPECT_EQ(WalkHeard(), "o");
    set->ClearKeys(true);
    child->ClearKeys(true);
}

struct Listener {
    void Add(const int&) {}
};

void HeardNothing(const int&) {}

TEST_F(PropertySetCallbackWalkTest, RemovingComparesBindingsNotSumsOfTargets)
{
    // A member-function binding whose object address plus code address adds up to the address of
    // a plain function: equal targets, different bindings.
    void (Listener::*method)(const int&) = &Listener::Add;
    uintptr_t code = 0;
    std::memcpy(&code, &method, sizeof code);
    auto* fake = reinterpret_cast<Listener*>(reinterpret_cast<uintptr_t>(&HeardNothing) - code);
    Function1<int> plain(&HeardNothing);
    Handle<PropertySet> set = Make("set.prop");
    auto* bound = new Method1<Listener, int>(fake, &Listener::Add);
    ASSERT_EQ(bound->GetTarget(), plain.GetTarget());
    set->AddKeyCallback(kWalkKey, bound);
    set->RemoveKeyCallback(kWalkKey, plain);
    EXPECT_EQ(set->GetKeyCallbackCount(kWalkKey), 1);
    // Its own binding finds it.
    Method1<Listener, int> probe(fake, &Listener::Add);
    set->RemoveKeyCallback(kWalkKey, probe);
    EXPECT_EQ(set->GetKeyCallbackCount(kWalkKey), 0);
    // Key-change listeners are compared the same way.
    set->AddKeyChangeListener(new Method1<Listener, int>(fake, &Listener::Add));
    set->RemoveKeyChangeListener(plain);
    set->RemoveKeyChangeListener(probe);
    set->ClearKeys(true);
}

} // namespace
