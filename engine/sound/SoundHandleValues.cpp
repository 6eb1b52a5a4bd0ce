// The sound resources' handles as animated values: the value family of Handle<SoundData> and the
// mixers of the three sound handle types.
#include "sound/SoundHandleValues.h"

#include "animation/HandleValueFamily.h"
#include "meta/MetaTypeRegistration.h"
#include "sound/SoundMeta.h"

template class AnimatedValueInterface<Handle<SoundData>>;
template class KeyframedValue<Handle<SoundData>>;
template class CompressedKeys<Handle<SoundData>>;
template class SingleValue<Handle<SoundData>>;
template class AnimationMixer<Handle<SoundData>, 0>;

namespace {

HandleMixerRegistration<AudioData> sAudioDataMixer;
HandleMixerRegistration<SoundData> sSoundDataMixer;
HandleMixerRegistration<VoiceData> sVoiceDataMixer;

void RegisterSoundHandleValues() { DescribeHandleValueFamily<SoundData>(); }

MetaTypeRegistration sSoundHandleValues(MetaTypeGroup::AnimatedValues, &RegisterSoundHandleValues);

} // namespace
