// The wait node: its registry values, its condition set stored after the node part, deep copies
// and inheritance of the conditions, and one answer for both of its bases.
#include "DlgNodesTest.h"

#include "dialog/graph/DlgNodeWait.h"
#include "meta/MetaOperations.h"

namespace {

using namespace dlgtest;

class DlgNodeWaitTest : public DlgNodesTest {};

// A wait for 2.5 seconds or the player's input, with ids throughout.
void Fill(DlgNodeWait& wait)
{
    DlgObjID::Generate(wait.mDlgObjID);
    wait.mName = Symbol("hold");
    auto* time = new DlgConditionTime();
    time->mSeconds = 2.5f;
    DlgObjID::Generate(time->mDlgObjID);
    ASSERT_TRUE(wait.AddCondition(time));
    ASSERT_NE(wait.AddInputCondition(true), nullptr);
}

TEST_F(DlgNodeWaitTest, RegistryValuesAndOneAnswerForBothBases)
{
    DlgNodeWait wait;
    EXPECT_EQ(wait.GetTypeID(), 13);
    EXPECT_EQ(wait.GetTypeFlags().mFlags, 0x1);
    EXPECT_EQ(wait.GetNumConditions(), 0);
    DlgConditionSet* set = &wait;
    DlgObjIDOwner* owner = &wait;
    EXPECT_EQ(set->GetMetaDescription(), GetMetaClassDescription<DlgNodeWait>());
    EXPECT_EQ(owner->GetMetaDescription(), GetMetaClassDescription<DlgNodeWait>());
    EXPECT_EQ(set->GetCompleteObject(), static_cast<void*>(&wait));
    EXPECT_EQ(owner->GetCompleteObject(), static_cast<void*>(&wait));
}

TEST_F(DlgNodeWaitTest, ConditionsRoundTripCopyAndInherit)
{
    DlgNodeWait source;
    Fill(source);
    MetaClassDescription* type = GetMetaClassDescription<DlgNodeWait>();
    const Bytes bytes = WriteBytes(&source, type);
    ASSERT_FALSE(bytes.empty());

    DlgNodeWait read;
    ASSERT_TRUE(ReadBytes(bytes, &read, type));
    ASSERT_EQ(read.GetNumConditions(), 2);
    EXPECT_EQ(static_cast<DlgConditionTime*>(read.GetCondition(0))->mSeconds, 2.5f);
    EXPECT_EQ(WriteBytes(&read, type), bytes);

    // Copies hold clones of their own, with null ids.
    DlgNodeWait copied;
    copied.CopyFrom(&source);
    DlgNodeWait constructed(source);
    DlgNodeWait heir;
    heir.InheritFrom(nullptr, &source);
    for (DlgNodeWait* w : {&copied, &constructed, &heir}) {
        ASSERT_EQ(w->GetNumConditions(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(w->GetCondition(i), source.GetCondition(i));
            EXPECT_TRUE(w->GetCondition(i)->mDlgObjID.IsNull());
            EXPECT_EQ(w->GetCondition(i)->GetMetaDescription(), source.GetCondition(i)->GetMetaDescription());
        }
    }
    EXPECT_EQ(copied.mDlgObjID, source.mDlgObjID);
    EXPECT_TRUE(heir.mDlgObjID.IsNull());
    // Inheriting from no second node keeps the conditions.
    heir.InheritFrom(&source, nullptr);
    EXPECT_EQ(heir.GetNumConditions(), 2);
}

TEST_F(DlgNodeWaitTest, RenewingIDsReachesTheNodeAndItsConditions)
{
    DlgNodeWait wait;
    Fill(wait);
    const DlgObjID node = wait.mDlgObjID;
    const DlgObjID time = wait.GetCondition(0)->mDlgObjID;
    EXPECT_NE(Meta::PerformOperation(&wait, GetMetaClassDescription<DlgNodeWait>(), nullptr, eMetaOp_Op31, nullptr),
              eMetaOp_Fail);
    EXPECT_NE(wait.mDlgObjID, node);
    EXPECT_NE(wait.GetCondition(0)->mDlgObjID, time);
    EXPECT_FALSE(wait.GetCondition(0)->mDlgObjID.IsNull());
}

} // namespace
