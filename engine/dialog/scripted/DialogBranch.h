#pragma once
// A dialog and its branches. A dialog is a named, ordered list of branches, one of them its start
// branch ("start", any case). A branch is one state of the conversation: enter items played on
// entry, plain items offered as choices, exit items played on leaving, and scripts for entry and
// exit.

#include "dialog/scripted/DialogBase.h"

class DialogItem;

class DialogBranch : public DialogBase {
public:
    // The list kinds of a branch's items.
    enum ListKind : int32_t { eEnterList = 0, eExitList = 1, ePlainList = 2 };

    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogBranch)

    DialogBranch() { mDialogElemType = eBranch; }
    explicit DialogBranch(DialogResource* resource, const String& name = String());
    void CopyFrom(const DialogBranch& other);

    Handle<PropertySet> GetDefaultProps() override;
    void ClearChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    String GetDisplayName(bool) override { return mName; }
    void RefreshActorStyles(bool bRefreshResource) override;
    void ApplyActorStyleOverrides(const ActorStyleMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t id, bool bUp) override;
    int32_t GetID() override;
    void PropagateParentUIDs() override;
    MetaClassDescription* GetMetaDescription() override;

    // Per list: by index (null outside), by name ignoring case, index by pointer (-1), removal.
    Ptr<DialogItem> GetItem(int32_t index) const { return ItemAt(mItems, index); }
    Ptr<DialogItem> GetEnterItem(int32_t index) const { return ItemAt(mEnterItems, index); }
    Ptr<DialogItem> GetExitItem(int32_t index) const { return ItemAt(mExitItems, index); }
    // FindItem stays with the rest of this interface, though nothing in the engine calls it.
    Ptr<DialogItem> FindItem(const String& name) const { return FindIn(mItems, name); }
    Ptr<DialogItem> FindEnterItem(const String& name) const { return FindIn(mEnterItems, name); }
    Ptr<DialogItem> FindExitItem(const String& name) const { return FindIn(mExitItems, name); }
    // IndexOfItem stays with the rest of this interface, though nothing in the engine calls it.
    int32_t IndexOfItem(const DialogItem* item) const { return IndexIn(mItems, item); }
    int32_t IndexOfEnterItem(const DialogItem* item) const { return IndexIn(mEnterItems, item); }
    int32_t IndexOfExitItem(const DialogItem* item) const { return IndexIn(mExitItems, item); }
    bool RemoveItem(const DialogItem* item) { return RemoveAt(mItems, IndexIn(mItems, item)); }
    bool RemoveEnterItem(const DialogItem* item) { return RemoveAt(mEnterItems, IndexIn(mEnterItems, item)); }
    bool RemoveExitItem(const DialogItem* item) { return RemoveAt(mExitItems, IndexIn(mExitItems, item)); }
    bool RemoveItemAt(int32_t index) { return RemoveAt(mItems, index); }
    // RemoveEnterItemAt, RemoveLastItem and RemoveLastExitItem stay with the rest of this interface, though nothing
    // in the engine calls them.
    bool RemoveEnterItemAt(int32_t index) { return RemoveAt(mEnterItems, index); }
    bool RemoveExitItemAt(int32_t index) { return RemoveAt(mExitItems, index); }
    bool RemoveLastItem() { return RemoveAt(mItems, mItems.GetSize() - 1); }
    bool RemoveLastEnterItem() { return RemoveAt(mEnterItems, mEnterItems.GetSize() - 1); }
    bool RemoveLastExitItem() { return RemoveAt(mExitItems, mExitItems.GetSize() - 1); }
    int32_t GetNumItems() const { return mItems.GetSize(); }
    int32_t GetNumEnterItems() const { return mEnterItems.GetSize(); }
    int32_t GetNumExitItems() const { return mExitItems.GetSize(); }

    bool RemoveItemAnywhere(const DialogItem* item);
    bool ContainsItem(int32_t id) const;
    int32_t GetItemListKind(const DialogItem* item) const;
    Ptr<DialogItem> AddNewItem() { return AddNewTo(mItems, "item "); }
    Ptr<DialogItem> AddNewEnterItem() { return AddNewTo(mEnterItems, "Enter "); }
    Ptr<DialogItem> AddNewExitItem() { return AddNewTo(mExitItems, "Exit "); }
    Ptr<DialogItem> DuplicateItem(const DialogItem* source, int32_t kind);
    bool MoveItem(const DialogItem* item, bool bUp);

    // Folds the older single enter and exit ids into their lists.
    void FoldLegacyItemIDs();

    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);

    String mName;
    DArray<int32_t> mItems;
    DArray<int32_t> mEnterItems;
    DArray<int32_t> mExitItems;
    int32_t mEnterItemID = 0;
    int32_t mExitItemID = 0;
    String mEnterScript;
    String mExitScript;
    bool mPersistBGChore = true;

private:
    Ptr<DialogItem> ItemAt(const DArray<int32_t>& list, int32_t index) const;
    Ptr<DialogItem> FindIn(const DArray<int32_t>& list, const String& name) const;
    int32_t IndexIn(const DArray<int32_t>& list, const DialogItem* item) const;
    bool RemoveAt(DArray<int32_t>& list, int32_t index);
    bool ListHasName(const DArray<int32_t>& list, const String& name) const;
    Ptr<DialogItem> AddNewTo(DArray<int32_t>& list, const char* prefix);
    void CopyList(const DArray<int32_t>& from, DArray<int32_t>& to, const DialogResource* fromResource);
};

class DialogDialog : public DialogBase {
public:
    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogDialog)

    DialogDialog() { mDialogElemType = eDialog; }
    // Made with its start branch "START".
    explicit DialogDialog(DialogResource* resource, const String& name = String());
    void CopyFrom(const DialogDialog& other);

    Handle<PropertySet> GetDefaultProps() override;
    void ClearChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    String GetDisplayName(bool) override { return mName; }
    void RefreshActorStyles(bool bRefreshResource) override;
    void ApplyActorStyleOverrides(const ActorStyleMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t id, bool bUp) override;
    int32_t GetID() override;
    void PropagateParentUIDs() override;
    MetaClassDescription* GetMetaDescription() override;

    Ptr<DialogBranch> GetStartBranch() const { return FindBranch(String("start")); }
    Ptr<DialogBranch> FindBranch(const String& name) const;
    // Null outside the list or when the resource no longer holds it.
    Ptr<DialogBranch> GetBranch(int32_t index) const;
    int32_t GetNumBranches() const { return mBranches.GetSize(); }
    int32_t IndexOfBranch(const DialogBranch* branch) const;
    // ContainsBranch stays with the rest of this interface, though nothing in the engine calls it.
    bool ContainsBranch(int32_t id) const { return mBranches.Contains(id); }
    Ptr<DialogBranch> AddNewBranch();
    Ptr<DialogBranch> DuplicateBranch(const DialogBranch* source);
    bool RemoveBranch(const DialogBranch* branch) { return RemoveBranchAt(IndexOfBranch(branch)); }
    bool RemoveBranchAt(int32_t index);
    bool RemoveLastBranch() { return RemoveBranchAt(mBranches.GetSize() - 1); }
    bool MoveBranch(const DialogBranch* branch, bool bUp);

    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);

    DArray<int32_t> mBranches;
    String mName;

private:
    bool HasBranchNamed(const String& name) const;
};
