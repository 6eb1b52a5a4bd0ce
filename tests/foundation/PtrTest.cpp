#include "foundation/Ptr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Counted, kept alive by its owner (like a playback controller).
struct Counted {
    int mRefCount = 0;
    std::string* log = nullptr;
    const char* name = "";
};
void PtrModifyRefCount(Counted* obj, int delta)
{
    obj->mRefCount += delta;
    if (obj->log != nullptr)
        *obj->log += std::string(obj->name) + (delta > 0 ? "+" : "-");
}

// Deletes itself when the last Ptr lets go (like a scene node); derived classes share the hook.
struct SelfDeleting {
    virtual ~SelfDeleting() { ++deleted; }
    int count = 0;
    static int deleted;
};
int SelfDeleting::deleted = 0;
struct DerivedNode : SelfDeleting {};
void PtrModifyRefCount(SelfDeleting* obj, int delta)
{
    obj->count += delta;
    if (obj->count == 0)
        delete obj;
}

struct Uncounted {
    int value = 3;
};

}  // namespace

TEST(Ptr, TheNewPointeeIsCountedBeforeTheOldIsReleased)
{
    std::string log;
    Counted a{0, &log, "a"}, b{0, &log, "b"};
    Ptr<Counted> p(&a);
    p = &b;
    p = &b;  // same pointee: counted up, then down
    Ptr<Counted> q(p);
    p.Reset();
    p.Reset();  // null: no hook
    q = nullptr;
    EXPECT_EQ(log, "a+b+a-b+b-b+b-b-");
    EXPECT_EQ(a.mRefCount, 0);
    EXPECT_EQ(b.mRefCount, 0);
}

TEST(Ptr, SelfAssignmentNeverLetsASelfDeletingPointeeDie)
{
    SelfDeleting::deleted = 0;
    Ptr<SelfDeleting> p(new DerivedNode);  // derived class uses the base's hook
    p = p;
    p = p.Get();
    EXPECT_EQ(SelfDeleting::deleted, 0);
    EXPECT_EQ(p->count, 1);
    p.Reset();
    EXPECT_EQ(SelfDeleting::deleted, 1);

    Ptr<DerivedNode> d(new DerivedNode);
    EXPECT_EQ(d->count, 1);
    d = nullptr;
    EXPECT_EQ(SelfDeleting::deleted, 2);
}

TEST(Ptr, MapKeysHoldAReferenceUntilTheEntryIsErased)
{
    Counted c;
    std::map<Ptr<Counted>, float> map;
    map[Ptr<Counted>(&c)] = 1.5f;
    EXPECT_EQ(c.mRefCount, 1);
    map.erase(Ptr<Counted>(&c));
    EXPECT_EQ(c.mRefCount, 0);
}

TEST(Ptr, UncountedTypesBehaveAsPlainPointersOrderedByAddress)
{
    Uncounted items[2];
    Ptr<Uncounted> a(&items[0]), b(&items[1]);
    EXPECT_EQ(b->value, 3);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a == &items[0]);
    EXPECT_FALSE(Ptr<Uncounted>());
    EXPECT_EQ(sizeof(Ptr<Uncounted>), sizeof(void*));
}
