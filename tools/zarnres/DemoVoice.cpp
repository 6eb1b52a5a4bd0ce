// The demo's voice clip: a tone spoken as a "vox" clip, narrowband Speex at 8000 Hz with every
// 64th packet enciphered, as a game's lines are shipped.

#include "ResourceWriter.h"

#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <cmath>
#include <vector>

namespace {

bool WriteDemoVoice(ResourceWriterContext& context)
{
    const char* const kName = "demo_line.vox";
    constexpr int kRate = 8000;
    // 1.5 s of 440 Hz at half of full scale.
    std::vector<int16_t> pcm(size_t(kRate * 3 / 2));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate)));
    VoiceClipOptions options;
    options.mSampleRate = kRate;
    options.mbEncrypted = true;
    VoiceData clip;
    if (!EncodeVoiceClip(pcm.data(), pcm.size(), options, clip) ||
        !WriteVoiceClip(String(ResourceWriterContext::kEngineFolder) + kName, clip))
        return false;
    context.NoteWritten(kName);
    return true;
}

ResourceWriter sDemoVoice("demo-voice", "the demo's voice clip (vox)", &WriteDemoVoice);

} // namespace
