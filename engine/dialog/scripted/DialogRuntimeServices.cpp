#include "dialog/scripted/DialogRuntimeServices.h"

#include "chore/IdleManager.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogUI.h"

namespace DialogRuntimeServices {

void ResetDialogs()
{
    DialogUI::Get().Reset();
    DialogManager::Get().EndAllDialogs();
}

bool AddEndCallback(int id, FunctionBase* callback)
{
    DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    if (instance == nullptr || callback == nullptr)
        return false;
    instance->GetEndCallbacks().PushBack(callback);
    return true;
}

void RemoveEndCallback(int id, const FunctionBase& probe)
{
    if (DialogInstance* instance = DialogManager::Get().GetDialogInstance(id))
        FunctionBase::RemoveFromList(instance->GetEndCallbacks(), probe);
}

bool IsRunning(int id)
{
    const DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    return instance != nullptr && !instance->IsEnded();
}

int32_t GetCurrentDialogInstanceID() { return DialogManager::Get().mChoreInstanceID; }

bool GetDialogInstanceFlagByte(int32_t id, uint8_t& flagByte)
{
    const DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
    if (instance == nullptr)
        return false;
    flagByte = instance->mbSpoken ? 1 : 0;
    return true;
}

int32_t GetActiveDialogID() { return DialogManager::Get().GetActiveInstanceID(); }

void InitRuntimeDialogLogic() { DialogManager::Get().InitRuntimeDialogLogic(); }

void ClearAllDialogs()
{
    // The graphs' runs go too: a run left going would say its next line and set its next key in
    // whatever game comes after (a restored one), once the line it was saying is killed.
    DlgManager::Get()->RetireAll();
    DialogManager::Get().ClearAllDialogs();
}

void ClearDialogUICallbacks() { DialogUI::Get().ClearDlgTestCallback(); }

void ShutdownDialogs()
{
    DialogUI::Get().Reset();
    DialogManager::Get().Shutdown();
    DlgManager::Get()->Shutdown();
    IdleManager::Get().RemoveAllGroups();
}

void Install()
{
    // The user interface joins the frame's periodic list now, before any timed text exists.
    DialogUI::Get();
}

}  // namespace DialogRuntimeServices
