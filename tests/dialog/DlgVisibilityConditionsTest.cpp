// Visibility data: the rule and its stored form, assignment and inheritance, and the downstream
// node types read through the node-type bit table.
#include "DialogTest.h"

#include "dialog/graph/DlgVisibilityConditions.h"

namespace {

using namespace dlgtest;

// Tests the visibility data of a node: a rule made on demand, a dies-off switch and a set of
// downstream node types kept as bits. The tests fill a rule through small helpers, then write,
// read, copy or merge the data and compare the parts that come out. An empty rule counts as no
// rule when the data is stored or inherited. The node-type bits depend on a shared table that has
// to be filled before types can be set or found.
class DlgVisibilityTest : public DialogTest {};

::Rule* RuleOf(DlgVisibilityConditions& vis)
{
    return vis.mpRule;
}

// GetRule makes the rule if there is none, so calling this with 0 items still leaves a rule
// behind, only an empty one.
void FillRule(DlgVisibilityConditions& vis, const char* name, int items)
{
    ::Rule* rule = vis.GetRule();
    rule->mName = String(name);
    SetRuleItems(*rule, items);
}

TEST_F(DlgVisibilityTest, ANewRuleIsMadeOnDemandWithItsFlagBits)
{
    DlgVisibilityConditions vis;
    EXPECT_FALSE(vis.HasRule(false));
    ::Rule* rule = vis.GetRule();
    ASSERT_NE(rule, nullptr);
    // A second call must give back the same rule and not replace it.
    EXPECT_EQ(vis.GetRule(), rule);
    EXPECT_EQ(vis.mFlags.mFlags, 0x1);
    EXPECT_EQ(rule->mFlags.mFlags, 0x5);  // 0x2 cleared, 0x4 set
    EXPECT_TRUE(vis.HasRule(false));
    EXPECT_FALSE(vis.HasRule(true));  // exists but empty
    SetRuleItems(*rule, 1);
    EXPECT_TRUE(vis.HasRule(true));
}

TEST_F(DlgVisibilityTest, StoredFormWritesTheRuleOnlyWhenItHasItems)
{
    struct Case {
        const char* name;
        bool makeRule;
        int items;
        bool diesOff;
        int32_t downstream;
        bool ruleBack;
    };
    const Case cases[] = {
        {"nothing", false, 0, false, 0, false},
        {"rule", true, 2, false, 0, true},
        {"empty rule left out", true, 0, true, 0x1000, false},
        {"dies off with types", false, 0, true, 0x2001, false},
    };
    for (const Case& c : cases) {
        DlgVisibilityConditions vis;
        // It never gets an empty rule, so equal bytes in the "empty rule left out" case prove that
        // such a rule leaves no trace in the stored form.
        DlgVisibilityConditions same;  // the same without an empty rule
        for (DlgVisibilityConditions* v : {&vis, &same}) {
            v->mbDiesOff = c.diesOff;
            v->mDownstreamVisCond.mNodeTypeFlags = Flags(c.downstream);
        }
        if (c.makeRule)
            FillRule(vis, "seen", c.items);
        if (c.makeRule && c.items > 0)
            FillRule(same, "seen", c.items);
        const Bytes bytes = Write(vis);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(bytes, Write(same)) << c.name;
        // Writing must not cost the object its rule: even an empty one that was kept out of the
        // bytes is still there afterwards.
        EXPECT_EQ(vis.mpRule != nullptr, c.makeRule) << c.name;  // restored after the write

        DlgVisibilityConditions back;
        // The target starts with a rule of its own, to show that reading replaces it and, when the
        // bytes hold no rule, removes it. Without this, a read that left old data in place would
        // pass unnoticed.
        FillRule(back, "stale", 9);
        ASSERT_TRUE(Read(bytes, back)) << c.name;
        EXPECT_EQ(back.HasRule(false), c.ruleBack) << c.name;
        EXPECT_EQ(back.mpRule != nullptr, c.ruleBack) << c.name;
        if (c.ruleBack) {
            EXPECT_EQ(RuleOf(back)->mName, String("seen"));
            EXPECT_EQ(RuleItems(*RuleOf(back)), c.items);
        }
        EXPECT_EQ(back.mbDiesOff, c.diesOff) << c.name;
        EXPECT_EQ(back.mDownstreamVisCond.mNodeTypeFlags.mFlags, c.downstream) << c.name;
    }
}

TEST_F(DlgVisibilityTest, ARuleCutShortFailsTheRead)
{
    Bytes bytes;
    {
        DlgVisibilityConditions vis;
        FillRule(vis, "seen", 1);
        bytes = Write(vis);
    }
    // The size is unsigned, so taking 8 from a shorter buffer would wrap round to a huge number;
    // the check stops the test first.
    ASSERT_GT(bytes.size(), 8u);
    bytes.resize(bytes.size() - 8);
    DlgVisibilityConditions back;
    EXPECT_FALSE(Read(bytes, back));
}

TEST_F(DlgVisibilityTest, AssignmentAndCopiesOwnTheirRule)
{
    DlgVisibilityConditions source;
    FillRule(source, "source", 3);
    source.mbDiesOff = true;
    source.mDownstreamVisCond.mNodeTypeFlags = Flags(0x4);
    DlgVisibilityConditions target;
    FillRule(target, "target", 1);
    // The target already has a rule, so assignment has to give it up and make its own copy of the
    // source's. Sharing the pointer would leave two owners for one rule.
    target = source;
    ASSERT_NE(target.mpRule, nullptr);
    EXPECT_NE(target.mpRule, source.mpRule);
    EXPECT_EQ(RuleOf(target)->mName, String("source"));
    EXPECT_TRUE(target.mbDiesOff);
    EXPECT_EQ(target.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x4);

    DlgVisibilityConditions none;
    // Assigning from data without a rule takes the target's rule away; the old one must not
    // linger.
    target = none;
    EXPECT_EQ(target.mpRule, nullptr);
    EXPECT_FALSE(target.HasRule(false));

    DlgVisibilityConditions copy(source);
    ASSERT_NE(copy.mpRule, nullptr);
    EXPECT_NE(copy.mpRule, source.mpRule);
    // The weak pointer slot belongs to one object, so a copy starts without one.
    EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
    // Changing the copy to 7 items must leave the source at 3, which shows that the items are
    // copied and not just the rule's outer object.
    SetRuleItems(*RuleOf(copy), 7);
    EXPECT_EQ(RuleItems(*RuleOf(source)), 3);
}

TEST_F(DlgVisibilityTest, InheritingMergesIn)
{
    struct Case {
        const char* name;
        int sourceItems;  // -1: no rule
        bool sourceDies;
        bool ourDies;
        const char* ruleAfter;
    };
    // Only a source rule with items replaces ours; an empty or absent one leaves ours alone. The
    // switch is on afterwards if either side had it on, and the type bits are joined: 0x1 with
    // 0x1000 gives 0x1001.
    const Case cases[] = {
        {"empty source rule keeps ours", 0, false, true, "ours"},
        {"no source rule keeps ours", -1, true, false, "ours"},
        {"filled source rule replaces ours", 2, false, false, "theirs"},
    };
    for (const Case& c : cases) {
        DlgVisibilityConditions ours;
        FillRule(ours, "ours", 1);
        ours.mbDiesOff = c.ourDies;
        ours.mDownstreamVisCond.mNodeTypeFlags = Flags(0x1);
        DlgVisibilityConditions theirs;
        if (c.sourceItems >= 0)
            FillRule(theirs, "theirs", c.sourceItems);
        theirs.mbDiesOff = c.sourceDies;
        theirs.mDownstreamVisCond.mNodeTypeFlags = Flags(0x1000);
        ours.InheritFrom(theirs);
        ASSERT_NE(ours.mpRule, nullptr) << c.name;
        EXPECT_EQ(RuleOf(ours)->mName, String(c.ruleAfter)) << c.name;
        EXPECT_EQ(ours.mbDiesOff, c.ourDies || c.sourceDies) << c.name;
        EXPECT_EQ(ours.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x1001) << c.name;
    }
}

TEST_F(DlgVisibilityTest, NodeTypesNeedTheFilledBitTable)
{
    // This part has to run before Fill: with the table still unfilled, setting type 13 changes
    // nothing and asking for it gives false.
    DlgDownstreamVisibilityConditions down;
    down.SetNodeType(13, true);
    EXPECT_EQ(down.mNodeTypeFlags.mFlags, 0);
    EXPECT_FALSE(down.HasNodeType(13));

    DlgNodeTypeBits::Fill();
    struct Case {
        int id;
        int32_t bit;
    };
    // Types 1 to 14 map to one bit each, type n to 1 shifted left by n - 1, so 13 gives 0x1000.
    // Ids outside that range, negative or very large ones included, must be ignored and not used
    // to index the table.
    const Case cases[] = {{1, 0x1}, {13, 0x1000}, {14, 0x2000}, {0, 0}, {15, 0}, {-3, 0}, {1 << 30, 0}};
    for (const Case& c : cases) {
        DlgDownstreamVisibilityConditions d;
        // A bit outside the table's range is set beforehand and has to survive both setting and
        // clearing. It is also the bit type 15 would have if the pattern went on, so
        // HasNodeType(15) must answer false although the bit is set.
        d.mNodeTypeFlags = Flags(0x4000);
        d.SetNodeType(c.id, true);
        EXPECT_EQ(d.mNodeTypeFlags.mFlags, 0x4000 | c.bit) << c.id;
        EXPECT_EQ(d.HasNodeType(c.id), c.bit != 0) << c.id;
        d.SetNodeType(c.id, false);
        EXPECT_EQ(d.mNodeTypeFlags.mFlags, 0x4000) << c.id;
    }
    DlgDownstreamVisibilityConditions other;
    other.SetNodeType(2, true);
    // The same object that ignored type 13 before Fill accepts it now. Merging in type 2, bit 0x2,
    // then gives 0x1002.
    down.SetNodeType(13, true);
    down.Merge(other);
    EXPECT_EQ(down.mNodeTypeFlags.mFlags, 0x1002);
}

TEST_F(DlgVisibilityTest, TheDescriptionListsItsThreeMembers)
{
    MetaClassDescription* type = GetMetaClassDescription<DlgVisibilityConditions>();
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    // The rule is not among the described members, so the stored form has to handle it separately
    // from them.
    EXPECT_EQ(names, (std::vector<std::string>{"mbDiesOff", "mFlags", "mDownstreamVisCond"}));
    EXPECT_TRUE(type->mFlags & 0x8);
    MetaClassDescription* owner = GetMetaClassDescription<DlgVisibilityConditionsOwner>();
    ASSERT_NE(owner->mpFirstMember, nullptr);
    EXPECT_STREQ(owner->mpFirstMember->mpName, "mVisCond");
    EXPECT_STREQ(GetMetaClassDescription<DlgDownstreamVisibilityConditions>()->mpFirstMember->mpName,
                 "mNodeTypeFlags");
}

} // namespace
