#include "dialog/scripted/DialogRuntimeServices.h"

#include "app/EngineSeams.h"
#include "chore/Style.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogSeams.h"
#include "dialog/scripted/DialogUI.h"
#include "language/LanguageResource.h"
#include "language/LanguageSeams.h"
#include "language/Subtitle.h"
#include "scene/AgentSeams.h"
#include "scene/SceneSeams.h"
#include "script/ScriptLinks.h"
#include "script/ScriptManager.h"

namespace {

bool IsItemPlayable(DialogItem& item)
{
    DialogItemInstance probe(Ptr<DialogItem>(&item), String(), -1, 0);
    return probe.IsPlayable();
}

// What removing every scene does to the runs: texts first, then the runs, which end as a stop
// ends them, since the scripts waiting for them go on living.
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

}  // namespace

namespace DialogRuntimeServices {

void Install()
{
    StartupSeams::Get().InitRuntimeDialogLogic = [] { DialogManager::Get().InitRuntimeDialogLogic(); };
    FrameSeams::Get().UpdateDialogManager = [] { DialogManager::Get().Update(); };
    ShutdownSeams& shutdown = ShutdownSeams::Get();
    shutdown.ClearAllDialogs = [] { DialogManager::Get().ClearAllDialogs(); };
    // The dialog graphs' shutdown, when it is in the seam already, follows the runs'.
    Seam<void()> after = shutdown.ShutdownDialogs;
    shutdown.ShutdownDialogs = [after] {
        DialogUI::Get().Reset();
        DialogManager::Get().Shutdown();
        if (after)
            after();
    };
    SceneSeams::Get().ResetDialogs = &ResetDialogs;
    ScriptLinks& script = GetScriptLinks();
    script.AddDialogCallback = &AddEndCallback;
    script.RemoveDialogCallback = &RemoveEndCallback;
    Style::InstallDialogIDSource([] { return DialogManager::Get().GetActiveInstanceID(); });

    LanguageSeams& language = LanguageSeams::Get();
    language.GetCurrentDialogInstanceID = [] { return DialogManager::Get().mChoreInstanceID; };
    language.GetDialogInstanceFlagByte = [](int32_t id, uint8_t& flagByte) {
        const DialogInstance* instance = DialogManager::Get().GetDialogInstance(id);
        if (instance == nullptr)
            return false;
        flagByte = instance->mbSpoken ? 1 : 0;
        return true;
    };
    // A voice played alone is its own one-line sequence.
    language.ShowTimedText = [](const LanguageResource& record, const String&, PlaybackController* controller) {
        Subtitle::CreateForLine(controller, record.GetName(), Subtitle::eBeginsSequence | Subtitle::eEndsSequence,
                                String());
    };

    AgentModuleSeams::Get().WriteDialogChoiceDefaults = &DialogUI::SetupChoiceText;
    ScriptManager::GetShutdownHooks().ClearDialogUICallbacks = [] { DialogUI::Get().ClearDlgTestCallback(); };
    DialogElementSeams::Get().IsItemPlayable = &IsItemPlayable;

    // The user interface joins the frame's periodic list now, before any timed text exists.
    DialogUI::Get();
}

}  // namespace DialogRuntimeServices
