// A movie played onto a mesh's texture, as the running engine draws it on OpenGL: the screen
// shows the movie's frame in place of its texture, and what is drawn after it is drawn as it
// would be without the movie.
#include "GlRoomFixture.h"

#include "app/movies/MoviePlayer.h"
#include "render/device/RenderDevice.h"
#include "render/movie/MovieTextures.h"
#include "scene/Node.h"
#include "movie/MovieWriter.h"

namespace {

class MovieOnMeshWiring : public GlRoomFixture {};

TEST_F(MovieOnMeshWiring, AMovieShowsOnTheTextureItNames)
{
    // A still clip of one blue frame, in the game data.
    movie::ClipSpec spec;
    spec.frames = {{41, 240, 110, 255}, {41, 240, 110, 255}};
    std::vector<uint8_t> clip;
    std::string why;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, &why)) << why;
    game.Write("Pack/default/tv.nut", std::string(clip.begin(), clip.end()));
    StartEngine();
    if (IsSkipped() || HasFatalFailure())
        return;

    MakeTexture("screen.d3dtx", 0xFFFF0000u);
    MakeTexture("poster.d3dtx", 0xFF00FF00u);
    Handle<PropertySet> tv = ClassOf("tv.prop", {AgentModules::eRenderable, AgentModules::eMoviePlayer});
    Ptr<Agent> set = PlaceQuad(room, "TV", tv, MakeQuadMesh("tv.d3dmesh", "screen.d3dtx"), Vector3(0.6f, 0, 5));
    ASSERT_TRUE(set);
    ASSERT_TRUE(PlaceQuad(room, "Poster", ClassOf("poster.prop", {AgentModules::eRenderable}),
                          MakeQuadMesh("poster.d3dmesh", "poster.d3dtx"), Vector3(-0.6f, 0, 5)));
    PropertySet& props = *set->GetRuntimeProps();
    props.SetKeyValue(Symbol("Movie texture name"), String("screen.d3dtx"));
    props.SetKeyValue(Symbol("Movie playing"), true);
    props.SetKeyValue(Symbol("Movie name"), String("tv.nut"));
    PropertySet::ProcessAllModified();
    Frames(MoviePlayer::kOpenDelay + 1);
    MoviePlayer* player = set->mpNode->GetObject<MoviePlayer>(Symbol(), false);
    ASSERT_NE(player, nullptr);
    player->WaitForOpen();
    Frames(2);

    // The TV stands on the left (+x), the poster on the right.
    const gfx::Image picture = Presented();
    const int tvX = kWidth / 2 - 27, posterX = kWidth / 2 + 27, y = kHeight / 2;
    EXPECT_GT(Level(picture, tvX, y, 2), 0xC0) << "the movie's blue";
    EXPECT_LT(Level(picture, tvX, y, 0), 0x40) << "not the texture's red";
    EXPECT_GT(Level(picture, posterX, y, 1), 0x80) << "the poster's own green";
    EXPECT_LT(Level(picture, posterX, y, 2), 0x40);
    EXPECT_LT(Level(picture, posterX, y, 0), 0x40);

    // Once drawn, the movie's planes and programs are no longer bound: the player frees them when
    // the movie ends, which the device must not hold past.
    gfx::Device* device = RenderDevice::GetDevice();
    ASSERT_NE(device, nullptr);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        for (const auto& planes : player->mFrameBuffers.mpPlaneTextures)
            for (gfx::Texture* plane : planes)
                EXPECT_TRUE(plane == nullptr || device->GetTexture(stage) != plane) << "stage " << stage;
    }
    EXPECT_NE(device->GetPixelShader(), GetMovieShader(false));
    EXPECT_NE(device->GetPixelShader(), GetMovieShader(true));
}

}  // namespace
