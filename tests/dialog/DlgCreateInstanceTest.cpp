// What children and conditions hand the runtime when it asks for their instances: the runtime's
// own instances, bound to the object itself, and never anything for a folder child.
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

class DlgCreateInstanceTest : public DialogTest {};

TEST_F(DlgCreateInstanceTest, ChildrenAndConditionsMakeTheRuntimesOwnInstances)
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
    // A choice makes the offered choice's instance and the children before and after a choice
    // make plain child instances; the other kinds have none of their own yet.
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

    // A choice's own input condition makes the input instance over it.
    auto* choice = dynamic_cast<DlgChoice*>(children[0]);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetNumConditions(), 1);
    std::unique_ptr<DlgConditionInstance> input(choice->GetCondition(0)->CreateInstance());
    EXPECT_NE(dynamic_cast<DlgConditionInstanceInput*>(input.get()), nullptr);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->mpCondition.Get(), choice->GetCondition(0));

    // A folder child is never run.
    DlgFolder folder;
    DlgChild* chain = folder.CreateChild(DlgObjID::GetNull(), true);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->CreateInstance(&run, nullptr), nullptr);
}

} // namespace
