// Movies come from game data: any bytes, read by name through the engine's file system as the
// movie player reads them (the movie file reader, the open on its own thread), open or fail, and a
// few frames decode or fail, never crash.
#include "FuzzBytesDirectory.h"

#include "app/movies/MovieLibrary.h"
#include "foundation/DebugOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Reads every sample it is handed, so a bad count shows under the sanitizers.
struct SumSink : movie::SoundSink {
    int64_t sum = 0;
    void Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t) override
    {
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            sum += samples[i];
    }
};

int64_t gNow = 0;
int64_t Clock(void*) { return gNow; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        return &FuzzBytesDirectory::Mount(".nut");
    }();
    sDirectory->mBytes.assign(data, data + size);
    String error;
    std::unique_ptr<MovieHandle> m = OpenLibraryMovie(String("fuzz.nut"), &error, Clock, nullptr);
    if (!m)
        return 0;
    m->WaitForOpen();
    if (m->PollOpen() != MovieHandle::OpenState::kOpen)
        return 0;
    SumSink sink;
    m->SetSoundSink(&sink);
    movie::FrameBuffers fb;
    m->GetFrameBuffersInfo(&fb);
    // Left as it comes, as texture memory is: a picture of the largest size would otherwise cost a
    // third of a gigabyte of zeros each time.
    std::unique_ptr<uint8_t[]> memory[movie::kFrameBufferSets][movie::kPlaneCount];
    for (int s = 0; s < movie::kFrameBufferSets; ++s)
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            memory[s][p] = std::make_unique_for_overwrite<uint8_t[]>(size_t(fb.planes[p].width) * fb.planes[p].height);
            fb.sets[s][p] = {memory[s][p].get(), int32_t(fb.planes[p].width)};
        }
    m->RegisterFrameBuffers(fb);
    for (int i = 0; i < 4 && !m->ReadError(); ++i) {
        m->DoFrame();
        m->NextFrame();
    }
    // A movie let go of with its decoder busy is closed once the decoder is done, not left behind.
    m.reset();
    CloseLetGoMovies(true);
    return 0;
}
