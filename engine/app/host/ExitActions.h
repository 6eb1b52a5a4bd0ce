#pragma once
// The exit actions a platform offers the player (reset, power, channel, data screen, manual): each
// is asked for, confirmed and performed at the next poll, and a save lowers their enable counts
// while it writes. Main thread only.

#include <cstdint>

class ExitActions {
public:
    class HardwareExit {
    public:
        virtual ~HardwareExit() = default;
        virtual void Request() { mbRequested = true; }
        virtual bool IsRequested() const { return mbRequested; }
        virtual void Perform() {}
        virtual bool IsConfirmed() const { return mbConfirmed; }
        virtual bool Confirm() { mbConfirmed = true; return true; }
        virtual bool IsAvailable() const { return IsEnabled(); }
        virtual int Enable(bool enable) { mEnableCount += enable ? 1 : -1; return enable ? 1 : -1; }
        virtual bool IsEnabled() const { return mEnableCount > 0; }
        virtual bool TryPerform();
        virtual bool CanPerform() const { return mbRequested && IsAvailable(); }

        int32_t mEnableCount = 1;
        bool mbConfirmed = false;
        bool mbRequested = false;
    };
    // Performing it asks the engine to restart.
    class HardwareExitReset : public HardwareExit {
    public:
        void Perform() override;
    };
    class HardwareExitPower : public HardwareExit {};
    class HardwareExitChannel : public HardwareExit {};
    class HardwareExitDataScreen : public HardwareExit {};
    class HardwareExitManual : public HardwareExit {};

    static HardwareExit* GetHardwareExitReset();
    static HardwareExit* GetHardwareExitPower();
    static HardwareExit* GetHardwareExitChannel();
    static HardwareExit* GetHardwareExitDataScreen();
    static HardwareExit* GetHardwareExitManual();
    // Lowers (false) or raises again (true) the enable count of the reset, power, channel and
    // manual actions, as a save does around its writing; the data screen's is left.
    static void EnableExitActionsForSave(bool enable);
    static void PollHardwareExits();
};
