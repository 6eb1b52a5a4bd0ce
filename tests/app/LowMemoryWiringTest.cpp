// A memory pass that finds the engine short of memory releases the movies nobody is watching,
// through the hook start-up fills; the frame makes that pass each time.
#include "EngineFixture.h"

#include "app/movies/MovieLibrary.h"
#include "app/movies/MoviePlayer.h"
#include "resources/ObjCacheMgr.h"

#include <memory>

namespace {

// A movie that was opened and never started: frame 0 of 5, not playing.
class UnstartedMovie final : public MovieHandle {
public:
    void GetFrameBuffersInfo(movie::FrameBuffers* out) const override { *out = movie::FrameBuffers(); }
    void RegisterFrameBuffers(const movie::FrameBuffers&) override {}
    void Pause(bool) override {}
    void SetVolume(int32_t, int32_t) override {}
    bool Wait() override { return false; }
    bool DoFrame() override { return false; }
    bool ShouldSkip() override { return false; }
    void NextFrame() override {}
    uint32_t CurrentFrame() const override { return 0; }
    uint32_t FrameCount() const override { return 5; }
    bool ReadError() const override { return false; }
    String LastError() const override { return String(); }
};

uint32_t EightMegabytes() { return 8u << 20; }
uint32_t AllButOneMegabyte() { return 7u << 20; }
uint32_t NoSpaceUsed(int) { return 0; }

// An idle movie open while the cache is almost full: the memory pass that pass makes releases it.
void ExpectAnIdleMovieReleasedBy(void (*pass)(), const ConsoleCapture& console)
{
    MoviePlayer player;
    player.mMovieName = String("tv.nut");
    player.mpMovie = std::make_unique<UnstartedMovie>();

    const ObjCacheMgr::MemoryGauge almostFull{&EightMegabytes, &AllButOneMegabyte, &NoSpaceUsed};
    ObjCacheMgr::SetMemoryGauge(&almostFull);
    pass();
    ObjCacheMgr::SetMemoryGauge(nullptr);

    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(console.Contains("Releasing movie tv.nut"));
}

TEST_F(EngineFixture, ALowMemoryPassReleasesAnIdleMovie)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ExpectAnIdleMovieReleasedBy([] { ObjCacheMgr::Get()->ManageMemory(); }, console);
}

TEST_F(EngineFixture, EachFrameMakesTheMemoryPass)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ExpectAnIdleMovieReleasedBy([] { GameEngine::Loop(); }, console);
}

}  // namespace
