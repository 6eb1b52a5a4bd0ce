#pragma once
// The resource of every sound file the engine plays: plain files the audio layer decodes itself
// (WAV, Ogg Vorbis and the other sound extensions), audio files ("aud") and voice clips ("vox").
// Loading makes only the record; the audio layer's sound (a stream or a sample) is opened on
// first need by one of three implementations, chosen by how the name ends, and closed again when
// sound memory runs high, when a voice clip's last channel stops, or on request.
//
// Main thread, except the sweep's lock order (sound-memory lock, then the open list's) which the
// audio layer's threads never take the other way.

#include "foundation/String.h"
#include "meta/FileWin32.h"

#include <cstddef>
#include <cstdint>

namespace audio {
class Sound;
}
class ChoreResourceBinding;
class HandleObjectInfo;
class MetaClassDescription;
class PlaybackController;
class SoundDataImpl;
struct MetaMemberDescription;

class SoundData {
public:
    enum : uint32_t {
        eLoadAsSample = 0x1,  // decode whole into sound memory at the next open
        eForceStream = 0x2,
        eBusy = 0x4,          // the implementation must not be destroyed now
    };
    // Above this much sound memory the sweep frees sound data nobody plays.
    static constexpr int32_t kSoundMemoryCeiling = 0xC00000;
    // Where a name without a file of its own is looked for, in this order.
    static constexpr const char* kFallbackExtensions[4] = {"vox", "aud", "wav", "mid"};
    // Room for the largest implementation, which lives inside the record.
    static constexpr size_t kImplStorageBytes = 96;

    SoundData() = default;
    explicit SoundData(const String& name) : mName(name) {}
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;
    ~SoundData();

    // Opens the implementation when there is none (a sweep first, then a read-ahead hint).
    void EnsureOpen();
    float GetLength();
    // Null when the sound could not be opened.
    audio::Sound* GetLibrarySound();
    // Destroys the implementation unless busy, then sweeps.
    void Close();
    // A channel starts on the data: false for a third channel of a stream, with a console line
    // unless the caller has said so already.
    bool AddUser(bool reported = false);
    // A channel stops; controller is the one that drove it. A voice clip's last channel stopping
    // frees its implementation.
    void RemoveUser(const PlaybackController* controller);
    // Binds a sound on this data to the playback of the chore resource being bound: under its
    // controller, pitched by its "pitch" control value. False without a controller.
    bool PerformInChore(ChoreResourceBinding* binding);

    // The sound-memory check: above kSoundMemoryCeiling, or always when forced, destroys the
    // implementations nobody plays, least recently used first, until below the ceiling (all of
    // them when forced). The bytes freed; 0 when a check is already running.
    static int32_t FreeSoundMemory(bool force);
    // For a test of the memory check: the bytes in use come from inUse in place of the audio
    // layer's count (null: the layer's count again).
    static void SetMemoryInUseForTest(int32_t (*inUse)());
    // Data the sweep may free has appeared (opened, or let go of by its last user).
    static void NoteFreeable();
    // Destroys every open implementation: their sounds go with the audio system.
    static void CloseAll();

    SoundDataImpl* GetImpl() const { return mpImpl; }
    // Why the last open made no sound (the audio layer's reason and what it met), or empty. The
    // open says it once, naming the file, unless whoever found it said it already (a header
    // reader) or it is the audio system's absence rather than the data's fault.
    const String& GetOpenFailure() const { return mOpenFailure; }
    void SetOpenFailure(const String& reason, bool saidAlready = false)
    {
        mOpenFailure = reason;
        mbOpenFailureSaid = saidAlready;
    }
    bool IsOpenFailureSaid() const { return mbOpenFailureSaid; }
    // While one lives on a thread, the opens it makes leave their failure unsaid, the file's own
    // (a folder or a pipe where the sound should be) and the reader's alike: the caller says in
    // its own line why the sound cannot play (a dialog's line names its voice, the line and why).
    class FailureToldByCaller {
    public:
        FailureToldByCaller();
        ~FailureToldByCaller();
        FailureToldByCaller(const FailureToldByCaller&) = delete;
        FailureToldByCaller& operator=(const FailureToldByCaller&) = delete;

    private:
        FileWin32::QuietOpens mQuietOpens;
    };
    // Whether a caller on this thread tells the failures of the opens made now.
    static bool FailureIsToldByCaller();

    // Type operations 0, 3, 11, 13, 25, 30 and 39.
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                                 void* userData);
    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                            void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription* type,
                                                    MetaMemberDescription* member, void* userData);
    static int MetaOperation_Load(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);
    static int MetaOperation_Op30(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);
    static int MetaOperation_GetStatistics(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

    // The name its lines give: the one with an extension the game last asked for it by (a script's name is looked
    // for under other extensions too), or the file's own.
    const String& SaidName() const { return mAskedName.Empty() ? mName : mAskedName; }

    String mName;
    String mAskedName;
    SoundDataImpl* mpImpl = nullptr;
    int32_t mUseCount = 0;
    uint32_t mFlags = 0;
    int32_t mLastTicket = -1;
    HandleObjectInfo* mpHandleObjectInfo = nullptr;

private:
    void DestroyImpl();

    String mOpenFailure;
    bool mbOpenFailureSaid = false;

    alignas(std::max_align_t) unsigned char mImplStorage[kImplStorageBytes];
};
