#pragma once
// The node where the player steers: the choices, and the children played before and after they
// are offered. A choice is also a condition set; a new one waits for the player's pick.

#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgNodeOf.h"

class DlgChoice : public DlgConditionSet, public DlgChild {
public:
    static constexpr int kTypeID = 100;

    // One answer for both bases.
    MetaClassDescription* GetMetaDescription() override;
    void* GetCompleteObject() override { return this; }

    // The child's copy, then clones of a choice source's conditions.
    void CopyFrom(DlgChild* source) override;
    // The child's set-up, then an input condition with an id of its own.
    void OnCreate(bool generateID) override;
    int GetTypeID() override { return kTypeID; }
    DlgChildClassInfo* GetClassInfo() override;
    void InheritFrom(DlgChild* first, DlgChild* second) override;
    String GetDumpLabel() override { return String("Choice:"); }
    // The offered choice's instance, which waits on the choice's conditions.
    DlgChildInstance* CreateInstance(DlgContext* parent, DlgNode* owner) override;
};

class DlgChoicesChildPre : public DlgChild {
public:
    static constexpr int kTypeID = 101;
    MetaClassDescription* GetMetaDescription() override;
    int GetTypeID() override { return kTypeID; }
    DlgChildClassInfo* GetClassInfo() override;
    void InheritFrom(DlgChild* first, DlgChild* second) override { InheritOwnersFrom(first, second); }
    String GetDumpLabel() override { return String("Pre Choice:"); }
    // The plain child instance.
    DlgChildInstance* CreateInstance(DlgContext* parent, DlgNode* owner) override;
};

class DlgChoicesChildPost : public DlgChild {
public:
    static constexpr int kTypeID = 102;
    MetaClassDescription* GetMetaDescription() override;
    int GetTypeID() override { return kTypeID; }
    DlgChildClassInfo* GetClassInfo() override;
    void InheritFrom(DlgChild* first, DlgChild* second) override { InheritOwnersFrom(first, second); }
    String GetDumpLabel() override { return String("Post Choice:"); }
    // The plain child instance.
    DlgChildInstance* CreateInstance(DlgContext* parent, DlgNode* owner) override;
};

class DlgChildSetChoice : public DlgChildSetOf<DlgChoice> {
public:
    MetaClassDescription* GetMetaDescription() override;
};

class DlgChildSetChoicesChildPre : public DlgChildSetOf<DlgChoicesChildPre> {
public:
    MetaClassDescription* GetMetaDescription() override;
};

class DlgChildSetChoicesChildPost : public DlgChildSetOf<DlgChoicesChildPost> {
public:
    MetaClassDescription* GetMetaDescription() override;
};

class DlgNodeChoices : public DlgNodeOf<DlgNodeChoices, 1, DlgNode::kTypeAction | DlgNode::kTypeHasChildSets |
                                                               DlgNode::kTypePlayable> {
public:
    static constexpr const char* kClassName = "Choices";
    static constexpr const char* kChoicesName = "choices";
    static constexpr const char* kPreChoicesName = "pre-choices";
    static constexpr const char* kPostChoicesName = "post-choices";

    DlgNodeChoices();
    // The copy holds children of its own and enters its own sets.
    DlgNodeChoices(const DlgNodeChoices& source);

    MetaClassDescription* GetMetaDescription() override;
    void InheritFrom(DlgNode* first, DlgNode* second) override { InheritOwnersFrom(first, second); }
    int GetChildSets(DCArray<Ptr<DlgChildSet>>& sets) override;
    DlgChildSet* GetChildSet() override { return &mChoices; }

    // The first child of the set, or null when it is empty.
    DlgChoicesChildPre* GetFirstPreChoice();
    DlgChoicesChildPost* GetFirstPostChoice();

    // Operations 32 and 33: the opening and closing text. userData is the DlgTextWriter.
    static int MetaOperation_Dump(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);
    static int MetaOperation_DumpEnd(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                     void* userData);

    DlgChildSetChoice mChoices;
    DlgChildSetChoicesChildPre mPreChoice;
    DlgChildSetChoicesChildPost mPostChoice;

private:
    void EnterSets();
};

class PropertySet;

// The preference that names the set every offered choice's presentation starts from.
constexpr const char* kChoicePresentationPrefKey = "Choice Presentation Properties";

// Makes the set the preference names the one parent of "module_dlg_choice_presentation.prop".
// Nothing changes when the key is absent or either set cannot be reached; nothing is reported.
// Returns whether the module set was re-parented.
bool ApplyChoicePresentationPreference(PropertySet& prefs);

// Every described type of this file (start-up registration runs it too).
void RegisterChoicesTypes();

#define ZARN_DLG_CHOICES_META(Type)                                                                \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return "class " #Type; }                              \
        static void InitMetaDescription(MetaClassDescription& d);                                 \
    };

ZARN_DLG_CHOICES_META(DlgChoice)
ZARN_DLG_CHOICES_META(DlgChoicesChildPre)
ZARN_DLG_CHOICES_META(DlgChoicesChildPost)
ZARN_DLG_CHOICES_META(DlgChildSetChoice)
ZARN_DLG_CHOICES_META(DlgChildSetChoicesChildPre)
ZARN_DLG_CHOICES_META(DlgChildSetChoicesChildPost)
ZARN_DLG_CHOICES_META(DlgNodeChoices)

#undef ZARN_DLG_CHOICES_META
