#pragma once
// Ogg Vorbis through libvorbisfile, reading the sound's file through our callbacks.

#include "audio/SoundDecoder.h"

namespace audio {

// kErrFileBad for a damaged Ogg stream, kErrFormat for Ogg that holds no Vorbis or a layout this
// layer does not mix.
Result OpenVorbisDecoder(std::unique_ptr<SoundFile>& file, std::unique_ptr<SoundDecoder>& decoder);

} // namespace audio
