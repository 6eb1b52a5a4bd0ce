#pragma once
// The agent module that plays a movie onto a texture of its agent's mesh. An agent whose set has
// "module_movieplayer.prop" among its parents gets one; four keys drive it: "Movie name", "Movie
// texture name", "Movie looping" and "Movie playing". A newly named movie opens ten frames later,
// once it is playing; the open runs off the frame loop, which polls it and plays the movie from the
// update that finds it open. It decodes frame by frame into the plane textures, stops by itself after its last
// frame unless it loops, and is closed again by memory reclaim when idle. Movie names come from
// game data: only names the file system holds inside its folders are opened.
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "render/movie/MovieFrameBuffers.h"
#include "resources/HandleBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Agent;
class MovieHandle;
class MovieSoundSink;
class PlaybackController;
class PropertySet;
void PtrModifyRefCount(PlaybackController* controller, int delta);

// The names of the player's four keys; their Symbols are made where they are used.
namespace MoviePlayerKeys {
extern const String kMovieName;
extern const String kTextureName;
extern const String kLooping;
extern const String kPlaying;
}  // namespace MoviePlayerKeys

class MoviePlayer : public ListNode<MoviePlayer, 0> {
public:
    using MoviePlayerList = LinkedList<MoviePlayer, 0>;
    // Frames (with time) between naming a movie and playing it; the open runs meanwhile.
    static constexpr int32_t kOpenDelay = 10;
    // ... or this much game time, when the frames are slow: a movie's start is not seconds late.
    static constexpr float kOpenDelaySeconds = float(kOpenDelay) / 30.0f;
    // Late frames decoded in one update to catch up, at most: a machine that cannot decode the
    // movie in real time shows fewer of its pictures, and never holds the frame for the rest.
    static constexpr int32_t kMostCatchUpFrames = 4;
    static constexpr double kCatchUpSeconds = 0.008;

    MoviePlayer();
    // A copy plays the same movie on the same agent but opens its own: it starts with no movie
    // open and joins the list of players as a new one, so the two never close one movie.
    MoviePlayer(const MoviePlayer& other);
    MoviePlayer& operator=(const MoviePlayer&) = delete;
    ~MoviePlayer();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // The module's attach operation and its default writer, and their places in the module list.
    static void AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    static bool WriteModuleDefaults();

    // Binds the player to the agent's four keys and applies their current values.
    void Setup(Agent* agent);

    // The key callbacks.
    void SetMovieName(const String& name);
    void SetTextureName(const String& name);
    void SetLooping(bool looping);
    void SetPlaying(bool playing);

    // Once a frame, every player in list order.
    static void UpdateAll();
    void Update();
    // Closes finished and never-started movies that are not playing; they open again from the
    // start when next played.
    static void ReleaseIdleMovies();

    bool IsOpen() const { return mpMovie != nullptr; }
    bool IsOpening() const { return mpOpening != nullptr; }
    // Blocks until a movie being opened is open or has failed (for callers that must have it now);
    // the next update takes it.
    void WaitForOpen() const;
    // Blocks until an open movie's decoding has caught up with its clock (for callers that make
    // their own time pass, such as a frame-paced capture).
    void WaitForDecoding() const;
    // Keeps the playback controller of the chore that drives this movie alive.
    void SetController(const Ptr<PlaybackController>& controller);
    // The same for the agent's player; false when the agent has none.
    static bool SetMovieController(Agent& agent, PlaybackController* controller);

    // The sound the volume keys give: preference x mix x scene, on the layer's 0..65536 scale.
    static int32_t ComputeVolume(float product);
    // The "Scene Audio: SFX" level a scene's key set last.
    static float GetSceneSfxLevel();
    static const MoviePlayerList& GetList();

    // Members the renderer and tests read.
    Ptr<Agent> mpAgent;
    String mMovieName;
    String mTextureName;
    std::unique_ptr<MovieHandle> mpMovie;
    // The movie while it is being opened; it becomes mpMovie once open.
    std::unique_ptr<MovieHandle> mpOpening;
    // The open movie's sound track on its way to the mixer; closed after the movie.
    std::unique_ptr<MovieSoundSink> mpSoundSink;
    // What the mesh texture bound to this player draws: open while mpMovie is, with its textures.
    MovieFrameBuffers mFrameBuffers;
    bool mbLooping = false;
    bool mbPlaying = false;
    bool mbOpenPending = false;
    // The index of the mesh texture entry that draws this movie; -1 when unbound.
    int32_t mBoundTextureIndex = -1;
    int32_t mOpenDelay = 0;
    float mOpenDelayTime = 0.0f;
    Ptr<PlaybackController> mpController;

private:
    // How much of the movie's note the console has had: damage found as the movie plays (its frames
    // counted on the way) lengthens it, and only the new part is said.
    uint32_t mNoteSaid = 0;
    // The last frame has been shown but the movie is not over: its picture stands while its sound
    // plays on, and "Movie playing" stays true until both have ended.
    bool mbLastShown = false;

    void Close();
    // Starts opening the named movie.
    void Open();
    // True once the open has ended: the movie is mpMovie, with its textures and sound, or it failed
    // and said so.
    bool PollOpening();
    void DecodeFrame();
    // The movie has ended by itself: "Movie playing" turns false and its sound plays out.
    void EndOfMovie();
    // Says what the movie's note gained since it was last said.
    void SayNewNote();
    // One frame decoded with the plane textures locked around it; false when it was not.
    bool DoFrameLocked();
    void Unbind();
    void PauseMovie(bool paused);
    void SetPlayingKey(bool playing);
};

template <>
struct MetaType<MoviePlayer> {
    static const char* TypeInfoName() { return "class MoviePlayer"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
