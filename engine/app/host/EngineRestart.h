#pragma once
// The request to restart the engine and the reset code a run starts with: why it (re)started in
// bits 4-6, the eight user bits scripts keep across a restart in bits 8-15, and the sub-project
// chosen in the low four bits. Main thread only.

#include <cstdint>

class EngineRestart {
public:
    static constexpr uint32_t kInitialResetCode = 0x10;
    static void RequestRestart() { sbRestart = true; }
    static bool IsRestarting() { return sbRestart; }
    // Only a finished start-up clears the request; tests that ask for one take it back here.
    static void CancelRestart() { sbRestart = false; }
    static void SetResetReason(uint32_t bits, bool replace);
    static uint32_t GetResetCode() { return sResetCode; }
    // Replaces the whole code (a restored game's, or a test's).
    static void SetResetCode(uint32_t code) { sResetCode = code; }
    static void SetResetUserBit(int index, bool on);
    static bool GetResetUserBit(int index);
    // 2 after a hardware reset (0x20), 3 for 0x40, else 1: what scripts are told.
    static int GetResetReasonForScripts();

private:
    static bool sbRestart;
    static uint32_t sResetCode;
};
