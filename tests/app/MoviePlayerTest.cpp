// Movie players on agents: the keys, the delayed open, playing to the end, looping, the volume,
// read errors, releasing idle movies, the texture binding, what a bound texture draws, and copies. A
// scripted stand-in takes the video library's place; one case plays a real clip through the library.
#include "HandMovieClock.h"
#include "MoviePlayerFixture.h"
#include "foundation/GameClock.h"

using movietest::MoviePlayerTest;
using movietest::Script;

namespace {

// The open delay runs down from the naming even while the player is not playing. The 30 idle
// frames outlast it, so a single frame after "Movie playing" is set both opens the movie and
// decodes its first frame.
TEST_F(MoviePlayerTest, ANamedMovieOpensTenFramesLaterOnlyOnceItPlays)
{
    MoviePlayer* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    Set(*player, "Movie looping", true);
    Set(*player, "Movie name", String("tv.nut"));
    Frames(30);
    EXPECT_TRUE(mOpened.empty()) << "not playing: the open waits";
    Set(*player, "Movie playing", true);
    Frames(1);
    ASSERT_EQ(mOpened, std::vector<std::string>{"tv.nut"});
    EXPECT_FALSE(Last().paused);
    EXPECT_EQ(Last().doFrames, 1);

    // The same name again changes nothing; a new one opens at once and plays after its ten frames.
    Set(*player, "Movie name", String("tv.nut"));
    Frames(5);
    EXPECT_EQ(mOpened.size(), 1u);
    Set(*player, "Movie name", String("radio.nut"));
    // Naming radio.nut on a playing player restarts the delay. These frames close tv.nut and start
    // the new open, but the player does not report itself open until the extra frame below, which
    // also decodes the first picture.
    Frames(MoviePlayer::kOpenDelay);
    EXPECT_EQ(mOpened, (std::vector<std::string>{"tv.nut", "radio.nut"}));
    EXPECT_TRUE(mMovies[0]->closed);
    EXPECT_FALSE(player->IsOpen());
    EXPECT_FALSE(player->mFrameBuffers.mbOpen) << "the closed movie's texture draws nothing";
    EXPECT_EQ(Last().doFrames, 0);
    Frames(1);
    EXPECT_TRUE(player->IsOpen());
    EXPECT_TRUE(player->mFrameBuffers.mbOpen);
    EXPECT_EQ(Last().doFrames, 1);
}

// Slow frames end the delay by its time: the movie plays a third of a second after it was named,
// not ten slow frames later.
TEST_F(MoviePlayerTest, OnSlowFramesTheDelayEndsWithItsTime)
{
    // One frame length and the number of frames the player should need, from being named, until it
    // is open with its first picture decoded.
    struct Case {
        float frameSeconds;
        int framesToPlay;
    };
    // The delay ends by frame count or by elapsed time, whichever comes first. Ten frames of 1/60
    // s are about 0.17 s, short of a third of a second, so the count decides and the movie plays
    // on the frame after it. At 0.2 s a frame, two frames make 0.4 s and pass the limit; at 0.5 s
    // one frame is enough. A frame time of zero leaves only the count.
    for (const Case& c : {Case{0.0f, MoviePlayer::kOpenDelay + 1}, Case{1.0f / 60.0f, MoviePlayer::kOpenDelay + 1},
                          Case{0.2f, 2}, Case{0.5f, 1}}) {
        SCOPED_TRACE(c.frameSeconds);
        GameClock::SetForTest(0, c.frameSeconds);
        MoviePlayer* player = MakePlayer();
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String("tv.nut"));
        int frames = 0;
        // The bound of 20 turns a movie that does not open into a failed count instead of an
        // endless loop.
        while (!player->IsOpen() && frames < 20) {
            Frames(1);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToPlay);
        EXPECT_EQ(Last().doFrames, 1);
    }
    // The frame time set here is shared state, so it goes back to zero for the tests that follow.
    GameClock::SetForTest(0, 0.0f);
}

TEST_F(MoviePlayerTest, NamesTheFileSystemCannotLocateClearThePlayer)
{
    MoviePlayer* player = StartedPlayer();
    ASSERT_TRUE(player->IsOpen());
    // A name with no file, one that climbs out of the folder, a drive path and an absolute path
    // are all refused the same way: one console line, the open movie closed and the player's own
    // name emptied. The first name closes the movie; the others show that a player already cleared
    // stays so.
    for (const char* name : {"missing.nut", "../tv.nut", "c:\\tv.nut", "/tmp/tv.nut"}) {
        Set(*player, "Movie name", String(name));
        EXPECT_EQ(mCapture.Count(std::string("Failed to set movie \"") + name + "\"."), 1u) << name;
        EXPECT_FALSE(player->IsOpen()) << name;
        EXPECT_FALSE(player->mFrameBuffers.mbOpen) << name;
        EXPECT_TRUE(player->mMovieName.Empty()) << name;
        // The key and the player's member differ after a refusal: the property still holds the
        // refused text while mMovieName is empty.
        String key;
        player->mpAgent->GetRuntimeProps()->GetKeyValue(Symbol("Movie name"), key);
        EXPECT_STREQ(key.c_str(), name) << "the key keeps what was set";
    }
    // Twice the open delay, so an open still pending from a refused name would show up. The one
    // entry in mOpened is the movie StartedPlayer opened.
    Frames(20);
    EXPECT_EQ(mOpened.size(), 1u);
    EXPECT_FALSE(Playing(*player)) << "a player without a movie does not claim to play";
}

TEST_F(MoviePlayerTest, PlayingStopsAfterTheLastFrameUnlessLooping)
{
    // The script's movie has three frames, and StartedPlayer has already decoded the first. Two
    // more reach the end, where a player that does not loop clears its own "Movie playing" key. Of
    // the three frames after that only the looping player decodes any, which gives 6 against 3.
    for (bool looping : {false, true}) {
        MoviePlayer* player = StartedPlayer(looping);
        Script& movie = Last();
        EXPECT_EQ(movie.current, 1u);
        Frames(2);
        EXPECT_EQ(movie.current, 3u);
        EXPECT_EQ(Playing(*player), looping) << looping;
        EXPECT_EQ(movie.paused, !looping) << "the key's callback pauses the movie";
        Frames(3);
        EXPECT_EQ(movie.doFrames, looping ? 6 : 3);
        EXPECT_FALSE(movie.unlockedDecode);
        // The pointer is copied out first because player->mpAgent belongs to a player that goes
        // away with its agent. The script outlives them both, so its closed flag can still be read
        // afterwards.
        Ptr<Agent> agent = player->mpAgent;
        agent->DetachAllNodes();
        Agent::Destroy(agent);
        EXPECT_TRUE(movie.closed);
    }
}

TEST_F(MoviePlayerTest, FramesThatAreNotDueAreLeftAndLateOnesSkipped)
{
    // Looping is needed for the last check: the skip ends on frame 3, the final one, where a
    // player that does not loop would stop.
    MoviePlayer* player = StartedPlayer(true);
    Script& movie = Last();
    movie.waiting = true;
    Frames(3);
    EXPECT_EQ(movie.doFrames, 1);
    movie.waiting = false;
    // With one skip, a single update decodes twice: frame 2, already late, and then frame 3, which
    // is shown. That takes doFrames from 1 to 3.
    movie.skips = 1;
    Frames(1);
    EXPECT_EQ(movie.doFrames, 3);
    EXPECT_EQ(movie.current, 3u) << "frame 2 was decoded and passed over";
    EXPECT_TRUE(Playing(*player));
}

TEST_F(MoviePlayerTest, VolumeIsThePreferenceMixAndSceneProduct)
{
    // A product of 1.0 maps to 32768 and the result is held between 0 and 65536. So 2.5 would give
    // 81920 and is cut to 65536, while 0.00001 gives about 0.3 and becomes 0. The product 1e9
    // would not fit an int32_t once scaled, so the limit has to be applied before the conversion.
    const struct {
        float product;
        int32_t volume;
    } cases[] = {{0.5f, 16384}, {2.5f, 65536}, {0.00001f, 0}, {1.0f, 32768}, {-1.0f, 0}, {1e9f, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(MoviePlayer::ComputeVolume(c.product), c.volume) << c.product;

    StartedPlayer(true);
    EXPECT_EQ(Last().volume, 32768);
    // The three sound levels multiply to 0.5 * 0.5 * 2.0 = 0.5, which is 16384. The voice
    // preference is set to zero to show that it has no part in the product. The running movie
    // picks up the change on its next frame.
    SetAudioPreferenceVolume(kAudioSfx, 0.5f);
    SetAudioMixVolume(kAudioSfx, 0.5f);
    SetSceneSfxForMovieTest(2.0f);
    SetAudioPreferenceVolume(kAudioVoice, 0.0f);
    Frames(1);
    EXPECT_EQ(Last().volume, 16384) << "only the sound volumes count, the scene's as its key set it";
    // The scene's level is one record, whichever side sets it.
    SetSceneAudioVolume(kAudioSfx, 0.0f);
    Frames(1);
    EXPECT_EQ(Last().volume, 0);
}

TEST_F(MoviePlayerTest, AFailedOpenStopsPlayingAndIsNotRetriedUntilANewName)
{
    mbFailOpen = true;
    MoviePlayer* player = StartedPlayer();
    EXPECT_FALSE(player->IsOpen());
    EXPECT_FALSE(player->mFrameBuffers.mbOpen);
    EXPECT_FALSE(Playing(*player));
    EXPECT_EQ(mCapture.Count("Cannot open movie \"tv.nut\": scripted failure"), 1u);
    mbFailOpen = false;
    // Playing again with the failed name still in place must not try once more, since setting an
    // equal name counts as no change. The key stays on through the 20 frames, so the new name
    // below needs nothing else to start.
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("tv.nut"));
    Frames(20);
    // mOpened records attempts, so the failed open is the single entry.
    EXPECT_EQ(mOpened.size(), 1u);
    Set(*player, "Movie name", String("radio.nut"));
    Frames(MoviePlayer::kOpenDelay + 1);
    EXPECT_EQ(mOpened.size(), 2u);
    EXPECT_TRUE(player->IsOpen());
}

TEST_F(MoviePlayerTest, AReadErrorWhileSkippingStopsTheMovieWithItsTexturesUnlocked)
{
    // Ten frames leave room for the skip, so it is the read error and not the end of the movie
    // that stops it.
    mNext.frameCount = 10;
    MoviePlayer* player = StartedPlayer();
    Script& movie = Last();
    // One update starts from frame 1 and tries to pass over five frames. It decodes frames 2 and 3
    // and then fails on frame 4, so doFrames ends at 3 and stays there.
    movie.skips = 5;
    movie.readErrorAt = 4;
    Frames(1);
    EXPECT_TRUE(movie.readError);
    EXPECT_FALSE(Playing(*player));
    EXPECT_EQ(mCapture.Count("Movie \"tv.nut\" cannot be read: scripted"), 1u);
    int textures = 0;
    for (auto& set : player->mFrameBuffers.mpPlaneTextures)
        for (gfx::Texture* texture : set)
            if (texture != nullptr) {
                ++textures;
                EXPECT_FALSE(texture->IsAnyLevelLocked());
            }
    // Two sets of three planes; the alpha slot of each set is null because this movie has no
    // alpha. The count also proves that the loop above really looked at textures.
    EXPECT_EQ(textures, 6);
    Frames(3);
    EXPECT_EQ(movie.doFrames, 3);
    EXPECT_FALSE(movie.unlockedDecode);
}

TEST_F(MoviePlayerTest, MemoryReclaimReleasesOnlyIdleMovies)
{
    mNext.frameCount = 5;
    // A movie counts as idle when it is not playing and stands at its start or its end. One paused
    // midway keeps its place, because a release would lose it: a released movie starts over when
    // played again.
    const struct {
        const char* name;
        int frames;      // decoded before reclaim
        bool playing;    // at reclaim
        bool released;
    } cases[] = {
        {"Finished", 5, false, true},
        {"Unstarted", 0, false, true},
        {"Midway", 2, false, false},
        {"Playing", 2, true, false},
    };
    std::vector<MoviePlayer*> players;
    for (const auto& c : cases) {
        MoviePlayer* player = MakePlayer(c.name);
        Set(*player, "Movie playing", true);
        // Opened while the delay runs, played from the frame after it; a movie that shows
        // nothing is never due.
        mNext.waiting = c.frames == 0;
        Set(*player, "Movie name", String("tv.nut"));
        Frames(MoviePlayer::kOpenDelay + 1);
        mNext.waiting = false;
        Script& movie = Last();
        // Runs the newest movie up to the wanted frame. The limit on doFrames ends the loop should
        // the movie wrap or stall before it gets there.
        while (int(movie.current) < c.frames && movie.doFrames < 10)
            Frames(1);
        // Frames moves all live players, so each one has to be paused at its position before the
        // next case runs. The playing case comes last for the same reason: nothing advances it
        // beyond frame 2 before the release.
        Set(*player, "Movie playing", c.playing);
        players.push_back(player);
    }
    mCapture.Clear();
    MoviePlayer::ReleaseIdleMovies();
    for (size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i]->IsOpen(), !cases[i].released) << cases[i].name;
        EXPECT_EQ(players[i]->mFrameBuffers.mbOpen, !cases[i].released) << cases[i].name;
        EXPECT_EQ(mMovies[i]->closed, cases[i].released) << cases[i].name;
    }
    EXPECT_EQ(mCapture.Count("Releasing movie tv.nut"), 2u);

    // Played again, a released movie opens from its start.
    Set(*players[0], "Movie playing", true);
    // One frame is enough, since the name did not change and its delay ran out long ago. The
    // reopened movie is the fifth, after the four opened by the cases.
    Frames(1);
    ASSERT_EQ(mMovies.size(), 5u);
    EXPECT_EQ(Last().current, 1u);
}

// An agent with a mesh whose textures are named; the last texture of a name wins.
TEST_F(MoviePlayerTest, TheMovieBindsToTheLastMeshTextureOfItsName)
{
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    for (const char* name : {"screen.d3dtx", "frame.d3dtx", "screen.d3dtx"}) {
        const String texture(name);
        mesh->mDiffuseTextureNames.AddElement(mesh->mDiffuseTextureNames.GetSize(), nullptr, &texture, nullptr);
    }
    Handle<D3DMesh> meshHandle(mCache->AddCachedObject<D3DMesh>(String("tv.d3dmesh"), mesh));
    RenderObject_Mesh* render = nullptr;
    MoviePlayer* player = MakePlayer("TV", [&](Agent& agent) {
        render = new RenderObject_Mesh(nullptr, &agent);
        render->mhD3DMesh = meshHandle;
        agent.mpNode->AddObject<RenderObject_Mesh>(render, Symbol());
    });
    ASSERT_NE(player, nullptr);
    Set(*player, "Movie texture name", String("screen.d3dtx"));
    // The instances must match the mesh's three names in number before they are indexed below.
    // "screen.d3dtx" stands at 0 and 2, and only 2 gets the movie's frames.
    ASSERT_EQ(render->mTextureInstances.GetSize(), 3);
    EXPECT_EQ(render->mTextureInstances[0].mpMovieFrames, nullptr);
    EXPECT_EQ(render->mTextureInstances[2].mpMovieFrames, &player->mFrameBuffers);
    EXPECT_EQ(player->mBoundTextureIndex, 2);

    // A name the mesh lacks: unbound, kept, and the movie still plays.
    Set(*player, "Movie texture name", String("window.d3dtx"));
    EXPECT_EQ(render->mTextureInstances[2].mpMovieFrames, nullptr);
    EXPECT_EQ(player->mBoundTextureIndex, -1);
    EXPECT_STREQ(player->mTextureName.c_str(), "window.d3dtx");
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("tv.nut"));
    // One frame beyond the first picture, hence two decoded frames: a player with no bound texture
    // decodes like any other.
    Frames(MoviePlayer::kOpenDelay + 2);
    EXPECT_EQ(Last().doFrames, 2);

    // Binding again from the unbound state finds index 1, the only entry with this name.
    Set(*player, "Movie texture name", String("frame.d3dtx"));
    EXPECT_EQ(render->mTextureInstances[1].mpMovieFrames, &player->mFrameBuffers);
    Ptr<Agent> agent = player->mpAgent;
    agent->DetachAllNodes();
    Agent::Destroy(agent);
}

// What a mesh texture bound to the player draws: the set the last frame went into, with the frame
// program, made while a player needs it and let go with the last player.
TEST_F(MoviePlayerTest, ADrawGetsThePlanesOfTheDecodedFrameAndTheFrameProgram)
{
    for (bool alpha : {false, true}) {
        mNext.hasAlpha = alpha;
        MoviePlayer* player = StartedPlayer(true);
        gfx::Device* device = RenderDevice::GetDevice();
        // Decoding alternates between two sets of plane textures, and currentSet names the one
        // that holds the finished picture.
        const int shown = player->mFrameBuffers.mInfo.currentSet;
        EXPECT_EQ(shown, 1) << "the first frame went into the second set";
        EXPECT_TRUE(player->mFrameBuffers.mbOpen);
        EXPECT_EQ(player->mFrameBuffers.mpPlaneTextures[0][3] != nullptr, alpha);
        EXPECT_EQ(player->mFrameBuffers.mpPlaneTextures[1][0]->GetFormat(), gfx::Format::kA8);
        EXPECT_EQ(player->mFrameBuffers.mpPlaneTextures[1][1]->GetWidth(), 32u);
        // The script writes the frame's number into the Y plane, so the first byte tells which
        // frame a texture holds.
        EXPECT_EQ(player->mFrameBuffers.mpPlaneTextures[1][0]->GetLevelData(0)[0], 1) << "frame 1 in its Y plane";

        MovieTextures::BindForDraw(player->mFrameBuffers);
        // The fourth plane is compared as well: without alpha both sides must be null, so no
        // texture from an earlier draw may remain in that slot.
        for (uint32_t plane = 0; plane < 4; ++plane)
            EXPECT_EQ(device->GetTexture(plane), player->mFrameBuffers.mpPlaneTextures[shown][plane]);
        // Checked first because the comparison below would also pass if both shaders were null.
        ASSERT_NE(device->GetPixelShader(), nullptr);
        EXPECT_EQ(device->GetPixelShader(), GetMovieShader(alpha));
        MovieTextures::UnbindAfterDraw();
        Ptr<Agent> agent = player->mpAgent;
        agent->DetachAllNodes();
        Agent::Destroy(agent);
        // This relies on no other player being alive, which is why each pass destroys its agent
        // before the next one starts.
        EXPECT_EQ(GetMovieShader(false), nullptr) << "the last player lets the programs go";
    }
}

} // namespace

namespace {

// Real clips through the library, on a clock the test moves: a whole one plays to its end; cut
// ones play what they hold or stop with one line, their textures unlocked either way. The last
// picture stands for its time before the movie ends: a lone picture with no rate to time it (all
// that half of this clip holds) for a second.
TEST_F(MoviePlayerTest, CutClipsStopWithAtMostOneLine)
{
    movie::ClipSpec spec;
    // Neutral chroma and full alpha; only the luma differs between the six frames.
    for (uint8_t y : {40, 80, 120, 160, 200, 235})
        spec.frames.push_back({y, 128, 128, 255});
    std::vector<uint8_t> whole;
    std::string why;
    ASSERT_TRUE(movie::WriteClip(spec, &whole, &why)) << why;
    HandMovieClock clock;
    // From here on movies open through the real library and take their time from clock.now, so
    // nothing depends on the speed of the machine.
    clock.OpenMoviesOnIt();
    // A cut clip may play a few frames and end without a word, so lines is an upper limit. The
    // check for a clip that showed nothing makes it exactly one.
    const struct {
        const char* name;
        size_t keep;     // bytes of the clip kept
        bool toTheEnd;   // plays all six frames
        size_t lines;    // console lines about it, at most (and at least, where it cannot open)
    } cases[] = {{"whole.nut", whole.size(), true, 0}, {"half.nut", whole.size() / 2, false, 1},
                 {"header.nut", 24, false, 1}, {"empty.nut", 0, false, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host(c.name), streamtest::Bytes(whole.begin(), whole.begin() + c.keep)));
        mCapture.Clear();
        MoviePlayer* player = MakePlayer(c.name);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(c.name));
        Frames(MoviePlayer::kOpenDelay);
        uint32_t shown = 0;
        // Each pass moves the clock by 40000 microseconds, one frame at 25 a second. Fifty passes
        // cover two seconds, enough for the six frames or for a lone picture that stands for a
        // second.
        for (int frame = 0; frame < 50 && Playing(*player); ++frame) {
            Frames(1);
            clock.now += 40000;
            // The movie pointer is null before the open succeeds and after a failure, so shown
            // keeps the last frame number that could be read.
            if (player->mpMovie)
                shown = player->mpMovie->CurrentFrame();
        }
        EXPECT_FALSE(Playing(*player)) << c.name;
        EXPECT_EQ(shown == 6, c.toTheEnd) << c.name << " showed " << shown;
        const size_t lines = mCapture.Count("Cannot open movie") + mCapture.Count("cannot be read");
        EXPECT_LE(lines, c.lines) << c.name;
        if (shown == 0) {
            EXPECT_EQ(lines, 1u) << c.name << " showed nothing and said nothing";
        }
        for (auto& set : player->mFrameBuffers.mpPlaneTextures) {
            for (gfx::Texture* texture : set) {
                if (texture != nullptr) {
                    EXPECT_FALSE(texture->IsAnyLevelLocked()) << c.name;
                }
            }
        }
    }
}

} // namespace

// The player owns the sink and the movie only holds a plain pointer to it, so the two have to end
// together. An empty name closes the movie at once, without a frame having to run.
TEST_F(MoviePlayerTest, TheOpenMovieSendsItsSoundToASinkThatClosesWithIt)
{
    MoviePlayer* player = StartedPlayer();
    ASSERT_NE(player->mpSoundSink, nullptr);
    EXPECT_EQ(Last().sink, player->mpSoundSink.get());
    Frames(3);  // no sound system here: the sound goes nowhere, quietly
    EXPECT_FALSE(player->mpSoundSink->IsPlaying());
    Set(*player, "Movie name", String());
    EXPECT_TRUE(Last().closed);
    EXPECT_EQ(player->mpSoundSink, nullptr);
}

namespace {

// Walks the global list from head to tail. New players join at the tail, so the tests can compare
// the result with the order of creation.
std::vector<const MoviePlayer*> ListedPlayers()
{
    std::vector<const MoviePlayer*> players;
    for (const MoviePlayer* p = MoviePlayer::GetList().GetHead(); p != nullptr; p = MoviePlayer::MoviePlayerList::Next(p))
        players.push_back(p);
    return players;
}

} // namespace

// The other tests write these keys as literal text, so the constants must keep exactly these
// spellings for both ways of setting them to reach the player.
TEST_F(MoviePlayerTest, TheKeyNamesAreTheOnesThePlayerListensTo)
{
    EXPECT_STREQ(MoviePlayerKeys::kMovieName.c_str(), "Movie name");
    EXPECT_STREQ(MoviePlayerKeys::kTextureName.c_str(), "Movie texture name");
    EXPECT_STREQ(MoviePlayerKeys::kLooping.c_str(), "Movie looping");
    EXPECT_STREQ(MoviePlayerKeys::kPlaying.c_str(), "Movie playing");

    MoviePlayer* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    PropertySet& props = *player->mpAgent->GetRuntimeProps();
    props.SetKeyValue(Symbol(MoviePlayerKeys::kMovieName), String("tv.nut"));
    props.SetKeyValue(Symbol(MoviePlayerKeys::kTextureName), String("screen"));
    props.SetKeyValue(Symbol(MoviePlayerKeys::kLooping), true);
    props.SetKeyValue(Symbol(MoviePlayerKeys::kPlaying), true);
    // Setting a key only marks it as modified; the player's callbacks run here. No frame is needed
    // for the values to arrive in its members.
    PropertySet::ProcessAllModified();
    EXPECT_STREQ(player->mMovieName.c_str(), "tv.nut");
    EXPECT_STREQ(player->mTextureName.c_str(), "screen");
    EXPECT_TRUE(player->mbLooping);
    EXPECT_TRUE(player->mbPlaying);
}

// The description has a single member, the agent pointer, and writing even a player with an open
// movie gives an empty body. A new member in the description would break the checks on the member
// chain.
TEST_F(MoviePlayerTest, TheDescriptionListsOnlyTheAgentAndAPlayerSerializesNoMembers)
{
    MetaClassDescription* d = GetMetaClassDescription<MoviePlayer>();
    ASSERT_NE(d->mpFirstMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpName, "mpAgent");
    // The type-resolved bit is masked out so that the check holds whether or not the member's type
    // has been looked up yet.
    EXPECT_EQ(d->mpFirstMember->mFlags & ~uint32_t(MemberFlag_TypeResolved), 0u);
    EXPECT_EQ(d->mpFirstMember->GetMemberClassDescription(), GetMetaClassDescription<Ptr<PtrBase>>());
    EXPECT_EQ(d->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(d->mpExt, nullptr);
    ASSERT_NE(d->mpVTable, nullptr);
    EXPECT_NE(d->mpVTable->New, nullptr);
    EXPECT_NE(d->mpVTable->Delete, nullptr);
    EXPECT_NE(d->mpVTable->Construct, nullptr);
    EXPECT_NE(d->mpVTable->CopyConstruct, nullptr);
    EXPECT_NE(d->mpVTable->Destroy, nullptr);
    EXPECT_EQ(d->mpVTable->CastToConcreteObject, nullptr);

    MoviePlayer* player = StartedPlayer();
    ASSERT_TRUE(player->IsOpen());
    ASSERT_EQ(metatest::WriteObject("c:\\save\\player.bin", player, d), int(eMetaOp_Succeed));
    // ReadBody is given an expected size of 0, and exact reports whether the body matches it.
    bool exact = false;
    metatest::ReadBody("c:\\save\\player.bin", 0, &exact);
    EXPECT_TRUE(exact) << "the body holds member data";
}

TEST_F(MoviePlayerTest, TheObjectOperationsMakeAndEndListedPlayers)
{
    const MetaClassOperations& ops = *GetMetaClassDescription<MoviePlayer>()->mpVTable;
    MoviePlayer* source = MakePlayer();
    ASSERT_NE(source, nullptr);
    // Null addresses are left alone.
    ops.Construct(nullptr);
    ops.CopyConstruct(nullptr, source);
    ops.Destroy(nullptr);
    ops.Delete(nullptr);
    EXPECT_EQ(ListedPlayers(), std::vector<const MoviePlayer*>{source});

    // A player made through the description has no agent, yet it is listed from construction until
    // Delete.
    auto* made = static_cast<MoviePlayer*>(ops.New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ListedPlayers(), (std::vector<const MoviePlayer*>{source, made}));
    EXPECT_EQ(made->mpAgent, nullptr);
    ops.Delete(made);
    EXPECT_EQ(ListedPlayers(), std::vector<const MoviePlayer*>{source});

    // In place: the memory stays the caller's.
    alignas(MoviePlayer) unsigned char place[sizeof(MoviePlayer)];
    // Only the address is used until Construct has run on the memory. Destroy takes the player off
    // the list without freeing anything, which lets the same storage be used again for the copy.
    auto* inPlace = reinterpret_cast<MoviePlayer*>(place);
    ops.Construct(place);
    EXPECT_EQ(ListedPlayers(), (std::vector<const MoviePlayer*>{source, inPlace}));
    ops.Destroy(place);
    ops.CopyConstruct(place, source);
    EXPECT_EQ(ListedPlayers(), (std::vector<const MoviePlayer*>{source, inPlace}));
    EXPECT_EQ(inPlace->mpAgent, source->mpAgent);
    ops.Destroy(place);
    EXPECT_EQ(ListedPlayers(), std::vector<const MoviePlayer*>{source});
}

TEST_F(MoviePlayerTest, ACopyJoinsTheListAndOpensItsOwnMovie)
{
    struct Case {
        const char* name;
        bool started;  // the source's movie is open and playing
        bool looping;
        bool controller;
    };
    const Case cases[] = {
        {"named, not playing", false, false, false},
        {"playing", true, false, false},
        {"playing, looping, driven by a chore", true, true, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that index 0 is the source's movie and index 1 the copy's in
        // the checks below.
        mMovies.clear();
        mOpened.clear();
        // Players on both sides of the source show where the copy lands: at the tail of the list,
        // not beside its source.
        MoviePlayer* before = MakePlayer("Before");
        MoviePlayer* source = nullptr;
        if (c.started) {
            source = StartedPlayer(c.looping);
        } else {
            source = MakePlayer();
            Set(*source, "Movie looping", c.looping);
            Set(*source, "Movie name", String("tv.nut"));
        }
        MoviePlayer* after = MakePlayer("After");
        Ptr<PlaybackController> controller;
        if (c.controller) {
            controller = new PlaybackController();
            source->SetController(controller);
        }
        // Taken after the source holds the controller, so the copy should add exactly one
        // reference and give it back when deleted.
        const int32_t count = controller ? controller->mRefCount : 0;

        auto* copy = new MoviePlayer(*source);
        EXPECT_EQ(ListedPlayers(), (std::vector<const MoviePlayer*>{before, source, after, copy})) << c.name;
        EXPECT_EQ(copy->mpAgent, source->mpAgent) << c.name;
        EXPECT_STREQ(copy->mMovieName.c_str(), "tv.nut") << c.name;
        EXPECT_EQ(copy->mTextureName, source->mTextureName) << c.name;
        EXPECT_EQ(copy->mbLooping, c.looping) << c.name;
        EXPECT_EQ(copy->mbPlaying, c.started) << c.name;
        EXPECT_EQ(copy->mFrameBuffers.mInfo.width, source->mFrameBuffers.mInfo.width) << c.name;
        EXPECT_EQ(copy->mFrameBuffers.mInfo.height, source->mFrameBuffers.mInfo.height) << c.name;
        EXPECT_FALSE(copy->IsOpen()) << c.name;
        for (auto& set : copy->mFrameBuffers.mpPlaneTextures)
            for (gfx::Texture* texture : set)
                EXPECT_EQ(texture, nullptr) << c.name << ": the source's textures";
        EXPECT_EQ(copy->mpController, controller) << c.name;
        if (controller) {
            EXPECT_EQ(controller->mRefCount, count + 1) << c.name;
        }

        // A playing copy opens the same name as a movie of its own; either one closes only its own.
        Frames(1);
        if (c.started) {
            // The copy opened on the first frame after it was made, without waiting out a delay of
            // its own.
            ASSERT_EQ(mOpened, (std::vector<std::string>{"tv.nut", "tv.nut"})) << c.name;
            EXPECT_TRUE(copy->IsOpen()) << c.name;
            EXPECT_EQ(mMovies[1]->doFrames, 1) << c.name;
        } else {
            EXPECT_TRUE(mOpened.empty()) << c.name;
        }
        const int sourceFrames = c.started ? mMovies[0]->doFrames : 0;
        delete copy;
        EXPECT_EQ(ListedPlayers(), (std::vector<const MoviePlayer*>{before, source, after})) << c.name;
        if (c.started) {
            EXPECT_TRUE(mMovies[1]->closed) << c.name;
            EXPECT_FALSE(mMovies[0]->closed) << c.name;
            EXPECT_TRUE(source->IsOpen()) << c.name;
            // For the source that does not loop this is frame 3, the last of its movie, so one
            // more frame is all the check can ask for.
            Frames(1);
            EXPECT_EQ(mMovies[0]->doFrames, sourceFrames + 1) << c.name << ": the source plays on";
        }
        if (controller) {
            EXPECT_EQ(controller->mRefCount, count) << c.name;
        }
        // Both remaining references, the source's and the local one, must go before the purge,
        // which only removes controllers nobody refers to.
        source->SetController(nullptr);
        controller = nullptr;
        PlaybackController::PurgeUnreferenced();
        // Destroys all agents, with the tail read anew on each pass because every Destroy shortens
        // the list. The next case compares the whole player list, so no player may be left over.
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
    }
}
