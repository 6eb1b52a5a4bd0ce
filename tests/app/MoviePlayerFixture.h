#pragma once
// Movie players on agents in a test: a scripted stand-in takes the video library's place (Script
// says what it answers and records what it was asked), over a recording render device and an
// object cache of the test's own.
#include "animation/PlaybackController.h"
#include "app/movies/LetGoMovies.h"
#include "app/movies/MovieLibrary.h"
#include "app/movies/MoviePlayer.h"
#include "app/movies/MovieSoundSink.h"
#include "foundation/ConsoleCapture.h"
#include "gfx/RecordingDriver.h"
#include "joints/ScopedJoints.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/MetaStreamTestUtil.h"
#include "movie/MovieWriter.h"
#include "render/device/RenderDevice.h"
#include "joints/RenderJointsAlone.h"
#include "render/device/RenderPreferences.h"
#include "render/movie/MovieTextures.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "joints/SceneJointsAlone.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "render/objects/RenderObject_Mesh.h"
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

void SetSceneSfxForMovieTest(float level);

namespace movietest {

// What one stand-in movie was asked and what it answers.
struct Script {
    uint32_t frameCount = 3;
    uint32_t current = 0;
    uint32_t next = 1;
    bool waiting = false;
    int skips = 0;              // ShouldSkip says yes this many times
    uint32_t readErrorAt = 0;   // moving on to this frame fails the read
    bool readError = false;
    bool hasAlpha = false;
    bool paused = false;
    bool closed = false;
    int32_t volume = -1;
    movie::SoundSink* sink = nullptr;
    int doFrames = 0;
    bool unlockedDecode = false;  // a frame was decoded into planes that were not locked
    movie::FrameBuffers info;
};

class ScriptedMovie : public MovieHandle {
public:
    explicit ScriptedMovie(Script& s) : m(s) {}
    ~ScriptedMovie() override { m.closed = true; }
    void GetFrameBuffersInfo(movie::FrameBuffers* out) const override
    {
        *out = m.info;
        for (auto& set : out->sets)
            for (auto& plane : set)
                plane = {};
    }
    void RegisterFrameBuffers(const movie::FrameBuffers& buffers) override
    {
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p)
                m.info.sets[s][p] = buffers.sets[s][p];
    }
    void Pause(bool paused) override { m.paused = paused; }
    void SetVolume(int32_t, int32_t volume) override { m.volume = volume; }
    void SetSoundSink(movie::SoundSink* sink) override { m.sink = sink; }
    // As the library: nothing is due while paused.
    bool Wait() override { return m.waiting || m.paused; }
    bool DoFrame() override
    {
        ++m.doFrames;
        const int target = m.info.currentSet ^ 1;
        uint8_t* y = m.info.sets[target][0].data;
        if (y == nullptr) {
            m.unlockedDecode = true;
            return false;
        }
        y[0] = uint8_t(m.next);
        if (m.sink != nullptr) {
            const int16_t sound[4] = {100, -100, 200, -200};
            m.sink->Write(sound, 2, 2, 44100);
        }
        m.info.currentSet = target;
        m.current = m.next;
        return true;
    }
    bool ShouldSkip() override { return m.skips > 0 && m.skips-- > 0; }
    void NextFrame() override
    {
        m.next = m.next % m.frameCount + 1;
        if (m.next == m.readErrorAt)
            m.readError = true;
    }
    uint32_t CurrentFrame() const override { return m.current; }
    uint32_t FrameCount() const override { return m.frameCount; }
    bool ReadError() const override { return m.readError; }
    String LastError() const override { return "scripted"; }

private:
    Script& m;
};

class MoviePlayerTest : public ::testing::Test {
protected:
    MoviePlayerTest()
    {
        Meta::InitializeTypes();
        GameClock::SetFrameNumberForTest(0);
        LetGoMovies::SetCurrent(&mLetGo);
        mCache = new ObjCacheMgr();
        NodePool::Create();
        mSceneJoints.mModules->MoviePlayer = AgentModuleDescription::Module(&MoviePlayer::AttachModule, &MoviePlayer::WriteModuleDefaults);
        for (const char* name : {"tv.nut", "radio.nut"})
            EXPECT_TRUE(metatest::WriteHostFile(mFolder.Host(name), streamtest::Bytes(16, 1)));
        mModule = MakeSet("module_movieplayer.prop");
        PropertySet& module = *mModule.GetObject();
        module.SetKeyValue(Symbol("Movie name"), String());
        module.SetKeyValue(Symbol("Movie texture name"), String());
        module.SetKeyValue(Symbol("Movie looping"), false);
        module.SetKeyValue(Symbol("Movie playing"), false);

        RenderDevice::ResetState();
        // The device alone, over the fixture's preferences.
        RenderDevice::SetAloneForTest(true);
        spMovies = this;
        mRenderJoints->GetPreferences = [] { return static_cast<RenderPreferences*>(&spMovies->mPrefs); };
        mPrefs.Set("Window Size", Vector2(320, 240));
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));

        mNext.info.width = 64;
        mNext.info.height = 48;
        mNext.info.planes[0] = {64, 48};
        mNext.info.planes[1] = {32, 24};
        mNext.info.planes[2] = {32, 24};
        MovieLibrary::SetOpenerForTest([this](const String& name, String* error) -> std::unique_ptr<MovieHandle> {
            mOpened.push_back(std::string(name.c_str()));
            if (mbFailOpen) {
                *error = "scripted failure";
                return nullptr;
            }
            mMovies.push_back(std::make_unique<Script>(mNext));
            Script& script = *mMovies.back();
            script.info.hasAlpha = script.hasAlpha;
            script.info.planes[3] = script.hasAlpha ? movie::PlaneSize{64, 48} : movie::PlaneSize{};
            return std::make_unique<ScriptedMovie>(script);
        });
        SetAudioPreferenceVolume(kAudioSfx, 1.0f);
        SetAudioMixVolume(kAudioSfx, 1.0f);
        SetSceneSfxForMovieTest(1.0f);
    }
    ~MoviePlayerTest() override
    {
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
        EXPECT_EQ(MoviePlayer::GetList().GetHead(), nullptr);
        MovieLibrary::SetOpenerForTest(nullptr);
        for (AudioTarget target : {kAudioSfx, kAudioVoice}) {
            SetAudioPreferenceVolume(target, 1.0f);
            SetAudioMixVolume(target, 1.0f);
            SetSceneAudioVolume(target, 1.0f);
        }
        SetSceneSfxForMovieTest(1.0f);
        PropertySet::ProcessAllModified();
        RenderDevice::ReleaseDevice();
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        RenderDevice::SetAloneForTest(false);
        NodePool::Destroy();
        delete mCache;
        HandleObjectInfo::FreeUnreferencedEntries();
    }

    Handle<PropertySet> MakeSet(const std::string& name, std::initializer_list<Handle<PropertySet>> parents = {})
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(mCache->AddCachedObject<PropertySet>(String(name.c_str()), set));
        for (const Handle<PropertySet>& parent : parents)
            set->AddParent(parent, false);
        return handle;
    }

    // An agent whose class set derives from the movie module, attached as agents are set up;
    // before attaching, with its mesh when one is given.
    MoviePlayer* MakePlayer(const char* name = "TV", std::function<void(Agent&)> before = {})
    {
        // Sets are cached by name: each agent's are its own.
        const std::string n = std::string(name) + " #" + std::to_string(++mAgentsMade);
        Ptr<Agent> agent = Agent::Create(String(name), nullptr);
        Handle<PropertySet> classSet = MakeSet(n + " class", {mModule});
        agent->mhProps = MakeSet(n + " runtime", {classSet});
        if (before)
            before(*agent);
        MoviePlayer::AttachModule(*agent, mModule);
        return agent->mpNode ? agent->mpNode->GetObject<MoviePlayer>(Symbol(), false) : nullptr;
    }
    static void Set(MoviePlayer& player, const char* key, const String& value)
    {
        player.mpAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    static void Set(MoviePlayer& player, const char* key, bool value)
    {
        player.mpAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    static bool Playing(MoviePlayer& player)
    {
        bool playing = true;
        player.mpAgent->GetRuntimeProps()->GetKeyValue(Symbol("Movie playing"), playing);
        return playing;
    }
    // Frames of the engine loop: the players, then the key callbacks. A movie being opened is
    // waited for first, so that it plays from the next frame however busy the machine, and so is
    // an open movie's decoding: the frames here take no real time.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            for (const MoviePlayer* p = MoviePlayer::GetList().GetHead(); p != nullptr; p = MoviePlayer::MoviePlayerList::Next(p)) {
                p->WaitForOpen();
                p->WaitForDecoding();
            }
            MoviePlayer::UpdateAll();
            PropertySet::ProcessAllModified();
        }
    }
    // A player playing tv.nut, open and one frame in.
    MoviePlayer* StartedPlayer(bool looping = false)
    {
        MoviePlayer* player = MakePlayer();
        Set(*player, "Movie looping", looping);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String("tv.nut"));
        Frames(MoviePlayer::kOpenDelay + 1);
        return player;
    }

    // Agents stand here without the rooms above them but for their movie players.
    SceneJointsAlone mSceneJoints;
    ConsoleCapture mCapture;
    streamtest::ScratchFolder mFolder;
    // The movies let go of, as an engine keeps them: ended off the frames, and closed before the
    // folder goes.
    LetGoMovies mLetGo;
    ObjCacheMgr* mCache = nullptr;
    Handle<PropertySet> mModule;
    RenderPreferenceValues mPrefs;
    // The device runs here without the app above it.
    RenderJointsAlone mRenderJoints;
    static inline MoviePlayerTest* spMovies = nullptr;
    // How the next movie opened answers, and every movie opened, in order.
    Script mNext;
    bool mbFailOpen = false;
    std::vector<std::unique_ptr<Script>> mMovies;
    std::vector<std::string> mOpened;
    Script& Last() { return *mMovies.back(); }
    int mAgentsMade = 0;
};

} // namespace movietest
