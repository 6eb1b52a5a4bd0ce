// The property sets of dialog objects: kinds, merging, their stored form, line proxies among
// their keys, parents from the object-property maps, and deep copies.
#include "DialogTest.h"

#include "dialog/graph/DlgObjectProps.h"

namespace {

using namespace dlgtest;

class DlgObjectPropsTest : public DialogTest {};

// Gives -1 for a missing set, and for a key the set lacks, since the value then stays untouched.
// The tests store no -1, so it can stand for "absent".
int Value(PropertySet* set, const char* key)
{
    int value = -1;
    if (set != nullptr)
        set->GetKeyValue(Symbol(key), value);
    return value;
}

// An owner whose parents come from a list the test sets.
class ParentedOwner : public DlgObjectPropsOwner {
public:
    // Kind 1 alone has parents here; for other kinds the caller's set stays as it was, which means
    // that nothing applies.
    void CollectParentProps(int kind, Set<Handle<PropertySet>>& parents) override
    {
        if (kind == DlgObjectProps::eUserProps) {
            for (const Handle<PropertySet>& h : mUserParents)
                parents.insert(h);
        }
    }
    std::vector<Handle<PropertySet>> mUserParents;
};

TEST_F(DlgObjectPropsTest, OnlyKindsOneTwoAndFourNameASet)
{
    DlgObjectProps props;
    // 3 and 5 are sums of valid bits, yet they name no set: a kind is one bit, not a mask. Asking
    // for such a kind also leaves no flag behind.
    for (int kind : {0, 3, 5, 8, -1}) {
        EXPECT_EQ(props.GetProps(kind), nullptr) << kind;
        EXPECT_FALSE(props.HasProps(kind)) << kind;
    }
    EXPECT_EQ(props.mFlags.mFlags, 0);
    for (int kind : {1, 2, 4}) {
        EXPECT_FALSE(props.HasProps(kind));
        // GetProps makes the set on first use and gives the same one afterwards, while HasProps
        // just looks. A check for absence must therefore use HasProps, before GetProps is called.
        PropertySet* set = props.GetProps(kind);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(props.GetProps(kind), set);
        EXPECT_TRUE(props.HasProps(kind));
    }
    EXPECT_EQ(props.mFlags.mFlags, 0x7);
    props.DeleteAllProps();
    EXPECT_EQ(props.mFlags.mFlags, 0);
    EXPECT_EQ(props.mpUserProps, nullptr);
}

TEST_F(DlgObjectPropsTest, MergeKeepsOrReplacesWhatIsHere)
{
    DlgObjectProps source;
    source.GetProps(1)->SetKeyValue(Symbol("shared"), 1);
    source.GetProps(1)->SetKeyValue(Symbol("theirs"), 2);
    // Where both sides have a key the source wins in either mode, so "shared" goes from 10 to 1.
    // Clearing first drops even the kinds the source lacks: "mine" and the production set vanish,
    // whereas without it both stay.
    for (bool clearFirst : {false, true}) {
        DlgObjectProps props;
        props.GetProps(1)->SetKeyValue(Symbol("shared"), 10);
        props.GetProps(1)->SetKeyValue(Symbol("mine"), 11);
        props.GetProps(2)->SetKeyValue(Symbol("production"), 12);
        props.MergeFrom(source, clearFirst);
        EXPECT_EQ(Value(props.GetProps(1), "shared"), 1) << clearFirst;
        EXPECT_EQ(Value(props.GetProps(1), "theirs"), 2) << clearFirst;
        EXPECT_EQ(Value(props.GetProps(1), "mine"), clearFirst ? -1 : 11);
        EXPECT_EQ(props.HasProps(2), !clearFirst);
    }
    EXPECT_EQ(Value(source.GetProps(1), "shared"), 1);
}

TEST_F(DlgObjectPropsTest, StoredFormWritesOnlySetsWithKeysKindOneFirst)
{
    struct Case {
        const char* name;
        // These columns are masks of kinds: 0x5 means kinds 1 and 4.
        int withKeys;  // kinds whose sets hold a key
        int empty;     // kinds whose sets exist without keys
        int readBack;  // kinds that exist after reading
    };
    const Case cases[] = {
        {"none", 0, 0, 0},
        {"user and fourth", 0x5, 0, 0x5},
        {"empty production left out", 0x1, 0x2, 0x1},
        {"all empty", 0, 0x7, 0},
        {"all three", 0x7, 0, 0x7},
    };
    for (const Case& c : cases) {
        DlgObjectProps props;
        DlgObjectProps same;  // the same keys, without the empty sets
        for (int kind : {1, 2, 4}) {
            if (c.withKeys & kind) {
                // The values 100, 200 and 400 differ by kind, so a set read into the wrong slot
                // would show.
                props.GetProps(kind)->SetKeyValue(Symbol("kind"), kind * 100);
                same.GetProps(kind)->SetKeyValue(Symbol("kind"), kind * 100);
            }
            if (c.empty & kind)
                props.GetProps(kind);
        }
        const Bytes bytes = Write(props);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(bytes, Write(same)) << c.name;
        // The empty sets stay in memory.
        EXPECT_EQ(props.mFlags.mFlags, c.withKeys | c.empty) << c.name;
        DlgObjectProps back;
        // A set from before the read must not stay: in the rows whose readBack lacks 2, the flag
        // check fails if it does.
        back.GetProps(2)->SetKeyValue(Symbol("stale"), 1);
        ASSERT_TRUE(Read(bytes, back)) << c.name;
        EXPECT_EQ(back.mFlags.mFlags, c.readBack) << c.name;
        for (int kind : {1, 2, 4}) {
            EXPECT_EQ(back.HasProps(kind), (c.readBack & kind) != 0) << c.name << kind;
            if (back.HasProps(kind)) {
                EXPECT_EQ(Value(back.GetProps(kind), "kind"), kind * 100) << c.name << kind;
            }
        }
    }
}

TEST_F(DlgObjectPropsTest, ACutReadLeavesNoBitWithoutASet)
{
    DlgObjectProps props;
    props.GetProps(1)->SetKeyValue(Symbol("a"), 1);
    props.GetProps(4)->SetKeyValue(Symbol("b"), 2);
    const Bytes bytes = Write(props);
    for (size_t cut = 1; cut < bytes.size(); cut += 3) {
        DlgObjectProps back;
        // Whether the read fails is not asked. What must hold at each cut is that HasProps and the
        // slot agree, so that no caller is promised a set that is not there.
        Read(Bytes(bytes.begin(), bytes.end() - long(cut)), back);
        for (int kind : {1, 2, 4})
            EXPECT_EQ(back.HasProps(kind), back.Slot(kind) != nullptr) << cut;
    }
}

TEST_F(DlgObjectPropsTest, LineProxiesAreCollectedFromSetsAndTheirParents)
{
    Handle<PropertySet> parent = CachedSet("group.prop");
    parent.GetObject()->SetKeyValue(Symbol("Parent Line"), LineProxy{7});
    DlgObjectProps props;
    props.GetProps(1)->SetKeyValue(Symbol("Choice Display Text"), LineProxy{1});
    props.GetProps(1)->SetKeyValue(Symbol("not a line"), 3);
    // Id 7 sits in the parent alone, so finding it shows that the walk goes up to parents; the
    // integer key is passed over.
    props.GetProps(1)->AddParent(parent, false);
    props.GetProps(4)->SetKeyValue(Symbol("Other Line"), LineProxy{4});
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    props.CollectLanguageResources(proxies);
    std::set<int> ids;
    // The proxies point at the LineProxy values stored above, so the cast gives back their real
    // type. Ids are compared because the proxies are sorted by address, which can differ between
    // runs.
    for (LanguageResProxy* proxy : proxies)
        ids.insert(reinterpret_cast<LineProxy*>(proxy)->mID);
    EXPECT_EQ(ids, (std::set<int>{1, 4, 7}));
}

TEST_F(DlgObjectPropsTest, AttachingGivesExactlyTheParentsThatApplyNow)
{
    Handle<PropertySet> a = CachedSet("a.prop");
    Handle<PropertySet> b = CachedSet("b.prop");
    a.GetObject()->SetKeyValue(Symbol("from a"), 1);
    ParentedOwner owner;
    owner.AttachParentProps(1);
    EXPECT_FALSE(owner.mDlgObjectProps.HasProps(1));  // nothing applies: no set made

    owner.mUserParents = {a, b};
    owner.PrepareProps();
    ASSERT_TRUE(owner.mDlgObjectProps.HasProps(1));
    // This pointer is used again after the next attach: attaching changes the parents of the
    // existing set and does not replace the set.
    PropertySet* user = owner.mDlgObjectProps.GetProps(1);
    EXPECT_TRUE(user->HasParent(a, false));
    EXPECT_TRUE(user->HasParent(b, false));
    EXPECT_EQ(Value(user, "from a"), 1);
    EXPECT_FALSE(owner.mDlgObjectProps.HasProps(2));

    // With a gone from the list, the next attach must take it off as well as keep b; adding alone
    // would leave "from a" readable.
    owner.mUserParents = {b};
    owner.AttachParentProps(1);
    EXPECT_FALSE(user->HasParent(a, false));
    EXPECT_TRUE(user->HasParent(b, false));
}

TEST_F(DlgObjectPropsTest, ReadingAnOwnerAttachesItsParents)
{
    Handle<PropertySet> group = CachedSet("group.prop");
    ParentedOwner owner;
    owner.mDlgObjectProps.GetProps(4)->SetKeyValue(Symbol("k"), 5);
    const Bytes bytes = WriteBytes(&owner, GetMetaClassDescription<DlgObjectPropsOwner>());
    ASSERT_FALSE(bytes.empty());
    ParentedOwner back;
    // The list is not part of the stored form and must be filled before reading, because the read
    // itself collects the parents.
    back.mUserParents = {group};
    ASSERT_TRUE(ReadBytes(bytes, &back, GetMetaClassDescription<DlgObjectPropsOwner>()));
    EXPECT_EQ(Value(back.mDlgObjectProps.GetProps(4), "k"), 5);
    // Kind 4 alone was stored; the set of kind 1 exists because attaching made it.
    ASSERT_TRUE(back.mDlgObjectProps.HasProps(1));
    EXPECT_TRUE(back.mDlgObjectProps.GetProps(1)->HasParent(group, false));
}

TEST_F(DlgObjectPropsTest, CopiesOwnTheirSets)
{
    ParentedOwner source;
    source.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 1);
    // An empty set counts as present, so copies carry the bits 1 and 4, which give 0x5.
    source.mDlgObjectProps.GetProps(4);
    {
        ParentedOwner copy(source);
        EXPECT_NE(copy.mDlgObjectProps.mpUserProps, source.mDlgObjectProps.mpUserProps);
        EXPECT_EQ(copy.mDlgObjectProps.mFlags.mFlags, 0x5);
        copy.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 2);
        EXPECT_EQ(Value(source.mDlgObjectProps.GetProps(1), "k"), 1);
        ParentedOwner assigned;
        // Assignment replaces and does not merge: this production set must go, or the flags would
        // read 0x7 instead of 0x5.
        assigned.mDlgObjectProps.GetProps(2);
        assigned = copy;
        EXPECT_EQ(assigned.mDlgObjectProps.mFlags.mFlags, 0x5);
        EXPECT_EQ(Value(assigned.mDlgObjectProps.GetProps(1), "k"), 2);
        assigned.CopyPropsFrom(source);
        EXPECT_EQ(Value(assigned.mDlgObjectProps.GetProps(1), "k"), 1);
    }
    // Both copies are destroyed by now. Had they shared and deleted the source's set, this would
    // read freed memory.
    EXPECT_EQ(Value(source.mDlgObjectProps.GetProps(1), "k"), 1);
}

TEST_F(DlgObjectPropsTest, TheDescriptionsStoreTheFlagsAndThePropsMember)
{
    MetaClassDescription* type = GetMetaClassDescription<DlgObjectProps>();
    EXPECT_TRUE(type->mFlags & 0x8);
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "mFlags");
    // mFlags is the one described member. The sets are not listed, although the stored-form test
    // gets their keys back, so their writing does not come from the member list.
    EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(Meta::PerformOperation(nullptr, type, nullptr, 4, nullptr), eMetaOp_Succeed);
    MetaClassDescription* owner = GetMetaClassDescription<DlgObjectPropsOwner>();
    ASSERT_NE(owner->mpFirstMember, nullptr);
    EXPECT_STREQ(owner->mpFirstMember->mpName, "mDlgObjectProps");
}

} // namespace
