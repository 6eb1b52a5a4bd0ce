/*
 * Checks a slot that creates its object on the first Get and destroys it on Release or with the
 * slot itself. Construction also enters the slot in a shared registry, whether or not an object is
 * ever requested. The counted type records both ends of an object's life in static counters, which
 * the fixture sets to zero before a test.
 */
#include "foundation/TlsPtr.h"

#include <gtest/gtest.h>

namespace {
struct TlsCounted {
    static inline int made = 0;
    static inline int destroyed = 0;
    TlsCounted() { ++made; }
    ~TlsCounted() { ++destroyed; }
    int value = 7;
};

class TlsPtrTest : public ::testing::Test {
protected:
    void SetUp() override { TlsCounted::made = TlsCounted::destroyed = 0; }
};
}

TEST_F(TlsPtrTest, FirstGetCreatesOnceAndLaterGetsReturnTheSameObject)
{
    TlsPtr<TlsCounted> slot;
    EXPECT_FALSE(slot.HasObject());
    TlsCounted* first = slot.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot.Get(), first);
    EXPECT_EQ(slot->value, 7);
    EXPECT_EQ(TlsCounted::made, 1);
}

TEST_F(TlsPtrTest, DestroyingOrReleasingTheSlotDestroysItsObject)
{
    {
        TlsPtr<TlsCounted> unused;  // never asked: nothing to destroy
        TlsPtr<TlsCounted> slot;
        slot.Get();
        slot.Release();
        EXPECT_EQ(TlsCounted::destroyed, 1);
        // A released slot can be used again; the next Get makes a second object.
        slot.Get();
        EXPECT_EQ(TlsCounted::made, 2);
    }
    EXPECT_EQ(TlsCounted::destroyed, 2);
}

TEST_F(TlsPtrTest, RegistryListsLiveSlotsInConstructionOrder)
{
    using Registry = LinkedList<TlsPtrBase, 0>;
    const Registry& registry = TlsPtrBase::GetRegistry();
    // Other slots in the program may already be registered, so counts are taken relative to this
    // one.
    const int before = registry.GetCount();
    // On the heap so that a, the middle of the list, and c, its tail, can be removed at chosen
    // moments while b stays.
    auto* a = new TlsPtr<TlsCounted>;
    TlsPtr<int> b;
    auto* c = new TlsPtr<TlsCounted>;
    EXPECT_EQ(registry.GetCount(), before + 3);
    EXPECT_EQ(registry.GetTail(), c);
    EXPECT_EQ(Registry::Prev(c), &b);
    EXPECT_EQ(Registry::Prev(&b), a);
    TlsPtrBase* beforeA = Registry::Prev(a);
    delete a;
    EXPECT_EQ(Registry::Prev(&b), beforeA);
    delete c;
    EXPECT_EQ(registry.GetCount(), before + 1);
    EXPECT_EQ(registry.GetTail(), &b);
}
