// Context visitors: each context calls the visit of its class, the base passes node instances on;
// the property collector's filter, last-wins and skipped cases.
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgContextVisitor.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Records which visit ran for what.
class RecordingVisitor : public DlgContextVisitor {
public:
    void VisitInstance(Ptr<DlgInstance>) override { mSeen.push_back("instance"); }
    void VisitText(Ptr<DlgNodeInstanceText> instance) override
    {
        mSeen.push_back("text");
        // The base version forwards to VisitNodeInstance, so one text context leaves two entries,
        // "text" and then "node 12".
        DlgContextVisitor::VisitText(instance);
    }
    void VisitChildInstance(Ptr<DlgChildInstance>) override { mSeen.push_back("child"); }
    void VisitNodeInstance(Ptr<DlgNodeInstance> instance) override
    {
        // The instance does not keep its node alive, so the pointer can be null. Such a node is
        // recorded as type 0.
        DlgNode* node = instance->mpNode.Get();
        mSeen.push_back("node " + std::to_string(node != nullptr ? node->GetTypeID() : 0));
    }
    std::vector<std::string> mSeen;
};

class DlgContextVisitorTest : public DialogTest {};

TEST_F(DlgContextVisitorTest, ContextsCallTheVisitOfTheirClass)
{
    // The nodes are declared before the contexts that refer to them and so outlive them.
    DlgNodeText text;
    DlgNodeWait wait;
    DlgNodeChoices choices;
    Ptr<DlgContextVisitor> held(new RecordingVisitor());
    auto& visitor = static_cast<RecordingVisitor&>(*held);
    Ptr<DlgContext> contexts[] = {
        new DlgInstance(nullptr, DlgObjID::GetNull()),
        new DlgNodeInstanceText(nullptr, &text),
        new DlgNodeInstanceWait(nullptr, &wait),
        new DlgNodeInstanceChoices(nullptr, &choices),
        new DlgChildInstance(nullptr, &choices, DlgObjID::GetNull()),
        new DlgContext(),
    };
    for (const Ptr<DlgContext>& c : contexts)
        c->Accept(visitor);
    // Six contexts give six entries: text adds two, wait and choices arrive straight at the node
    // visit, and the plain DlgContext at the end adds none.
    EXPECT_EQ(visitor.mSeen, (std::vector<std::string>{"instance", "text", "node 12", "node 13", "node 1", "child"}));
    // No visit may keep a reference to the visitor, so only held is left.
    EXPECT_EQ(held->mRefCount, 1);
}

// A choices node whose two choices carry user properties; a node with a production set only.
class PropCollectorTest : public DialogTest {
protected:
    // Kind 1 is the set the collector reads and kind 2 is the production set. The keys overlap on
    // purpose: mSecond repeats only the display text, and the choice repeats only the icon.
    PropCollectorTest()
    {
        mFirst.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Choice Display Text"), int32_t(1));
        mFirst.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Choice Icon"), int32_t(2));
        mFirst.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Other"), int32_t(3));
        mSecond.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Choice Display Text"), int32_t(10));
        mProduction.mDlgObjectProps.GetProps(2)->SetKeyValue(Symbol("Other"), int32_t(99));
        DlgChild* choice = mChoices.mChoices.CreateChild(FixtureID(0x5), false);
        choice->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Choice Icon"), int32_t(20));
    }

    // Starts from -1, a value no fixture stores, so a key that was not collected reads as -1.
    static int32_t Value(DlgVisitorPropCollector& c, const char* key)
    {
        int32_t v = -1;
        c.mpCollectedProps->GetKeyValue(Symbol(key), v, 0);
        return v;
    }

    // The instance is released on return, so whatever the collector gathered has to live in its
    // own set.
    void Visit(DlgVisitorPropCollector& collector, DlgNode* node)
    {
        Ptr<DlgNodeInstance> instance(new DlgNodeInstanceText(nullptr, node));
        instance->Accept(collector);
    }

    DlgNodeText mFirst, mSecond, mProduction;
    DlgNodeChoices mChoices;
};

TEST_F(PropCollectorTest, FilterLastWinsAndSkippedVisits)
{
    struct Case {
        const char* name;
        bool filtered;
        int32_t display, icon, other;
    };
    // Display text goes from 1 to 10 with mSecond, and icon from 2 to 20 with the choice. Other
    // stays 3, because the 99 sits in the production set, and reads -1 when the filter leaves it
    // out.
    const Case cases[] = {
        {"no filter: every key, the later visit wins", false, 10, 20, 3},
        {"filtered: only the filter's keys", true, 10, 20, -1},
    };
    for (const Case& c : cases) {
        // A new collector for each case, so neither the filter nor the collected values carry
        // over.
        Ptr<DlgContextVisitor> held = DlgVisitorPropCollectorFactory::Get().Create();
        auto& collector = static_cast<DlgVisitorPropCollector&>(*held);
        EXPECT_EQ(collector.mPropsKind, 1) << c.name;
        if (c.filtered) {
            // Only the presence of a key in the filter matters. The zeros stored here never show
            // up in the results.
            collector.mpKeyFilter->SetKeyValue(Symbol("Choice Display Text"), int32_t(0));
            collector.mpKeyFilter->SetKeyValue(Symbol("Choice Icon"), int32_t(0));
        }
        Visit(collector, &mFirst);
        Visit(collector, &mSecond);
        Visit(collector, &mProduction);  // no user set: counted, skipped, none made
        Ptr<DlgChildInstance> child(new DlgChildInstance(nullptr, &mChoices, FixtureID(0x5)));
        child->Accept(collector);
        // mChoices has no child 0x6, so this visit finds nothing to collect but still counts.
        Ptr<DlgChildInstance> missing(new DlgChildInstance(nullptr, &mChoices, FixtureID(0x6)));
        missing->Accept(collector);
        Ptr<DlgInstance> run(new DlgInstance(nullptr, DlgObjID::GetNull()));
        run->Accept(collector);
        // Three nodes, two children and one run make six, whether or not a visit collected
        // anything.
        EXPECT_EQ(collector.mVisitCount, 6) << c.name;
        // Looking for user properties must not create an empty set on a node that had none.
        EXPECT_FALSE(mProduction.mDlgObjectProps.HasProps(1)) << c.name;
        EXPECT_EQ(Value(collector, "Choice Display Text"), c.display) << c.name;
        EXPECT_EQ(Value(collector, "Choice Icon"), c.icon) << c.name;
        EXPECT_EQ(Value(collector, "Other"), c.other) << c.name;
    }
}

TEST_F(PropCollectorTest, DeletedNodesAreCountedAndSkipped)
{
    Ptr<DlgContextVisitor> held = DlgVisitorPropCollectorFactory::Get().Create();
    auto& collector = static_cast<DlgVisitorPropCollector&>(*held);
    auto* gone = new DlgNodeText();
    gone->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("Other"), int32_t(7));
    Ptr<DlgNodeInstance> instance(new DlgNodeInstanceText(nullptr, gone));
    // The node goes while its instance is still held, so the visit must find a null node and not a
    // stale pointer.
    delete gone;
    instance->Accept(collector);
    // Declared outside the block so that the child instance outlives the node that owned its
    // child.
    Ptr<DlgChildInstance> orphan;
    {
        auto* owner = new DlgNodeChoices();
        owner->mChoices.CreateChild(FixtureID(0x7), false);
        orphan = new DlgChildInstance(nullptr, owner, FixtureID(0x7));
        delete owner;
    }
    orphan->Accept(collector);
    EXPECT_EQ(collector.mVisitCount, 2);
    // The deleted node's 7 must not turn up here.
    EXPECT_EQ(collector.mpCollectedProps->GetOwnKeyCount(), 0);
}

} // namespace
