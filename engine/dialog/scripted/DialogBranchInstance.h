#pragma once
// One entry into a branch of a running dialog: it plays one enter item, then offers the branch's
// available items as choices until an item's exit trigger or link, a requested jump or the lack
// of choices ends the loop; leaving, it plays at most one exit item, runs the exit script and the
// branch-end callbacks. Its state tells the dialog instance what to do next: go on, leave the
// branch, or jump to another one (which is pushed above this one: call and return).
//
// Main thread only.

#include "dialog/scripted/DialogBaseInstance.h"
#include "dialog/scripted/DialogBranch.h"
#include "foundation/DCArray.h"
#include "render/textures/ZarnTexture.h"

class DialogItem;
class DialogItemInstance;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    // mState values.
    enum : int32_t { eRunning = 0, eFinished = 1, eJump = 2 };
    // mItemKind values.
    enum : int32_t { eEnterItem = 0, eChosenItem = 1, eExitItem = 2 };
    // Items run at the branch's priority plus this.
    static constexpr int32_t kItemPriorityOffset = 10;

    DialogBranchInstance(Ptr<DialogBranch> branch, const String& name, int32_t instanceID, int32_t priority);
    ~DialogBranchInstance() override;

    MetaClassDescription* GetMetaDescription() override;
    void Suspend() override;
    void Resume() override;

    void Run();
    void Update();
    void Finish();

    int32_t GetNumChoices() const { return mChoices.GetSize(); }
    // Null outside the choices.
    Ptr<DialogItem> GetChoice(int32_t index) const;
    String GetChoiceDispText(int32_t index);
    String GetChoiceFirstLine(int32_t index);
    String GetChoiceName(int32_t index);
    Handle<ZarnTexture> GetChoiceTexture(int32_t index);
    Symbol GetChoiceUserData(int32_t index);
    void SelectChoice(int32_t index);

    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }
    void SetPendingJump(const String& branch) { mPendingJump = branch; }
    void OnTimedTextFinished();
    // The branch is about to be covered by a jump: a chore that does not persist is popped, to be
    // pushed again on return.
    void PrepareForJump();

    bool mbItemsReset = false;
    bool mbEntered = false;
    bool mbExitScriptRun = false;
    bool mbEnterDone = false;
    bool mbExitItemDone = false;
    int32_t mState = eRunning;
    int32_t mExitTrigger = 0;
    int32_t mExitMode = 0;
    String mJumpBranch;
    int32_t mItemKind = eEnterItem;
    DialogItemInstance* mpItemInstance = nullptr;  // owned
    DCArray<Ptr<DialogItem>> mChoices;
    String mPendingJump;

private:
    DialogItem* ItemOf(const DArray<int32_t>& list, int32_t index) const;
    void StartItem(Ptr<DialogItem> item);
    // Starts the enter or exit item unless one played already; false when none starts.
    bool StartOnce(Ptr<DialogItem> item, bool played, int32_t kind);
    void ResetItem(Ptr<DialogItem> item);
    void ClearChoices() { mChoices.ClearElements(); }
    // Whether the item can play now and is not a fallback.
    static bool IsOffered(DialogItem& item);
    // The first item of the list that can play now and is not a fallback, or with untested the
    // first item whatever it is.
    Ptr<DialogItem> FindFirstOffered(const DArray<int32_t>& list, bool untested) const;
    Ptr<DialogItem> FindEnterItem();
    Ptr<DialogItem> FindFallbackEnterItem();
    Ptr<DialogItem> FindExitItem();
    Ptr<DialogItem> FindFallbackExitItem();
    Ptr<DialogItem> FindFallback(const DArray<int32_t>& list, int32_t defaultInput);
    bool IsFallbackInputMet(int32_t input);
    // A temporary instance of the choice at index asks it; fallback when there is none.
    template <class R, class F>
    R AskChoice(int32_t index, R fallback, F ask);
};

template <>
struct MetaType<DialogBaseInstance<DialogBranch>> {
    static const char* TypeInfoName() { return "class DialogBaseInstance<class DialogBranch>"; }
};
