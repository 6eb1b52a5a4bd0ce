#include "app/movies/MovieLibrary.h"

#include "app/movies/LetGoMovies.h"
#include "app/movies/MovieFile.h"
#include "movie/Movie.h"
#include "movie/MovieOpening.h"
#include "os/Clock.h"
#include "sound/SoundSystem.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"

#include <chrono>
#include <string>
#include <utility>

namespace {

// The most WaitForOpen waits: an open that takes longer is polled on by the frames after.
constexpr std::chrono::milliseconds kOpenWait{10000};

int64_t MachineMicroseconds()
{
    const int64_t frequency = os::GetHighResFrequency();
    const int64_t counter = os::GetHighResCounter();
    return frequency > 0 ? counter / frequency * 1000000 + counter % frequency * 1000000 / frequency : 0;
}

// What a movie's pictures are timed by: the clock the sound output plays by, so that they keep
// with the movie's sound whatever the game's frame time (a slow frame is clamped for the game and
// for a capture, while a sound card plays on in real time); the machine's clock while there is no
// sound system. It moves on by what its source moved, so a sound system started afresh under a
// playing movie goes on from where the old one stood; the time every sound stands paused (the
// window inactive) does not count, so the movie holds its place with them. A device whose clock
// stands still while every sound plays has stopped pulling (lost, or stalled): the movie plays on
// by the machine's clock meanwhile, as it does with no sound system, and follows the device again
// once it moves.
class SoundClock {
public:
    // How long a device's clock may stand before the machine's paces the movie: longer than a
    // device takes between two pulls.
    static constexpr int64_t kStillUs = 250000;

    static int64_t Read(void* self) { return static_cast<SoundClock*>(self)->Now(); }
    // The time the machine's clock paced the movie since last asked: no one heard its sound then.
    int64_t TakeUnheardUs() { return std::exchange(mUnheardUs, 0); }

private:
    int64_t Now()
    {
        const int64_t machine = MachineMicroseconds();
        uint32_t source = 0;
        int64_t reading = machine;
        bool deviceClock = false;  // a device's own clock, not held with every sound
        if (audio::AudioSystem* system = GetAudioSystem()) {
            source = system->GetSerial();
            reading = int64_t(GetUnpausedPlayedFrames() * 1000000 / audio::AudioMixer::kRate);
            deviceClock = !system->IsOutputPacedByUpdates() && !AreAllSoundsPaused();
        }
        if (!mbRead || source != mSource || !deviceClock || reading > mReading) {
            if (mbRead && source == mSource && reading > mReading)
                mNowUs += reading - mReading;
            mCountedTo = machine;
            mbStill = false;
        } else if (mbStill || machine - mCountedTo > kStillUs) {
            // Stood still since mCountedTo: that time counts as the machine's, and so on until
            // the device moves again.
            mbStill = true;
            mNowUs += machine - mCountedTo;
            mUnheardUs += machine - mCountedTo;
            mCountedTo = machine;
        }
        mbRead = true;
        mSource = source;
        mReading = reading;
        return mNowUs;
    }

    int64_t mNowUs = 0;
    int64_t mReading = 0;
    int64_t mCountedTo = 0;  // the machine's time up to which the movie's clock has moved
    int64_t mUnheardUs = 0;  // moved by the machine's clock, not yet taken
    uint32_t mSource = 0;    // the sound system's serial; 0 for the machine's clock
    bool mbRead = false;
    bool mbStill = false;    // the device stands still: the machine's clock paces the movie
};

// The real library: the file stays open as long as the movie reads it. The movie is opened on a
// thread of its own and taken over here once that has ended.
class LibraryMovie : public MovieHandle {
public:
    LibraryMovie(std::unique_ptr<MovieFile> file, movie::ClockCallback clock, void* clockContext,
                 std::unique_ptr<SoundClock> soundClock)
        : mpFile(std::move(file)), mpClock(std::move(soundClock))
    {
        mpOpening = std::make_unique<movie::MovieOpening>(*mpFile, clock, clockContext);
    }
    ~LibraryMovie() override
    {
        // Ending a movie (its open, its decoding threads, a big decoder's own) takes longer than
        // a frame: the engine's list ends it on a thread of its own.
        if (LetGoMovies* letGo = LetGoMovies::Current()) {
            letGo->Add(std::move(mpOpening), std::move(mpMovie), std::move(mpFile));
            return;
        }
        if (mpOpening)
            mpOpening->Cancel();
        mpOpening.reset();
        if (mpMovie)
            mpMovie->StopDecoding();
        mpMovie.reset();
        mpFile.reset();
    }

    OpenState PollOpen() override
    {
        if (mpOpening && mpOpening->IsDone()) {
            mpMovie = mpOpening->Take(&mOpenError);
            mpOpening.reset();
            // The frame never waits for a picture: one not decoded yet shows a later frame.
            if (mpMovie)
                mpMovie->SetPictureWait(std::chrono::milliseconds(0));
        }
        return mpOpening ? OpenState::kOpening : mpMovie ? OpenState::kOpen : OpenState::kFailed;
    }
    void WaitForOpen() override
    {
        if (mpOpening)
            mpOpening->Wait(kOpenWait);
    }

    void WaitForDecoding() override
    {
        if (mpMovie)
            mpMovie->WaitForDecoding();
    }
    void GetFrameBuffersInfo(movie::FrameBuffers* out) const override { mpMovie->GetFrameBuffersInfo(out); }
    void RegisterFrameBuffers(const movie::FrameBuffers& buffers) override { mpMovie->RegisterFrameBuffers(buffers); }
    void Pause(bool paused) override { mpMovie->Pause(paused); }
    void SetVolume(int32_t track, int32_t volume) override { mpMovie->SetVolume(track, volume); }
    void SetSoundSink(movie::SoundSink* sink) override { mpMovie->SetSoundSink(sink); }
    // The movie decodes on threads of its own: a frame whose picture is not decoded yet is not
    // due for the player, which never waits for it, and the decoder passes over late pictures and
    // skips to due key frames by itself.
    bool Wait() override { return mpMovie->Wait() || !mpMovie->PictureReady(mpMovie->NextFrameNumber()); }
    bool DoFrame() override { return mpMovie->DoFrame(); }
    bool ShouldSkip() override
    {
        return mpMovie->ShouldSkip() && mpMovie->PictureReady(mpMovie->CurrentFrame() + 1);
    }
    bool SkipToDueKey() override { return false; }
    void NextFrame() override { mpMovie->NextFrame(); }
    void SetLooping(bool looping) override { mpMovie->SetLooping(looping); }
    uint32_t CurrentFrame() const override { return mpMovie->CurrentFrame(); }
    uint32_t FrameCount() const override { return mpMovie->FrameCount(); }
    bool Over() const override { return mpMovie->Over(); }
    int64_t TakeUnheardUs() override { return mpClock ? mpClock->TakeUnheardUs() : 0; }
    bool ReadError() const override { return mpMovie->ReadError(); }
    String OpenNote() const override { return String(mpMovie ? mpMovie->OpenNote().c_str() : ""); }
    String LastError() const override { return String((mpMovie ? mpMovie->LastError() : mOpenError).c_str()); }

private:
    std::unique_ptr<MovieFile> mpFile;
    std::unique_ptr<SoundClock> mpClock;
    std::unique_ptr<movie::MovieOpening> mpOpening;
    std::unique_ptr<movie::Movie> mpMovie;
    std::string mOpenError;
};

} // namespace

namespace {
MovieLibrary::Opener& OpenerForTest()
{
    static MovieLibrary::Opener opener;
    return opener;
}
}  // namespace

void MovieLibrary::SetOpenerForTest(Opener opener) { OpenerForTest() = std::move(opener); }

void CloseLetGoMovies(bool wait)
{
    LetGoMovies* letGo = LetGoMovies::Current();
    if (!letGo)
        return;
    if (wait)
        letGo->CloseAll();
    else
        letGo->CloseEnded();
}

std::unique_ptr<MovieHandle> OpenMovie(const String& name, String* error)
{
    String ignored;
    if (!error)
        error = &ignored;
    if (const MovieLibrary::Opener& opener = OpenerForTest())
        return opener(name, error);
    return OpenLibraryMovie(name, error, nullptr, nullptr);
}

std::unique_ptr<MovieHandle> OpenLibraryMovie(const String& name, String* error, movie::ClockCallback clock,
                                              void* clockContext)
{
    std::unique_ptr<SoundClock> soundClock;
    if (!clock) {
        soundClock = std::make_unique<SoundClock>();
        clock = &SoundClock::Read;
        clockContext = soundClock.get();
    }
    String ignored;
    if (!error)
        error = &ignored;
    auto file = MovieFile::Open(name);
    if (!file) {
        *error = "cannot be located";
        return nullptr;
    }
    return std::make_unique<LibraryMovie>(std::move(file), clock, clockContext, std::move(soundClock));
}
