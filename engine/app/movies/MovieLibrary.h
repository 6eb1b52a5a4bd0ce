#pragma once
// The movie player's view of the video library: an open movie behind an interface, so that the
// player's rules can be tried against a scripted stand-in, and the one way to open one by name.
// The real library opens a movie on a thread of its own: the frame loop polls until it is open.

#include "foundation/String.h"
#include "movie/MovieTypes.h"

#include <functional>
#include <memory>

class MovieHandle {
public:
    enum class OpenState { kOpening, kOpen, kFailed };

    virtual ~MovieHandle() = default;
    // kOpening until the open has ended; then kOpen, or kFailed with LastError() saying why.
    // Nothing else is asked of a movie before it is open.
    virtual OpenState PollOpen() { return OpenState::kOpen; }
    // Blocks until the open has ended (for callers that must have the movie now), within a bound:
    // an open that takes longer is polled on as before.
    virtual void WaitForOpen() {}
    // Blocks until the decoding has caught up with the clock (for callers that make their own time
    // pass, such as a frame-paced capture, in place of the real time a frame gives it).
    virtual void WaitForDecoding() {}
    virtual void GetFrameBuffersInfo(movie::FrameBuffers* out) const = 0;
    virtual void RegisterFrameBuffers(const movie::FrameBuffers& buffers) = 0;
    virtual void Pause(bool paused) = 0;
    virtual void SetVolume(int32_t track, int32_t volume) = 0;
    // Where the sound track goes as frames are decoded (null: nowhere); the sink outlives the movie.
    virtual void SetSoundSink(movie::SoundSink*) {}
    // True while the next frame is not due (or not decoded yet: the player never waits for it).
    virtual bool Wait() = 0;
    // False when the frame was not decoded (a read error, with its reason; or no planes registered).
    virtual bool DoFrame() = 0;
    virtual bool ShouldSkip() = 0;
    // Behind by a key frame that is already due: moves on to it, the frames before it passed over
    // undecoded; false when that saves nothing (or the movie keeps no key frames).
    virtual bool SkipToDueKey() { return false; }
    virtual void NextFrame() = 0;
    // Whether the movie loops: its next pass then follows on at once, sound and all.
    virtual void SetLooping(bool) {}
    virtual uint32_t CurrentFrame() const = 0;
    virtual uint32_t FrameCount() const = 0;
    // At the last frame: whether the movie is over, its last picture's time and its sound both
    // run out. A movie whose sound outlasts its pictures stands on its last one until then.
    virtual bool Over() const { return true; }
    // How long the movie's clock ran, since last asked, while no output played its sound (one lost
    // or stalled, the movie paced by the machine's clock meanwhile): the sound of that time was
    // never heard, and is not to be heard late.
    virtual int64_t TakeUnheardUs() { return 0; }
    virtual bool ReadError() const = 0;
    virtual String LastError() const = 0;
    // What the open found that plays on with less (a sound track it cannot decode, damage that
    // ends the pictures early); empty when nothing.
    virtual String OpenNote() const { return String(); }
};

struct MovieLibrary {
    using Opener = std::function<std::unique_ptr<MovieHandle>(const String& name, String* error)>;
    // For a test that tries the player's rules against a scripted stand-in: OpenMovie opens
    // through it in place of the real library (empty: the real library again).
    static void SetOpenerForTest(Opener opener);
};

// Closes the files of the real library's movies that were let go of and have ended on the
// running engine's list (or, with wait, waits for them all: before the file system goes). Main thread.
void CloseLetGoMovies(bool wait);

// Opens a movie the file system holds under that name; null with *error saying why (the name
// cannot be located), else a movie that may still be opening.
std::unique_ptr<MovieHandle> OpenMovie(const String& name, String* error);
// The real library, its frames timed by the clock given (microseconds), or with none by the clock
// the sound output plays by (the machine's without a sound system). The clock is read only by the
// caller's thread, once the movie is open.
std::unique_ptr<MovieHandle> OpenLibraryMovie(const String& name, String* error, movie::ClockCallback clock,
                                              void* clockContext);
