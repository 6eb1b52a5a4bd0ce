// What children and conditions hand the runtime when it asks for their instances: the object
// itself, with its parent context and owning node, through the installed builder; without one the
// runtime's own instances where it has them, and never anything for a folder child.
#include "DialogTest.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"

#include <memory>

#include <vector>

namespace {

using namespace dlgtest;

struct ChildCall {
    DlgChild* child;
    DlgContext* parent;
    DlgNode* owner;
};
std::vector<ChildCall> sChildCalls;
std::vector<DlgCondition*> sConditionCalls;

// Stand-in instances: distinct addresses the builder can hand back.
alignas(16) unsigned char sChildInstance[16];
alignas(16) unsigned char sConditionInstance[16];

DlgChildInstance* RecordChild(DlgChild& child, DlgContext* parent, DlgNode* owner)
{
    sChildCalls.push_back({&child, parent, owner});
    return reinterpret_cast<DlgChildInstance*>(sChildInstance);
}

DlgConditionInstance* RecordCondition(DlgCondition& condition)
{
    sConditionCalls.push_back(&condition);
    return reinterpret_cast<DlgConditionInstance*>(sConditionInstance);
}

class DlgCreateInstanceTest : public DialogTest {
protected:
    DlgCreateInstanceTest()
    {
        sChildCalls.clear();
        sConditionCalls.clear();
    }
};

TEST_F(DlgCreateInstanceTest, ChildrenAndConditionsGoThroughTheInstalledBuilder)
{
    DlgNodeChoices choices;
    DlgNodeConditional conditional;
    DlgNodeSequence sequence;
    DlgChild* children[] = {
        choices.mChoices.CreateChild(DlgObjID::GetNull(), true),
        choices.mPreChoice.CreateChild(DlgObjID::GetNull(), true),
        choices.mPostChoice.CreateChild(DlgObjID::GetNull(), true),
        conditional.mCases.CreateChild(DlgObjID::GetNull(), true),
        sequence.mElements.CreateChild(DlgObjID::GetNull(), true),
    };
    DlgNode* owners[] = {&choices, &choices, &choices, &conditional, &sequence};
    auto* parent = reinterpret_cast<DlgContext*>(sChildInstance + 8);

    // Without a builder, a choice makes the offered choice's instance and the children before
    // and after a choice make plain child instances; the other kinds have none of their own yet.
    DlgContext run;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(children[i], nullptr);
        Ptr<DlgChildInstance> made(children[i]->CreateInstance(&run, owners[i]));
        const bool plain = i == 1 || i == 2;
        EXPECT_EQ(made != nullptr, plain || i == 0) << i;
        EXPECT_EQ(dynamic_cast<DlgChoiceInstance*>(made.Get()) != nullptr, i == 0) << i;
        if (made != nullptr) {
            EXPECT_EQ(made->GetChild(), children[i]) << i;
        }
    }
    // Each condition makes the instance of its own kind.
    DlgConditionTime time;
    {
        DlgConditionRule ownRule;
        DlgConditionInput ownInput;
        std::unique_ptr<DlgConditionInstance> made[] = {
            std::unique_ptr<DlgConditionInstance>(ownRule.CreateInstance()),
            std::unique_ptr<DlgConditionInstance>(time.CreateInstance()),
            std::unique_ptr<DlgConditionInstance>(ownInput.CreateInstance()),
        };
        EXPECT_NE(dynamic_cast<DlgConditionInstanceRule*>(made[0].get()), nullptr);
        EXPECT_NE(dynamic_cast<DlgConditionInstanceTime*>(made[1].get()), nullptr);
        EXPECT_NE(dynamic_cast<DlgConditionInstanceInput*>(made[2].get()), nullptr);
        EXPECT_EQ(made[1]->mpCondition.Get(), &time);
    }

    GetDlgGraphSeams().mpCreateChildInstance = &RecordChild;
    GetDlgGraphSeams().mpCreateConditionInstance = &RecordCondition;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(children[i]->CreateInstance(parent, owners[i]), reinterpret_cast<DlgChildInstance*>(sChildInstance));
    ASSERT_EQ(sChildCalls.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sChildCalls[size_t(i)].child, children[i]) << i;
        EXPECT_EQ(sChildCalls[size_t(i)].parent, parent) << i;
        EXPECT_EQ(sChildCalls[size_t(i)].owner, owners[i]) << i;
    }

    // A choice's own input condition, and each condition class, hand over the condition itself.
    auto* choice = dynamic_cast<DlgChoice*>(children[0]);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetNumConditions(), 1);
    DlgConditionRule rule;
    DlgConditionInput input;
    DlgCondition* conditions[] = {choice->GetCondition(0), &rule, &time, &input};
    for (DlgCondition* c : conditions)
        EXPECT_EQ(c->CreateInstance(), reinterpret_cast<DlgConditionInstance*>(sConditionInstance));
    EXPECT_EQ(sConditionCalls, std::vector<DlgCondition*>(std::begin(conditions), std::end(conditions)));

    // A folder child is never run.
    DlgFolder folder;
    DlgChild* chain = folder.CreateChild(DlgObjID::GetNull(), true);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->CreateInstance(parent, nullptr), nullptr);
    EXPECT_EQ(sChildCalls.size(), 5u);
}

} // namespace
