#pragma once
// One dialog visited by a run: a stack of branch instances, the last of them current. The start
// branch is pushed when it is made; a branch's jump pushes its target above it and leaving a
// branch pops it, so the branch below runs again (call and return). The dialog ends when the
// stack is empty or an item ends the whole dialog.
//
// Main thread only.

#include "dialog/scripted/DialogBaseInstance.h"
#include "dialog/scripted/DialogBranch.h"
#include "foundation/DArray.h"

class DialogBranchInstance;

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    // Each branch on the stack runs at its depth times this plus the dialog's priority.
    static constexpr int32_t kBranchPriorityStep = 20;

    DialogDialogInstance(Ptr<DialogDialog> dialog, const String& name, int32_t instanceID, int32_t priority,
                         const String& startBranch);
    ~DialogDialogInstance() override;

    MetaClassDescription* GetMetaDescription() override;
    void Suspend() override;
    void Resume() override;

    DialogBranchInstance* GetCurrentBranchInstance() const;
    // GetNextBranchPriority stays with the rest of this interface, though nothing in the engine calls it.
    int32_t GetNextBranchPriority() const { return mBranchStack.GetSize() * kBranchPriorityStep + mBGChorePriority; }
    int32_t GetStackDepth() const { return mBranchStack.GetSize(); }
    DialogBranchInstance* GetBranchInstance(int32_t depth) const;
    bool IsFinished() const { return mbFinished; }

    void Update();
    void RunCurrentBranch();
    // Empties the stack and pushes the named branch, which runs when the dialog is next started;
    // false (nothing changed) when the dialog has no such branch.
    bool SetBranch(const String& branchName);
    void PopBranch();
    void End();
    void ClearBranchStack();
    void OnTimedTextFinished();

    DArray<DialogBranchInstance*> mBranchStack;  // owned
    bool mbFinished = false;

private:
    void PushBranch(Ptr<DialogBranch> branch);
};

template <>
struct MetaType<DialogBaseInstance<DialogDialog>> {
    static const char* TypeInfoName() { return "class DialogBaseInstance<class DialogDialog>"; }
};
