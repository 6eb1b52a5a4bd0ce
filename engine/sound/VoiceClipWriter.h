#pragma once
// Makes voice clips: 16-bit mono PCM encoded into Speex packets, and the "vox" file they are
// written to. The resource writer and the tests use it; no game path does.

#include "foundation/String.h"

#include <cstddef>
#include <cstdint>

class VoiceData;

struct VoiceClipOptions {
    int32_t mMode = 0;  // 0 narrowband, 1 wideband, 2 ultra-wideband
    int32_t mSampleRate = 8000;
    int32_t mQuality = 8;  // 0..10
    bool mbEncrypted = false;
};

// Encodes samples of pcm into clip: its members, its packet positions and its packet buffer (the
// last packet padded with silence). False when the encoder cannot be had or memory runs out.
bool EncodeVoiceClip(const int16_t* pcm, size_t samples, const VoiceClipOptions& options, VoiceData& clip);

// Writes a clip whose packet buffer holds its packets as the file path names (a qualified
// engine path); false with a console line when it is not written.
bool WriteVoiceClip(const String& path, VoiceData& clip);
