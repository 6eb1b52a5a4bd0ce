#pragma once
// The reverb preset a scene selects: an index into the audio system's table of reverb presets,
// -1 (or any negative index) for "keep what the previous scene chose".

#include "meta/MetaType.h"

#include <cstdint>

struct SoundReverbPreset {
    int32_t mPreset = 0;
};

template <>
struct MetaType<SoundReverbPreset> {
    static const char* TypeInfoName() { return "struct SoundReverbPreset"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
