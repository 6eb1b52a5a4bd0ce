#include "dialog/scripted/DialogRuntimeServices.h"

#include "app/EngineSeams.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogSeams.h"
#include "dialog/scripted/DialogUI.h"
#include "language/LanguageResource.h"
#include "language/LanguageSeams.h"
#include "language/Subtitle.h"
#include "scene/AgentSeams.h"
#include "script/ScriptManager.h"

namespace {

bool IsItemPlayable(DialogItem& item)
{
    DialogItemInstance probe(Ptr<DialogItem>(&item), String(), -1, 0);
    return probe.IsPlayable();
}

}  // namespace

namespace DialogRuntimeServices {

void Install()
{
    StartupSeams::Get().InitRuntimeDialogLogic = [] { DialogManager::Get().InitRuntimeDialogLogic(); };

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
