#pragma once
// The node classes that hold no child sets and no lines: chore, exit, idle, jump, logic, notes,
// script, start and text. Each adds a few stored fields to the node base; what they do when a
// dialog runs is the business of the runtime instance the node's type id names.

#include "chore/Chore.h"
#include "chore/Rule.h"
#include "dialog/graph/DlgNodeOf.h"
#include "foundation/String.h"
#include "language/graph/LanguageResProxy.h"
#include "resources/HandleBase.h"
#include "resources/HandleMeta.h"

#include <cstdint>

class DlgNodeChore : public DlgNodeOf<DlgNodeChore, 3, DlgNode::kTypeAction> {
public:
    static constexpr const char* kClassName = "Chore";
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;

    Handle<Chore> mChore;
    int32_t mPriority = 100;
    bool mLooping = false;

private:
    void CopyOwnFields(const DlgNodeChore& from);
};

class DlgNodeExit : public DlgNodeOf<DlgNodeExit, 5, DlgNode::kTypeAction> {
public:
    static constexpr const char* kClassName = "Exit";
    MetaClassDescription* GetMetaDescription() override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }
};

class DlgNodeIdle : public DlgNodeOf<DlgNodeIdle, 6, DlgNode::kTypeAction> {
public:
    static constexpr const char* kClassName = "Idle";
    enum { eUseDefaults = 1, eOverride = 2 };
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;
    // Empty: the idle instance then takes the group from its context.
    Symbol GetIdleGroupName() const { return Symbol(); }

    Handle<Chore> mhIdle;
    float mTransitionTimeOverride = 0.25f;
    int32_t mTransitionStyleOverride = 4;
    int32_t mIdleSlot = 1;
    int32_t mOverrideOptionTime = eUseDefaults;
    int32_t mOverrideOptionStyle = eUseDefaults;

private:
    void CopyOwnFields(const DlgNodeIdle& from);
};

class DlgNodeJump : public DlgNodeOf<DlgNodeJump, 7, DlgNode::kTypeFlow> {
public:
    static constexpr const char* kClassName = "Jump";
    enum { eToName = 1, eToParent = 2 };
    DlgNodeJump() : mJumpToLink(DlgObjID::GetNull(), eDlgChainContext_Unspecified) {}
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;
    // Jumping to the parent needs no target: name and link are cleared.
    void SetJumpTargetClass(int32_t targetClass);

    DlgNodeLink mJumpToLink;
    Symbol mJumpToName;
    int32_t mJumpTargetClass = eToName;

private:
    void CopyOwnFields(const DlgNodeJump& from);
};

class DlgNodeLogic : public DlgNodeOf<DlgNodeLogic, 8, DlgNode::kTypeAction> {
public:
    static constexpr const char* kClassName = "Logic";
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;

    // Tested and performed by the running dialog, against the game logic.
    Rule mRule;

private:
    void CopyOwnFields(const DlgNodeLogic& from);
};

class DlgNodeNotes : public DlgNodeOf<DlgNodeNotes, 14, DlgNode::kTypeNotes> {
public:
    static constexpr const char* kClassName = "Notes";
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;

    String mNoteText;

private:
    void CopyOwnFields(const DlgNodeNotes& from);
};

class DlgNodeScript : public DlgNodeOf<DlgNodeScript, 9, DlgNode::kTypeAction> {
public:
    static constexpr const char* kClassName = "Script";
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override;

    String mScriptText;  // run by the runtime, in the game's own restricted script state

private:
    void CopyOwnFields(const DlgNodeScript& from);
};

class DlgNodeStart : public DlgNodeOf<DlgNodeStart, 11, DlgNode::kTypeFlow | DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Start";
    MetaClassDescription* GetMetaDescription() override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }

    // Operation 32: the header and an empty line. userData is the DlgTextWriter.
    static int MetaOperation_Dump(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);
};

class DlgNodeText
    : public DlgNodeOf<DlgNodeText, 12, DlgNode::kTypeData | DlgNode::kTypeHoldsLines | DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Text";
    MetaClassDescription* GetMetaDescription() override;
    void CopyFrom(DlgNode* source) override;
    void CopyLangResFrom(DlgNode* source) override;
    int CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies) override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }

    // Operation 32: the header, then the record's id and text, or a note of the missing record.
    static int MetaOperation_Dump(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);

    LanguageResProxy mLangResProxy;
};

// Every described type of this file (start-up registration runs it too).
void RegisterSimpleNodeTypes();

#define ZARN_DLG_SIMPLE_NODE_META(Type)                                                            \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return "class " #Type; }                              \
        static const MetaClassOperations* GetObjectOperations();                                  \
        static void InitMetaDescription(MetaClassDescription& d);                                 \
    };

ZARN_DLG_SIMPLE_NODE_META(DlgNodeChore)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeExit)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeIdle)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeJump)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeLogic)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeNotes)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeScript)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeStart)
ZARN_DLG_SIMPLE_NODE_META(DlgNodeText)

#undef ZARN_DLG_SIMPLE_NODE_META
