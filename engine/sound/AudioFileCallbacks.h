#pragma once
// The audio layer reads every sound file through the engine's file system, from its own threads
// too; each call holds the audio file lock.

#include "audio/AudioTypes.h"

audio::Result AudioFileOpen(const char* name, uint32_t* fileSize, void** handle);
audio::Result AudioFileClose(void* handle);
audio::Result AudioFileRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead);
audio::Result AudioFileSeek(void* handle, uint32_t position);
