#pragma once
// The node that holds a dialog until its conditions hold. Its condition set comes after the node
// part and answers for the whole node.

#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgNodeOf.h"

class DlgNodeWait : public DlgNodeOf<DlgNodeWait, 13, DlgNode::kTypeAction>, public DlgConditionSet {
public:
    static constexpr const char* kClassName = "Wait";

    // One answer for both bases: the node's part and the condition set's part.
    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return this; }

    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;
};

template <>
struct MetaType<DlgNodeWait> {
    static const char* TypeInfoName() { return "class DlgNodeWait"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
