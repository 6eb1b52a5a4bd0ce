/*
 * Packs the reset code's fields into one static word that the setters change by masking, beside a
 * separate restart flag.
 */
#include "app/host/EngineRestart.h"

bool EngineRestart::sbRestart = false;
uint32_t EngineRestart::sResetCode = EngineRestart::kInitialResetCode;

void EngineRestart::SetResetReason(uint32_t bits, bool replace)
{
    // Replacing clears bits 4-6 first: 0x310 with bits 0x20 becomes 0x320, while adding gives
    // 0x330.
    sResetCode = replace ? (bits | (sResetCode & ~0x70u)) : (sResetCode | bits);
}

void EngineRestart::SetResetUserBit(int index, bool on)
{
    if (index < 0 || index > 7)
        return;
    const uint32_t bit = 1u << (8 + index);
    sResetCode = on ? (sResetCode | bit) : (sResetCode & ~bit);
}

bool EngineRestart::GetResetUserBit(int index)
{
    return index >= 0 && index <= 7 && (sResetCode & (1u << (8 + index))) != 0;
}

int EngineRestart::GetResetReasonForScripts()
{
    if (sResetCode & 0x20)
        return 2;
    if (sResetCode & 0x40)
        return 3;
    return 1;
}
