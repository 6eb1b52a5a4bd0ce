#pragma once
// A channel the engine plays outside its Sound objects (a movie's sound track): paused with every
// sound while the game window is inactive (Sound::PauseAllSounds), whatever its owner asks, and
// playing on from where it stood when the window is back. Main thread only.

#include "audio/Channel.h"

class StreamChannel {
public:
    StreamChannel();
    ~StreamChannel();
    StreamChannel(const StreamChannel&) = delete;
    StreamChannel& operator=(const StreamChannel&) = delete;

    // The channel held (an empty one: none); it is paused at once while every sound is.
    StreamChannel& operator=(const audio::Channel& channel);
    // The owner's own pause: the channel plays only while neither it nor the window's pauses it.
    void SetPaused(bool paused);

    // Every stream channel follows the window's pause.
    static void ApplyAllSoundsPaused();

private:
    void Apply();

    audio::Channel mChannel;
    bool mbPaused = false;
};
