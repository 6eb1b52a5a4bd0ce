/*
 * Keeps one static instance per exit action; a poll looks at reset first, then power. A request
 * stays pending while its action is disabled, so one made during a save waits until the enable
 * count rises again.
 */
#include "app/host/ExitActions.h"

#include "app/host/EngineRestart.h"

namespace {
ExitActions::HardwareExitReset sExitReset;
ExitActions::HardwareExitPower sExitPower;
ExitActions::HardwareExitChannel sExitChannel;
ExitActions::HardwareExitDataScreen sExitDataScreen;
ExitActions::HardwareExitManual sExitManual;
}  // namespace

bool ExitActions::HardwareExit::TryPerform()
{
    if (!mbRequested || !IsAvailable())
        return false;
    if (IsConfirmed() || Confirm())
        Perform();
    // True means the request was taken up, even if Confirm declined and nothing was performed.
    return true;
}

void ExitActions::HardwareExitReset::Perform()
{
    // Cleared so that the next poll doesn't ask for another restart.
    mbRequested = false;
    EngineRestart::RequestRestart();
}

ExitActions::HardwareExit* ExitActions::GetHardwareExitReset() { return &sExitReset; }
ExitActions::HardwareExit* ExitActions::GetHardwareExitPower() { return &sExitPower; }
ExitActions::HardwareExit* ExitActions::GetHardwareExitChannel() { return &sExitChannel; }
ExitActions::HardwareExit* ExitActions::GetHardwareExitDataScreen() { return &sExitDataScreen; }
ExitActions::HardwareExit* ExitActions::GetHardwareExitManual() { return &sExitManual; }

void ExitActions::EnableExitActionsForSave(bool enable)
{
    // Counts start at 1, so one false gives 0 and disables; each false needs its own true.
    GetHardwareExitReset()->Enable(enable);
    GetHardwareExitPower()->Enable(enable);
    GetHardwareExitChannel()->Enable(enable);
    GetHardwareExitManual()->Enable(enable);
}

void ExitActions::PollHardwareExits()
{
    if (sExitReset.CanPerform()) {
        if (sExitReset.IsConfirmed() || sExitReset.Confirm())
            sExitReset.Perform();
        // A pending reset ends the poll even when unconfirmed, so power waits.
        return;
    }
    if (sExitPower.CanPerform() && (sExitPower.IsConfirmed() || sExitPower.Confirm()))
        sExitPower.Perform();
}
