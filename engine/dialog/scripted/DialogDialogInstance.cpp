/*
 * Runs a dialog as a stack of branch instances, where only the top one is updated. Update lets the
 * top branch advance, then reads its mExitMode and mState to pop it, push a jump target above it
 * or end the dialog. A popped branch uncovers the one below, which is run again and offers fresh
 * choices; popping the last one ends the dialog. Constructing the instance or calling SetBranch
 * only fills the stack, so RunCurrentBranch must follow to start the branch.
 */
#include "dialog/scripted/DialogDialogInstance.h"

#include "dialog/scripted/DialogBranchInstance.h"
#include "foundation/ConsoleLine.h"

namespace {

const char* const kDialogInstanceChannel = "Dialog System";

}  // namespace

DialogDialogInstance::DialogDialogInstance(Ptr<DialogDialog> dialog, const String& name, int32_t instanceID,
                                           int32_t priority, const String& startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, name, instanceID, priority)
{
    if (dialog == nullptr)
        return;
    // An empty name selects the dialog's own start branch. If no branch is found the stack stays
    // empty, and RunCurrentBranch then ends the dialog.
    Ptr<DialogBranch> branch = startBranch.Empty() ? dialog->GetStartBranch() : dialog->FindBranch(startBranch);
    if (branch != nullptr)
        PushBranch(branch);
    else if (!startBranch.Empty())
        ConsoleLine(0, kDialogInstanceChannel) << "Error in DialogDialogInstance, unable to locate start branch "
                                 << startBranch.c_str();
}

DialogDialogInstance::~DialogDialogInstance()
{
    StopBackgroundChore();
    ClearBranchStack();
}

MetaClassDescription* DialogDialogInstance::GetMetaDescription()
{
    return GetMetaClassDescription<DialogBaseInstance<DialogDialog>>();
}

DialogBranchInstance* DialogDialogInstance::GetCurrentBranchInstance() const
{
    const int32_t size = mBranchStack.GetSize();
    return size > 0 ? mBranchStack[size - 1] : nullptr;
}

// Depth 0 is the branch entered first; the current one has the highest depth.
DialogBranchInstance* DialogDialogInstance::GetBranchInstance(int32_t depth) const
{
    return depth >= 0 && depth < mBranchStack.GetSize() ? mBranchStack[depth] : nullptr;
}

void DialogDialogInstance::PushBranch(Ptr<DialogBranch> branch)
{
    // The priority counts the new entry.
    const int32_t priority = (mBranchStack.GetSize() + 1) * kBranchPriorityStep + mBGChorePriority;
    auto* instance = new DialogBranchInstance(branch, String(), mInstanceID, priority);
    // The stack owns its instances, so one that could not be added is deleted here.
    if (!mBranchStack.Add(instance))
        delete instance;
}

void DialogDialogInstance::Update()
{
    DialogBranchInstance* current = GetCurrentBranchInstance();
    if (current == nullptr)
        return;
    current->Update();
    // Fetched again because the update may have changed the stack, for instance through a script
    // or callback, and the old pointer could be dangling.
    current = GetCurrentBranchInstance();
    if (current == nullptr)
        return;
    switch (current->mExitMode) {
    // No trigger was given, so mState decides: a branch that ran out of choices finishes with mode
    // 0 and is popped below.
    case 0:
        break;
    case 1:
        PopBranch();
        return;
    case 2:
        End();
        return;
    default:
        return;
    }
    if (current->mState == DialogBranchInstance::eFinished) {
        PopBranch();
    } else if (current->mState == DialogBranchInstance::eJump) {
        const Ptr<DialogDialog> dialog = GetElement();
        // Targets are looked up in this dialog only. A failed jump drops the current branch, so
        // the conversation continues in the one below or ends.
        Ptr<DialogBranch> target = dialog != nullptr ? dialog->FindBranch(current->mJumpBranch) : nullptr;
        if (target == nullptr) {
            ConsoleLine(0, kDialogInstanceChannel) << "Error, attempt to jump to branch " << current->mJumpBranch.c_str()
                                     << " failed, unable to find branch\n";
            PopBranch();
            return;
        }
        // Done only once the target is known, and before the push, while the branch is still the
        // top one.
        current->PrepareForJump();
        PushBranch(target);
        RunCurrentBranch();
    }
}

void DialogDialogInstance::RunCurrentBranch()
{
    DialogBranchInstance* current = GetCurrentBranchInstance();
    if (current == nullptr) {
        End();
        return;
    }
    StartBackgroundChore();
    current->Run();
}

// Replaces the whole stack without running the exit items or scripts of the discarded branches. An
// unknown name returns false and leaves the running branches alone.
bool DialogDialogInstance::SetBranch(const String& branchName)
{
    const Ptr<DialogDialog> dialog = GetElement();
    Ptr<DialogBranch> branch = dialog != nullptr ? dialog->FindBranch(branchName) : nullptr;
    if (branch == nullptr)
        return false;
    ClearBranchStack();
    PushBranch(branch);
    return true;
}

void DialogDialogInstance::PopBranch()
{
    const int32_t size = mBranchStack.GetSize();
    if (size == 0) {
        End();
        return;
    }
    DialogBranchInstance* current = mBranchStack[size - 1];
    // Taken off the stack before the delete, so code reached from the destructor does not find a
    // half-destroyed branch on top.
    --mBranchStack.mSize;
    delete current;
    // With nothing left below, this call ends the dialog.
    RunCurrentBranch();
}

void DialogDialogInstance::End()
{
    StopBackgroundChore();
    // Branches still on the stack are deleted without their exit scripts or end callbacks.
    ClearBranchStack();
    mbFinished = true;
}

void DialogDialogInstance::ClearBranchStack()
{
    // Emptied first: a destructor's callbacks may look at the stack.
    DArray<DialogBranchInstance*> doomed = mBranchStack;
    mBranchStack.Clear();
    for (DialogBranchInstance* instance : doomed)
        delete instance;
}

void DialogDialogInstance::OnTimedTextFinished()
{
    if (DialogBranchInstance* current = GetCurrentBranchInstance())
        current->OnTimedTextFinished();
}

void DialogDialogInstance::Suspend()
{
    if (mbSuspended)
        return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBGChoreStarted = false;
    // Covered branches are suspended as well, since their background chores may persist beneath
    // the current one.
    for (DialogBranchInstance* instance : mBranchStack)
        instance->Suspend();
}

void DialogDialogInstance::Resume()
{
    if (!mbSuspended)
        return;
    StartBackgroundChore();
    for (DialogBranchInstance* instance : mBranchStack)
        instance->Resume();
    mbSuspended = false;
}
