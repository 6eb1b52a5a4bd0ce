/*
 * Declares two playable flow nodes that share one shape: a node class, a child class and a typed
 * child set held as a member of the node. Type ids link the parts at run time, since a child's
 * GetClassInfo record names both its own id and that of its owner. Settings are kept as int32_t
 * fields with unscoped enums beside them, so they can be described as plain integers with names
 * attached. The macro at the end declares the MetaType specializations that the GetMetaDescription
 * overrides rely on.
 */
#pragma once
// The nodes that branch without asking the player: the conditional node, whose cases the runtime
// picks from, and the sequence node, which plays its elements' chains one at a time.

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgNodeOf.h"

#include <cstdint>

// A case adds no data to DlgChild: its properties, visibility and chain all sit in the base, so
// only identity, label and description are overridden.
class DlgConditionalCase : public DlgChild {
public:
    // The id has to differ from those of other child classes, because a registry lookup returns
    // the first record that matches.
    static constexpr int kTypeID = 104;
    MetaClassDescription* GetMetaDescription() override;
    int GetTypeID() override { return kTypeID; }
    DlgChildClassInfo* GetClassInfo() override;
    // Without fields of its own, a case inherits just what the shared owner bases hold, from the
    // first child and then the second.
    void InheritFrom(DlgChild* first, DlgChild* second) override { InheritOwnersFrom(first, second); }
    String GetDumpLabel() override { return String("Case:"); }
};

// A distinct class rather than an alias, so that the set can return a description of its own.
class DlgChildSetConditionalCase : public DlgChildSetOf<DlgConditionalCase> {
public:
    MetaClassDescription* GetMetaDescription() override;
};

class DlgNodeConditional
    : public DlgNodeOf<DlgNodeConditional, 2, DlgNode::kTypeFlow | DlgNode::kTypeHasChildSets | DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Conditional";
    static constexpr const char* kCasesName = "cases";

    DlgNodeConditional();
    // The copy holds cases of its own and enters its own set.
    DlgNodeConditional(const DlgNodeConditional& source);

    MetaClassDescription* GetMetaDescription() override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }
    int GetChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    // Points into the node itself, so the result is valid only as long as the node lives and must
    // not be deleted.
    DlgChildSet* GetChildSet() override { return &mCases; }

    DlgChildSetConditionalCase mCases;
};

class DlgNodeSequence
    : public DlgNodeOf<DlgNodeSequence, 10, DlgNode::kTypeFlow | DlgNode::kTypeHasChildSets | DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Sequence";
    static constexpr const char* kElementsName = "elements";
    // Both mode enums start at 1, so a zeroed field matches no mode. The numbers are repeated in
    // the value tables of the description and have to agree with them.
    enum { eSequential = 1, eShuffle = 2 };
    enum { eLooping = 1, eSingleSequence = 2 };

    // One entry of the sequence. Its two settings say how often it repeats and where it stands in
    // the order; the rest comes from DlgChild.
    class Element : public DlgChild {
    public:
        static constexpr int kTypeID = 103;
        // Counted repeats are shifted by one because 1 is taken by eIndefinitely: eOne is 2 and
        // eSix is 7, so the count is the value minus one. eMaxPlusOne is the bound after the last
        // count.
        enum { eIndefinitely = 1, eOne = 2, eTwo = 3, eThree = 4, eFour = 5, eFive = 6, eSix = 7, eMaxPlusOne = 8 };
        enum { eUnspecified = 1, eFirst = 2, eLast = 3 };

        MetaClassDescription* GetMetaDescription() override;
        void CopyFrom(DlgChild* source) override;
        int GetTypeID() override { return kTypeID; }
        DlgChildClassInfo* GetClassInfo() override;
        void InheritFrom(DlgChild* first, DlgChild* second) override;
        String GetDumpLabel() override { return String("Element:"); }

        // The default is the number 2, meaning one play; writing a bare 1 here would mean
        // repeating indefinitely.
        int32_t mRepeat = eOne;
        int32_t mPlayPosition = eUnspecified;
    };

    class DlgChildSetElement : public DlgChildSetOf<Element> {
    public:
        MetaClassDescription* GetMetaDescription() override;
    };

    DlgNodeSequence();
    // The copy holds elements of its own and enters its own set.
    DlgNodeSequence(const DlgNodeSequence& source);

    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    // The modes come from the second node; the criteria stay.
    void InheritFrom(DlgNode* first, DlgNode* second) override;
    int GetChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    DlgChildSet* GetChildSet() override { return &mElements; }

    int32_t mPlaybackMode = eSequential;
    int32_t mLifetimeMode = eLooping;
    // Declared after the modes and before the criteria; the copy constructor's initializer list
    // keeps to this order.
    DlgChildSetElement mElements;
    DlgNodeCriteria mElemUseCriteria;
};

// Every described type of this file (start-up registration runs it too).
void RegisterBranchNodeTypes();

// The stringized argument becomes the type name, as in "class DlgNodeSequence::Element". The
// specializations must be visible before anything instantiates GetMetaClassDescription for these
// types, which is why they stand in the header while their bodies do not.
#define ZARN_DLG_BRANCH_META(Type)                                                                 \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return "class " #Type; }                              \
        static const MetaClassOperations* GetObjectOperations();                                  \
        static void InitMetaDescription(MetaClassDescription& d);                                 \
    };

ZARN_DLG_BRANCH_META(DlgConditionalCase)
ZARN_DLG_BRANCH_META(DlgChildSetConditionalCase)
ZARN_DLG_BRANCH_META(DlgNodeConditional)
ZARN_DLG_BRANCH_META(DlgNodeSequence::Element)
ZARN_DLG_BRANCH_META(DlgNodeSequence::DlgChildSetElement)
ZARN_DLG_BRANCH_META(DlgNodeSequence)

#undef ZARN_DLG_BRANCH_META
