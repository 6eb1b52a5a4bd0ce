#include "app/movies/MoviePlayer.h"

#include "animation/PlaybackController.h"
#include "app/movies/MovieFile.h"
#include "app/movies/MovieLibrary.h"
#include "app/movies/MovieSoundSink.h"
#include "foundation/ConsoleLine.h"
#include "foundation/GameClock.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "foundation/Timer.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "movie/MovieLayer.h"
#include "render/device/RenderDevice.h"
#include "render/movie/MovieTextures.h"
#include "meta/FileSysBase.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"
#include "sound/SoundSystem.h"

#include "gfx/Device.h"
#include "os/OsError.h"

#include <new>

namespace MoviePlayerKeys {

const String kMovieName("Movie name");
const String kTextureName("Movie texture name");
const String kLooping("Movie looping");
const String kPlaying("Movie playing");

}  // namespace MoviePlayerKeys

namespace {

using namespace MoviePlayerKeys;

MoviePlayer::MoviePlayerList gPlayers;
bool gbLibrarySetUp = false;

void FillDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol(kMovieName), String());
    set.SetKeyValue(Symbol(kTextureName), String());
    set.SetKeyValue(Symbol(kLooping), false);
    set.SetKeyValue(Symbol(kPlaying), false);
}

RenderObject_Mesh* MeshOf(const Ptr<Agent>& agent)
{
    if (!agent || !agent->mpNode)
        return nullptr;
    return agent->mpNode->GetObject<RenderObject_Mesh>(Symbol(), false);
}

void* NewPlayer()
{
    return new MoviePlayer();
}
void DeletePlayer(void* object)
{
    delete static_cast<MoviePlayer*>(object);
}
void ConstructPlayer(void* memory)
{
    if (memory != nullptr)
        new (memory) MoviePlayer();
}
void CopyConstructPlayer(void* memory, const void* source)
{
    if (memory != nullptr && source != nullptr)
        new (memory) MoviePlayer(*static_cast<const MoviePlayer*>(source));
}
void DestroyPlayer(void* object)
{
    if (object != nullptr)
        static_cast<MoviePlayer*>(object)->~MoviePlayer();
}

void RegisterMoviePlayerTypes()
{
    GetMetaClassDescription<MoviePlayer>();
}

MetaTypeRegistration sMoviePlayerTypes(MetaTypeGroup::Further, &RegisterMoviePlayerTypes);

} // namespace

MoviePlayer::MoviePlayer()
{
    if (!gbLibrarySetUp) {
        if (FileSysBase* fileSys = FileSysBase::Get())
            fileSys->SelectSpecialDirectory(1);
        movie::StartLayer();
        gbLibrarySetUp = true;
    }
    gPlayers.PushBack(this);
}

MoviePlayer::MoviePlayer(const MoviePlayer& other)
    : ListNode<MoviePlayer, 0>(),
      mpAgent(other.mpAgent),
      mMovieName(other.mMovieName),
      mTextureName(other.mTextureName),
      mbLooping(other.mbLooping),
      mbPlaying(other.mbPlaying),
      // The source's movie stays the source's: the copy opens the same name afresh when it plays.
      mbOpenPending(other.mbOpenPending || ((other.mpMovie || other.mpOpening) && !other.mMovieName.Empty())),
      mOpenDelay(other.mOpenDelay),
      mOpenDelayTime(other.mOpenDelayTime),
      mpController(other.mpController)
{
    // The description only: the plane textures belong to the source's open movie, and the mesh
    // texture entry still names the source.
    mFrameBuffers.mInfo = other.mFrameBuffers.mInfo;
    gPlayers.PushBack(this);
}

MoviePlayer::~MoviePlayer()
{
    Close();
    Unbind();
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->RemoveAllCallbacks(this);
    }
    gPlayers.Remove(this);
    // The movie it let go of ends on the engine's list, which closes them all before its file
    // system goes: the last player's end waits for none of them.
    if (gPlayers.GetHead() == nullptr)
        ReleaseMovieShaders();
    mpController = nullptr;
    mMovieName = String();
    mTextureName = String();
    mpAgent = nullptr;
}

void* MoviePlayer::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void MoviePlayer::operator delete(void* block)
{
    GetHeap().Free(block);
}

const MoviePlayer::MoviePlayerList& MoviePlayer::GetList()
{
    return gPlayers;
}

void MoviePlayer::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    AgentModules::AttachObject<MoviePlayer, &MoviePlayer::Setup>(agent, moduleProps);
}

bool MoviePlayer::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_movieplayer.prop", &FillDefaults);
}

void MoviePlayer::Setup(Agent* agent)
{
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(Symbol(kMovieName), new Method1<MoviePlayer, String>(this, &MoviePlayer::SetMovieName));
    props->AddKeyCallback(Symbol(kTextureName),
                          new Method1<MoviePlayer, String>(this, &MoviePlayer::SetTextureName));
    props->AddKeyCallback(Symbol(kLooping), new Method1<MoviePlayer, bool>(this, &MoviePlayer::SetLooping));
    props->AddKeyCallback(Symbol(kPlaying), new Method1<MoviePlayer, bool>(this, &MoviePlayer::SetPlaying));
    props->CallCallbacksOfOwner(this);
}

void MoviePlayer::SetMovieName(const String& name)
{
    os::SetLastOsError(os::OsError::NotFound);
    if (!name.Empty() && MovieFile::CanLocate(name)) {
        if (name == mMovieName)
            return;
        mMovieName = name;
        mbOpenPending = true;
        mOpenDelay = kOpenDelay;
        mOpenDelayTime = kOpenDelaySeconds;
        return;
    }
    if (!name.Empty()) {
        // The file system's search says when the name was found only through a link out of the
        // game's folders, which it refuses.
        const bool linkOut = os::GetLastOsError() == os::OsError::IsALink;
        ConsoleLine(0, nullptr) << "Failed to set movie \"" << name << "\""
                                << (linkOut ? ": it is reached through a link that leads out of the game's folders." : ".");
    }
    mbOpenPending = false;
    mMovieName = String();
    Close();
}

void MoviePlayer::SetTextureName(const String& name)
{
    if (name == mTextureName)
        return;
    Unbind();
    if (RenderObject_Mesh* mesh = MeshOf(mpAgent)) {
        int found = -1;
        if (const D3DMesh* d3dMesh = mesh->mhD3DMesh.GetObject()) {
            const DCArray<String>& names = d3dMesh->mDiffuseTextureNames;
            for (int i = 0; i < names.GetSize(); ++i)
                if (names[i] == name)
                    found = i;
        }
        if (found >= 0) {
            mesh->PrepareToDraw();
            if (found < mesh->mTextureInstances.GetSize()) {
                mesh->mTextureInstances[found].mpMovieFrames = &mFrameBuffers;
                mBoundTextureIndex = found;
            }
        }
    }
    mTextureName = name;
}

void MoviePlayer::SetLooping(bool looping)
{
    mbLooping = looping;
    if (mpMovie)
        mpMovie->SetLooping(looping);
}

void MoviePlayer::SetPlaying(bool playing)
{
    mbPlaying = playing;
    if (mpMovie)
        PauseMovie(!playing);
}

void MoviePlayer::SetController(const Ptr<PlaybackController>& controller)
{
    mpController = controller;
}

bool MoviePlayer::SetMovieController(Agent& agent, PlaybackController* controller)
{
    MoviePlayer* player = agent.mpNode ? agent.mpNode->GetObject<MoviePlayer>(Symbol(), false) : nullptr;
    if (player == nullptr)
        return false;
    player->SetController(Ptr<PlaybackController>(controller));
    return true;
}

void MoviePlayer::Unbind()
{
    if (mBoundTextureIndex < 0)
        return;
    RenderObject_Mesh* mesh = MeshOf(mpAgent);
    if (mesh != nullptr && mBoundTextureIndex < mesh->mTextureInstances.GetSize() &&
        mesh->mTextureInstances[mBoundTextureIndex].mpMovieFrames == &mFrameBuffers)
        mesh->mTextureInstances[mBoundTextureIndex].mpMovieFrames = nullptr;
    mBoundTextureIndex = -1;
}

void MoviePlayer::SetPlayingKey(bool playing)
{
    if (PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr)
        props->SetKeyValue(Symbol(kPlaying), playing);
}

void MoviePlayer::PauseMovie(bool paused)
{
    mpMovie->Pause(paused);
    if (!mpSoundSink)
        return;
    // Stopped at its end (or where it cannot be read on) the movie's last sound plays out; stopped
    // on the way, or while its last picture stands over its sound, its sound waits with the
    // picture so that the two go on together.
    const bool over = mpMovie->ReadError() ||
                      (mpMovie->CurrentFrame() == mpMovie->FrameCount() && !mbLooping && !mbLastShown);
    if (paused && over)
        mpSoundSink->Finish();
    else
        mpSoundSink->SetPaused(paused);
}

void MoviePlayer::Close()
{
    mbLastShown = false;
    mpOpening.reset();
    ReleaseMovieTextures(mFrameBuffers);
    mpMovie.reset();
    mpSoundSink.reset();
    mFrameBuffers = MovieFrameBuffers();
}

void MoviePlayer::UpdateAll()
{
    CloseLetGoMovies(false);
    for (MoviePlayer* player = gPlayers.GetHead(); player != nullptr;) {
        MoviePlayer* next = MoviePlayerList::Next(player);
        player->Update();
        player = next;
    }
}

int32_t MoviePlayer::ComputeVolume(float product)
{
    const float scaled = product * 32768.0f;
    // Compared as floats: a product too large for an int must not wrap into silence.
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled > 65535.0f)
        return 65536;
    return int32_t(scaled);
}

void MoviePlayer::Open()
{
    mbOpenPending = false;
    Close();
    String error;
    mpOpening = OpenMovie(mMovieName, &error);
    if (!mpOpening) {
        ConsoleLine(0, nullptr) << "Cannot open movie \"" << mMovieName << "\": " << error;
        SetPlayingKey(false);
    }
}

bool MoviePlayer::PollOpening()
{
    const MovieHandle::OpenState state = mpOpening->PollOpen();
    if (state == MovieHandle::OpenState::kOpening)
        return false;
    std::unique_ptr<MovieHandle> opened = std::move(mpOpening);
    if (state == MovieHandle::OpenState::kFailed) {
        ConsoleLine(0, nullptr) << "Cannot open movie \"" << mMovieName << "\": " << opened->LastError();
        SetPlayingKey(false);
        return true;
    }
    mpMovie = std::move(opened);
    mNoteSaid = 0;
    SayNewNote();
    mpMovie->GetFrameBuffersInfo(&mFrameBuffers.mInfo);
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr || !CreateMovieTextures(device, mFrameBuffers)) {
        ConsoleLine(0, nullptr) << "Cannot make the textures of movie \"" << mMovieName << "\"";
        mpMovie.reset();
        mFrameBuffers = MovieFrameBuffers();
        SetPlayingKey(false);
        return true;
    }
    mFrameBuffers.mbOpen = true;
    mpSoundSink = std::make_unique<MovieSoundSink>(mMovieName);
    mpMovie->SetSoundSink(mpSoundSink.get());
    mpMovie->SetLooping(mbLooping);
    PauseMovie(!mbPlaying);
    return true;
}

void MoviePlayer::WaitForOpen() const
{
    if (mpOpening)
        mpOpening->WaitForOpen();
}

void MoviePlayer::WaitForDecoding() const
{
    if (mpMovie)
        mpMovie->WaitForDecoding();
}

void MoviePlayer::Update()
{
    // The open runs off the frame loop while the delay runs, so that the movie is ready when it ends.
    if (mbOpenPending && mbPlaying)
        Open();
    if (mOpenDelay > 0) {
        --mOpenDelay;
        mOpenDelayTime -= GameClock::FrameTime();
        if (mOpenDelayTime > 0.0f)
            return;
        mOpenDelay = 0;
    }
    // The movie plays from the update that finds it open.
    if (mpOpening && !PollOpening())
        return;
    if (!mpMovie) {
        // No movie to play (none named, or a name refused): "Movie playing" must not promise one.
        if (mbPlaying && !mbOpenPending && mMovieName.Empty())
            SetPlayingKey(false);
        return;
    }
    const AudioVolumeFactors& factors = GetAudioVolumeFactors();
    const float product = factors.mPreference[kAudioSfx] * factors.mMix[kAudioSfx] * GetSceneSfxLevel();
    mpMovie->SetVolume(0, ComputeVolume(product));
    DecodeFrame();
    SayNewNote();
    // Sound that fell due while no output played is dropped unheard; a paused movie's is not due.
    const int64_t unheardUs = mpMovie->TakeUnheardUs();
    if (mpSoundSink) {
        if (mbPlaying)
            mpSoundSink->DropUnheard(unheardUs);
        mpSoundSink->Update();
    }
}

bool MoviePlayer::DoFrameLocked()
{
    // Our decoder writes the set after the one on screen; only that one is locked writable.
    mFrameBuffers.mWriteSet = (mFrameBuffers.mInfo.currentSet + 1) % movie::kFrameBufferSets;
    if (!LockMovieTextures(mFrameBuffers)) {
        ConsoleLine(0, nullptr) << "Cannot lock the textures of movie \"" << mMovieName << "\"";
        return false;
    }
    mpMovie->RegisterFrameBuffers(mFrameBuffers.mInfo);
    const bool decoded = mpMovie->DoFrame();
    UnlockMovieTextures(mFrameBuffers);
    if (decoded) {
        movie::FrameBuffers info;
        mpMovie->GetFrameBuffersInfo(&info);
        mFrameBuffers.mInfo.currentSet = info.currentSet;
    } else if (!mpMovie->ReadError()) {
        ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": " << mpMovie->LastError();
    }
    return decoded;
}

void MoviePlayer::SayNewNote()
{
    const String note = mpMovie->OpenNote();
    if (note.Length() <= mNoteSaid)
        return;
    String news = note.Substr(mNoteSaid);
    if (news.StartsWith("; "))
        news = news.Substr(2);
    mNoteSaid = note.Length();
    ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": " << news;
}

void MoviePlayer::DecodeFrame()
{
    if (mbLastShown) {
        // Asked each frame so that the movie's clock and sound go on meanwhile.
        mpMovie->Wait();
        if (mbLooping) {
            // Looping from now on: the next pass follows once this one is over.
            mbLastShown = false;
            mpMovie->NextFrame();
        } else if (mpMovie->Over() || mpMovie->ReadError()) {
            EndOfMovie();
        }
        return;
    }
    if (mpMovie->Wait())
        return;
    // Late frames are caught up within a bound, from the last key frame already due where there
    // is one: a machine that cannot keep up shows fewer pictures, for the movie's whole length.
    mpMovie->SkipToDueKey();
    DoFrameLocked();
    const uint64_t start = Timer::ReadCycleCounter();
    int32_t caughtUp = 0;
    while (mpMovie->ShouldSkip() && caughtUp < kMostCatchUpFrames && Timer::ElapsedSeconds(start) < kCatchUpSeconds) {
        mpMovie->NextFrame();
        if (mpMovie->ReadError())
            break;
        mpMovie->SkipToDueKey();
        DoFrameLocked();
        ++caughtUp;
    }
    if (mpMovie->ReadError()) {
        // A damaged movie plays no further: it stops, and reclaim or a new name closes it.
        ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\" cannot be read: " << mpMovie->LastError();
        SetPlayingKey(false);
        PauseMovie(true);
        return;
    }
    if (mpMovie->CurrentFrame() == mpMovie->FrameCount() && !mbLooping) {
        if (mpMovie->Over())
            EndOfMovie();
        else
            mbLastShown = true;
        return;
    }
    mpMovie->NextFrame();
}

void MoviePlayer::EndOfMovie()
{
    mbLastShown = false;
    SetPlayingKey(false);
    // At once, not with the key's callback: the sound may run out before that comes.
    if (mpSoundSink)
        mpSoundSink->Finish();
    mpMovie->NextFrame();
}

void MoviePlayer::ReleaseIdleMovies()
{
    for (MoviePlayer* player = gPlayers.GetHead(); player != nullptr; player = MoviePlayerList::Next(player)) {
        if (!player->mpMovie || player->mbPlaying)
            continue;
        const uint32_t frame = player->mpMovie->CurrentFrame();
        const bool finished =
            frame == player->mpMovie->FrameCount() && !player->mbLooping && !player->mbLastShown;
        if (frame != 0 && !finished)
            continue;
        ConsoleLine(0, nullptr) << "Releasing movie " << player->mMovieName;
        player->Close();
        player->mbOpenPending = true;
    }
}

const MetaClassOperations* MetaType<MoviePlayer>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewPlayer, &DeletePlayer, &ConstructPlayer,
                                                     &CopyConstructPlayer, &DestroyPlayer, nullptr};
    return &sOperations;
}

void MetaType<MoviePlayer>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sAgent;
    Meta::InitMember(sAgent, "mpAgent", Meta::OffsetIn(&MoviePlayer::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    d.AddMember(&sAgent);
}
