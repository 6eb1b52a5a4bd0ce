#pragma once
// One sound the system created: a sample, decoded whole into sound memory, or a stream, decoded
// a window at a time while it is heard (into a window the mixer lends it, so an unheard stream
// holds no sound memory). Each channel that plays a stream at once has a reader of its
// own (the file opened again), so two plays of one sound are two voices. Released by its owner,
// or by the system's release.
//
// Not the engine's Sound (engine/sound/Sound.h): that is one playing instance of a sound's data,
// which drives a channel of this layer.

#include "audio/SoundDecoder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

class AudioSystem;

class Sound {
public:
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Stops every channel that plays the sound, frees its memory and deletes it.
    Result Release();

    // Only the loop bits (kModeLoopOff, kModeLoopNormal) can change; they apply to later plays.
    Result SetMode(Mode mode);
    Result GetMode(Mode* mode) const;
    // How often a channel repeats the sound in loop mode: -1 forever, 0 once, n: n more times.
    Result SetLoopCount(int32_t count);
    Result GetLoopCount(int32_t* count) const;
    // 0xFFFFFFFF while a stream's length is not known.
    Result GetLength(uint32_t* length, TimeUnit unit) const;
    // The rate the data was recorded at; volume 1, pan 0, priority 128.
    Result GetDefaults(float* frequency, float* volume, float* pan, int32_t* priority) const;
    Result GetFormat(SoundType* type, int32_t* channels, int32_t* bits) const;
    const std::string& GetName() const { return mName; }
    bool IsStream() const { return mbStream; }

private:
    friend class AudioSystem;
    friend class AudioMixer;
    friend class Channel;
    friend struct std::default_delete<Sound>;

    // Frames of the data in the block mFrames points at: [first, first + count).
    struct Window {
        const int16_t* frames = nullptr;
        uint64_t first = 0;
        uint64_t count = 0;
    };
    // A stream's place in its data for one channel: its decoder and the window it decoded last.
    struct Reader {
        std::unique_ptr<SoundDecoder> decoder;
        int16_t* pcm = nullptr;
        uint32_t pcmFrames = 0;
        uint64_t windowFirst = 0;
        uint64_t windowCount = 0;
        uint64_t decoderPosition = 0;
        uint32_t channel = 0;  // the channel id it serves; 0 when free
        bool ownsPcm = false;  // a live stream's own block; a file stream's is lent by the mixer
        // The mixer decodes into it outside its lock: the reader, its window and its sound stay
        // until that ends (a window taken back meanwhile goes back then), and the decode's
        // finding of where the data ends is taken under the lock.
        bool decoding = false;
        bool giveBack = false;
        uint64_t foundEnd = ~uint64_t(0);
        ~Reader();
    };
    // What a window holds of the frame a channel plays next.
    enum class Held { kFrames, kEnd, kMissing };
    // Opens the sound's data once more, as its creation did.
    using Reopen = std::function<Result(std::unique_ptr<SoundDecoder>& decoder)>;
    static constexpr uint64_t kUnknownLength = ~uint64_t(0);
    static constexpr uint32_t kStreamWindowFrames = 8192;
    // A live stream reads its ring in small steps: a large window would take frames the
    // producer has not delivered yet and play silence in their place.
    static constexpr uint32_t kLiveWindowFrames = 256;
    // Readers one stream keeps at most: a play beyond them takes the oldest channel's.
    static constexpr size_t kMaxReaders = 4;

    Sound(AudioSystem& system, const char* name);
    ~Sound();

    // Decodes a sample whole, or keeps the decoder and a window block for a stream.
    Result Load(std::unique_ptr<SoundDecoder> decoder, Mode mode, bool stream,
                uint32_t windowFrames = kStreamWindowFrames);
    // Mixer, under its lock: frames from first on for the channel the reader serves (a sample has
    // none). kEnd at or past the end of the data; kMissing when a stream's window does not hold
    // first (nothing is decoded here: the mixer decodes ahead, outside its lock).
    Held PeekWindow(uint32_t reader, uint64_t first, Window& window) const;
    // Mixer, under its lock: whether the reader's window lacks any of count frames from first on
    // (as far as the data is known to go).
    bool NeedsDecode(uint32_t reader, uint64_t first, uint64_t count) const;
    // Mixer, outside its lock, on a reader marked decoding: fills its window from first on, as
    // many frames as it holds; where the data turns out to end goes to the reader's foundEnd.
    void Decode(Reader& reader, uint64_t first);
    // Mixer, under its lock, once a decode is over: what it found is the sound's.
    void TakeDecoded(Reader& reader);
    // Under the mixer's lock: whether a decode of one of its readers is under way.
    bool IsDecoding() const;
    // Mixer, under its lock: whether the reader has a block to decode into, borrowing one from the
    // mixer when it has none.
    bool HasWindow(uint32_t reader, class AudioMixer& mixer);
    // Under the mixer's lock: a reader no live channel uses, or -1.
    int32_t FindFreeReader(class AudioMixer& mixer) const;
    // A new reader from a decoder (its window block taken here); false when there is no room.
    bool AddReader(std::unique_ptr<SoundDecoder> decoder);
    void KeepFirstFrame(const int16_t* frames, uint64_t count);
    // The owner's thread: true once, when its decoding has left out damaged data.
    bool TakeDamage();

    AudioSystem& mSystem;
    std::string mName;
    Mode mMode = kModeLoopOff;
    int32_t mLoopCount = -1;
    bool mbStream = false;
    PcmFormat mFormat;
    uint64_t mFrames = 0;  // kUnknownLength until a stream finds its end
    int16_t* mpPcm = nullptr;
    uint32_t mPcmFrames = 0;  // frames a sample's block holds, and a stream window's
    std::vector<std::unique_ptr<Reader>> mReaders;  // a stream's; the first made with it
    // A live stream's readers keep blocks of their own: the ring they read cannot be read again
    // from an earlier place, as a file stream's reader does when it is heard again.
    bool mbOwnWindows = false;
    Reopen mReopen;  // empty: the data cannot be opened again (a live stream)
    // The first frame, which a loop's last frame leads into (a stream's once it has been read).
    int16_t mFirstFrame[2] = {};
    bool mbFirstFrameKnown = false;
    bool mbSampleDamaged = false;  // a sample's decoding left out damaged data
    bool mbDamageTaken = false;
};

} // namespace audio
