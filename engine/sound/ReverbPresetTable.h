#pragma once
// The 27 named environmental reverb presets a scene chooses from by index ("Scene Audio Reverb");
// 0 is "Off". Each audio frame hands the chosen row's properties to the audio layer.

#include "foundation/String.h"

#include "audio/AudioTypes.h"

#include <cstdint>

struct ReverbPreset {
    String mName;
    audio::ReverbProperties mProperties;
};

class ReverbPresetTable {
public:
    static constexpr int32_t kCount = 27;
    static constexpr int32_t kOff = 0;

    static bool IsValidIndex(int32_t index) { return index >= 0 && index < kCount; }
    // index must be valid.
    static const ReverbPreset& Get(int32_t index);
};
