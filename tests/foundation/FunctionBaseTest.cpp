/*
 * Tests callbacks bound to free functions (Function1) and to an object's method (Method1), both
 * called through FunctionBase with an untyped argument pointer. Single callbacks are checked
 * first, then comparison of bindings, then lists of callbacks that are called, searched and
 * emptied. The free functions report through file-level variables, so a test that counts calls
 * sets gCalls to 0 beforehand.
 */
#include "foundation/Function1.h"
#include "foundation/Method1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

float gLastFloat = 0;
// Keeps the address, not the text, so a test can tell the caller's own object from a copy.
const std::string* gLastAddress = nullptr;
int gCalls = 0;

void TakeFloat(float f)
{
    gLastFloat = f;
    ++gCalls;
}
void TakeString(const std::string& s)
{
    gLastAddress = &s;
    ++gCalls;
}
// Leaves gCalls alone, so that in a list it can run without hiding whether TakeFloat ran.
void OtherFloat(float) {}

struct Listener {
    int total = 0;
    const std::string* seen = nullptr;
    void Add(int v) { total += v; }
    void Sub(int v) { total -= v; }
    void See(const std::string& s) { seen = &s; }
};

// Entries in use, not free ones: other tests may add or free whole chunks in between.
int UsedEntries()
{
    int used = 0;
    for (auto* c = FunctionBase::Pool::GetHeadChunk(); c != nullptr; c = c->mpNext)
        used += c->mEntryCount - c->mFreeCount;
    return used;
}

}  // namespace

TEST(Function1, CallsByValueWithACopyAndByAddressWithTheCallersObject)
{
    Function1<float> byValue(&TakeFloat);
    // The constructor picks the kind from the function's signature: 1 for an argument passed by
    // value, 4 for one passed by address.
    EXPECT_EQ(byValue.mKind, 1);
    float f = 2.5f;
    byValue.Call(&f, nullptr);
    EXPECT_EQ(gLastFloat, 2.5f);

    Function1<std::string> byAddress(&TakeString);
    EXPECT_EQ(byAddress.mKind, 4);
    std::string s = "line";
    byAddress.Call(&s, nullptr);
    EXPECT_EQ(gLastAddress, &s);
}

TEST(Function1, KindsOutsideTheRangesCallNothing)
{
    // The kind is overwritten on a callback whose function is set, so a false answer comes from
    // the kind alone.
    for (uint16_t kind : {0, 6, 11, 16, 0xFFFF}) {
        Function1<float> fn(&TakeFloat);
        fn.mKind = kind;
        gCalls = 0;
        float f = 1;
        EXPECT_FALSE(fn.Call(&f, nullptr));
        EXPECT_EQ(gCalls, 0) << kind;
    }
    Function1<float> bound(&TakeFloat);
    float f = 1;
    EXPECT_TRUE(bound.Call(&f, nullptr));
}

TEST(Function1, AnEmptyFunctionDoesNothingAndAnswersFalse)
{
    // The cast chooses the by-value or by-address form, which a bare nullptr does not state.
    Function1<float> byValue(static_cast<Function1<float>::ByValue>(nullptr));
    Function1<std::string> byAddress(static_cast<Function1<std::string>::ByAddress>(nullptr));
    float f = 3;
    std::string s = "x";
    EXPECT_FALSE(byValue.Call(&f, nullptr));
    EXPECT_FALSE(byAddress.Call(&s, nullptr));
    // Without an argument there is nothing to pass either.
    Function1<float> bound(&TakeFloat);
    gCalls = 0;
    EXPECT_FALSE(bound.Call(nullptr, nullptr));
    EXPECT_EQ(gCalls, 0);
}

TEST(Method1, CallsTheBoundObjectAndNothingOnceTheObjectIsNull)
{
    Listener l;
    Method1<Listener, int> add(&l, &Listener::Add);
    int v = 4;
    add.Call(&v, nullptr);
    EXPECT_EQ(l.total, 4);
    EXPECT_EQ(add.GetObject(), &l);

    Method1<Listener, std::string> see(&l, &Listener::See);
    std::string s = "x";
    see.Call(&s, nullptr);
    EXPECT_EQ(l.seen, &s);

    // The method stays bound and only the object goes, so the call must check the object. The
    // total staying at 4 shows that nothing was added.
    add.SetObject(nullptr);
    add.Call(&v, nullptr);
    EXPECT_EQ(l.total, 4);
}

TEST(FunctionBase, BindingsCompareByTargetAndNeverConfuseDifferentOnes)
{
    Listener a, b;
    Method1<Listener, int> m1(&a, &Listener::Add), m2(&a, &Listener::Add);
    Method1<Listener, int> otherObject(&b, &Listener::Add), otherMethod(&a, &Listener::Sub);
    EXPECT_EQ(m1.GetTarget(), m2.GetTarget());
    // Two separate callbacks match when both object and method are the same; changing either one
    // is enough to make them differ.
    EXPECT_TRUE(m1.IsSameBinding(m2));
    EXPECT_FALSE(m1.IsSameBinding(otherObject));
    EXPECT_FALSE(m1.IsSameBinding(otherMethod));

    Function1<float> f1(&TakeFloat), f2(&TakeFloat), f3(&OtherFloat);
    EXPECT_EQ(f1.GetTarget(), f2.GetTarget());
    EXPECT_TRUE(f1.IsSameBinding(f2));
    EXPECT_FALSE(f1.IsSameBinding(f3));
    EXPECT_FALSE(f1.IsSameBinding(m1));
}

// Takes the callback after it off the list and deletes it, the first time it runs.
struct DropsTheNext : FunctionBase {
    explicit DropsTheNext(LinkedList<FunctionBase, 0>* list) : mpList(list) {}
    void* GetTarget() const override { return const_cast<DropsTheNext*>(this); }
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }
    bool Call(void*, MetaClassDescription*) override
    {
        ++gCalls;
        // The link is read during the call, so it names whichever callback follows at that moment.
        // It is null at the end of the list.
        if (FunctionBase* following = next) {
            // Unlinking comes before the delete, because the list's links run through the callback
            // itself.
            mpList->Remove(following);
            delete following;
        }
        return true;
    }
    LinkedList<FunctionBase, 0>* mpList;
};

TEST(FunctionBase, CallListNeverCallsACallbackTakenAwayBeforeItsTurn)
{
    LinkedList<FunctionBase, 0> list;
    list.PushBack(new DropsTheNext(&list));
    list.PushBack(new Function1<float>(&TakeFloat));
    list.PushBack(new Function1<float>(&OtherFloat));
    gCalls = 0;
    float f = 1;
    // A walk that fetched the next callback before making the call would go on to the one just
    // deleted. It has to look for its next callback after each call returns.
    FunctionBase::CallList(list, &f, nullptr);
    // The first ran and took the second away; the third ran without counting.
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(list.GetCount(), 2);
    FunctionBase::ClearList(list);
}

TEST(FunctionBase, ListsRemoveByProbeAndSpareNotOwnedCallbacksWhenEmptied)
{
    const int usedBefore = UsedEntries();
    Listener l;
    LinkedList<FunctionBase, 0> list;
    list.PushBack(new Method1<Listener, int>(&l, &Listener::Add));
    list.PushBack(new Function1<float>(&TakeFloat));
    auto* kept = new Function1<std::string>(&TakeString);
    // The flag makes ClearList unlink this callback without deleting it, so the test still owns it
    // and deletes it at the end.
    kept->mFlags |= FunctionBase::kNotOwned;
    list.PushBack(kept);
    EXPECT_EQ(UsedEntries(), usedBefore + 3) << "callbacks live in the function-object pool";

    int v = 3;
    FunctionBase::CallList(list, &v, nullptr);  // only the int callback reads an int here
    // Remove only unlinks. The first call takes off kept, which is added again below, and the
    // second takes off the float callback, leaving just the int one.
    list.Remove(list.tail);
    list.Remove(list.tail);
    FunctionBase::CallList(list, &v, nullptr);
    // The int callback was in the list for both calls, so 3 was added twice.
    EXPECT_EQ(l.total, 6);
    list.PushBack(new Function1<float>(&TakeFloat));
    list.PushBack(kept);

    // The probe is a separate object that is never in the list. The match is made by binding, so
    // it finds the callback made with new above, and a second search finds none.
    Method1<Listener, int> probe(&l, &Listener::Add);
    EXPECT_TRUE(FunctionBase::RemoveFromList(list, probe));
    EXPECT_FALSE(FunctionBase::RemoveFromList(list, probe));
    EXPECT_EQ(list.count, 2);

    FunctionBase::ClearList(list);
    EXPECT_EQ(list.count, 0);
    // Four callbacks were made with new. The probe's match and the second float callback have been
    // deleted, which leaves kept and the float callback unlinked earlier.
    EXPECT_EQ(UsedEntries(), usedBefore + 2) << "the not-owned callback keeps its entry";
    std::string s;
    kept->Call(&s, nullptr);
    EXPECT_EQ(gLastAddress, &s);
    delete kept;
    delete list.head;  // null: harmless
    EXPECT_EQ(UsedEntries(), usedBefore + 1) << "the float callback removed by hand above";
}
