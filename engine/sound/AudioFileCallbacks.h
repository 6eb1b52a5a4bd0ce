#pragma once
// The audio layer reads every sound file through the engine's file system, from its own threads
// too; each call holds the audio file lock. Audio files ("aud") bring the same file access with
// a lock of their own.

#include "audio/AudioTypes.h"

audio::Result AudioFileOpen(const char* name, uint32_t* fileSize, void** handle, void* userData = nullptr);
audio::Result AudioFileClose(void* handle);
audio::Result AudioFileRead(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead);
audio::Result AudioFileSeek(void* handle, uint32_t position);

// The callbacks of the "aud" files, under SoundLocks::AudFileCallback().
audio::FileCallbacks AudFileCallbacks();
