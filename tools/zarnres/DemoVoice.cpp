// The demo's voice clips: tones spoken as "vox" clips, narrowband Speex at 8000 Hz with every
// 64th packet enciphered, as a game's lines are shipped.

#include "ResourceWriter.h"

#include "sound/VoiceClipWriter.h"
#include "sound/VoiceData.h"

#include <cmath>
#include <vector>

namespace {

// A tone of that length and pitch at half of full scale, written as the named clip.
bool WriteTone(ResourceWriterContext& context, const char* name, double seconds, double hertz)
{
    constexpr int kRate = 8000;
    std::vector<int16_t> pcm(size_t(std::lround(kRate * seconds)));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * hertz * double(i) / kRate)));
    VoiceClipOptions options;
    options.mSampleRate = kRate;
    options.mbEncrypted = true;
    VoiceData clip;
    if (!EncodeVoiceClip(pcm.data(), pcm.size(), options, clip) ||
        !WriteVoiceClip(String(ResourceWriterContext::kEngineFolder) + name, clip))
        return false;
    context.NoteWritten(name);
    return true;
}

// 1.5 s of 440 Hz.
bool WriteDemoVoice(ResourceWriterContext& context) { return WriteTone(context, "demo_line.vox", 1.5, 440.0); }

// The scripted dialog's welcome: 0.6 s of 660 Hz.
bool WriteDemoWelcomeVoice(ResourceWriterContext& context)
{
    return WriteTone(context, "demo_welcome.vox", 0.6, 660.0);
}

ResourceWriter sDemoVoice("demo-voice", "the demo's voice clip (vox)", &WriteDemoVoice);
ResourceWriter sDemoWelcomeVoice("demo-welcome-voice", "the demo dialog's voiced welcome (vox)",
                                 &WriteDemoWelcomeVoice);

} // namespace
