/*
 * Opens the audio layer's sound behind a sound resource when it is first needed and frees it
 * again. EnsureOpen builds an implementation inside the record; AddUser and RemoveUser count the
 * channels on it, and FreeSoundMemory walks the shared open list and destroys those whose count is
 * 0, so one record may open and close many times. The meta operations at the end find the file,
 * make the record and forward to these methods.
 */
#include "sound/SoundData.h"

#include "sound/SoundDataImpl.h"
#include "sound/SoundLocks.h"
#include "sound/SoundMeta.h"
#include "sound/Sound.h"
#include "sound/SoundSystem.h"

#include "animation/ChoreResourceBinding.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/FileSysBase.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

#include "audio/AudioMemory.h"

#include <new>

// EnsureOpen builds the implementation in place in mImplStorage, so one that outgrows it needs a
// larger kImplStorageBytes.
static_assert(sizeof(SoundDataPlainImpl) <= SoundData::kImplStorageBytes, "the plain implementation fits its room");
static_assert(sizeof(SoundDataAudImpl) <= SoundData::kImplStorageBytes, "the audio-file implementation fits its room");
static_assert(sizeof(SoundDataVoxImpl) <= SoundData::kImplStorageBytes, "the voice-clip implementation fits its room");

namespace {

// A sweep destroys implementations, which may sweep again: the nested one does nothing.
bool gSweeping = false;
// The last sweep walked the whole open list and found nothing it may free; until data is opened
// or let go of by its last user, another would find the same, so none walks it again.
bool gNothingToFree = false;

} // namespace

SoundData::~SoundData()
{
    // Nothing plays the data once it goes, busy or not.
    DestroyImpl();
}

void SoundData::DestroyImpl()
{
    if (mpImpl == nullptr)
        return;
    // Built with placement new: the destructor is called by hand, and the null lets EnsureOpen
    // build again in the same storage.
    mpImpl->~SoundDataImpl();
    mpImpl = nullptr;
}

namespace {
// A count and not a flag, so the objects nest: with two alive, the end of the inner one leaves 1
// and failures stay unsaid.
thread_local int tFailuresToldByCaller = 0;
}

SoundData::FailureToldByCaller::FailureToldByCaller() { ++tFailuresToldByCaller; }

SoundData::FailureToldByCaller::~FailureToldByCaller() { --tFailuresToldByCaller; }

bool SoundData::FailureIsToldByCaller() { return tFailuresToldByCaller > 0; }

void SoundData::EnsureOpen()
{
    // An implementation whose open failed also stops here. The file is not tried again until
    // something destroys it, and the sweep does not: without a sound it is not on the open list.
    if (mpImpl != nullptr)
        return;
    FreeSoundMemory(false);
    if (FileSysBase* fs = FileSysBase::Get())
        fs->RequestFileData(mName, 0);
    // Only the exact end of the name counts, whatever folder the file lies in.
    SoundDataImpl* impl;
    if (mName.EndsWith("vox"))
        impl = new (mImplStorage) SoundDataVoxImpl();
    else if (mName.EndsWith("aud"))
        impl = new (mImplStorage) SoundDataAudImpl();
    else
        impl = new (mImplStorage) SoundDataPlainImpl();
    // Both links are set before Open: it leaves failure reasons through mpOwner, and once the
    // sound is listed a sweep finds the record by mpOwner and destroys through mpImpl.
    impl->mpOwner = this;
    mpImpl = impl;
    // Cleared before Open and not after, because Open may set both the reason and the mark that it
    // was already said.
    SetOpenFailure(String());
    impl->Open(mName, &mFlags);
    if (impl->mpSound == nullptr) {
        if (mOpenFailure.Empty())
            mOpenFailure = "its header cannot be read";
        // Every path that plays the data comes here first: a chore's as well as a script's.
        if (!mbOpenFailureSaid && GetAudioSystem() != nullptr && tFailuresToldByCaller == 0) {
            ConsoleLine(0, nullptr) << "Sound \"" << SaidName() << "\" cannot play: " << mOpenFailure;
            mbOpenFailureSaid = true;
        }
    }
}

float SoundData::GetLength()
{
    // Asking the length can open the file. A voice clip then answers from its loaded data even
    // when no sound could be made; the other kinds give 0.
    EnsureOpen();
    return mpImpl ? mpImpl->GetLength() : 0.0f;
}

audio::Sound* SoundData::GetLibrarySound()
{
    // The implementation owns the sound: the pointer is good only until a close, or a sweep while
    // the data has no user.
    EnsureOpen();
    return mpImpl ? mpImpl->mpSound : nullptr;
}

void SoundData::Close()
{
    if (mFlags & eBusy)
        return;
    DestroyImpl();
    FreeSoundMemory(false);
}

bool SoundData::AddUser(bool reported)
{
    if (mpImpl != nullptr) {
        // Two channels may share a stream: counts 0 and 1 pass, and the third call finds 2 and is
        // refused uncounted. Samples have no such limit.
        if (mUseCount > 1 && mpImpl->mbIsStream) {
            if (!reported)
                ConsoleLine(0, nullptr) << "Sound \"" << SaidName() << "\" is streamed multiple times!";
            return false;
        }
        if (mpImpl->mpSound != nullptr)
            mpImpl->MoveToTail();
    }
    ++mUseCount;
    return true;
}

void SoundData::RemoveUser(const PlaybackController* controller)
{
    // A channel whose start was refused stops all the same: the count never goes below 0.
    const int32_t before = mUseCount;
    if (mUseCount > 0)
        --mUseCount;
    if (before == 1)
        NoteFreeable();
    // Only a voice controller's data is freed at once; other sounds stay open for the next play
    // until a sweep needs their memory.
    if (before == 1 && controller != nullptr && controller->HasAny(PlaybackController::eVoice) && !(mFlags & eBusy)) {
        DestroyImpl();
        FreeSoundMemory(false);
    }
}

bool SoundData::PerformInChore(ChoreResourceBinding* binding)
{
    PlaybackController* controller = binding != nullptr ? binding->GetResourceController() : nullptr;
    if (controller == nullptr)
        return false;
    // The handle is made from what MetaOperation_SetHandleObjectInfo stored, so that operation has
    // to come first.
    Handle<SoundData> data(mpHandleObjectInfo);
    static const Symbol sPitch("pitch");
    // The sound stays in the controller's object list, which owns it from then on.
    return Sound::PlayUnder(data, controller, true, binding->FindResourceControlValue(sPitch)) != nullptr;
}

namespace {

int32_t (*gMemoryInUseForTest)() = nullptr;

// The audio layer's sound memory in use, in bytes.
int32_t SoundMemoryInUse()
{
    if (gMemoryInUseForTest != nullptr)
        return gMemoryInUseForTest();
    int32_t current = 0;
    int32_t most = 0;
    audio::MemoryGetStats(&current, &most);
    return current;
}

} // namespace

void SoundData::SetMemoryInUseForTest(int32_t (*inUse)())
{
    gMemoryInUseForTest = inUse;
    gNothingToFree = false;
}

void SoundData::NoteFreeable() { gNothingToFree = false; }

int32_t SoundData::FreeSoundMemory(bool force)
{
    os::CriticalSectionLock memoryLock(SoundLocks::SoundMemoryCheck());
    // Only the thread already holding the lock can find this set, when destroying an
    // implementation leads back here; another thread waits above.
    if (gSweeping)
        return 0;
    gSweeping = true;
    const int32_t before = SoundMemoryInUse();
    int32_t after = before;
    // While gNothingToFree is set, even a forced check skips the walk.
    if ((before > kSoundMemoryCeiling || force) && !gNothingToFree) {
        os::CriticalSectionLock listLock(SoundLocks::SoundDataList());
        SoundDataImpl* impl = SoundDataImpl::GetOpenList().GetHead();
        bool freeable = false;
        while (impl != nullptr) {
            // Taken first, because DestroyImpl unlinks impl and ends its life.
            SoundDataImpl* next = SoundDataImpl::OpenList::Next(impl);
            SoundData* owner = impl->mpOwner;
            if (owner->mUseCount == 0) {
                if (!(owner->mFlags & eBusy))
                    owner->DestroyImpl();
                else
                    freeable = true;  // later, once it is no longer busy
                after = SoundMemoryInUse();
                // Starting at 13,000,000 bytes, freeing 500,000 leaves 12,500,000, under the
                // ceiling of 12,582,912: an unforced walk stops and 500,000 is returned.
                if (after < kSoundMemoryCeiling && !force) {
                    freeable = true;  // the rest of the list was not looked at
                    break;
                }
            }
            impl = next;
        }
        gNothingToFree = !freeable;
    }
    gSweeping = false;
    return before - after;
}

void SoundData::CloseAll()
{
    os::CriticalSectionLock listLock(SoundLocks::SoundDataList());
    gNothingToFree = false;
    // Destroying unlinks the head, which ends the loop; busy data and data with users go too. The
    // list lock is taken again inside, so it has to be re-entrant.
    while (SoundDataImpl* impl = SoundDataImpl::GetOpenList().GetHead())
        impl->mpOwner->DestroyImpl();
}

int SoundData::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData)
{
    static_cast<SoundData*>(object)->mpHandleObjectInfo = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

int SoundData::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData)
{
    return static_cast<SoundData*>(object)->PerformInChore(static_cast<ChoreResourceBinding*>(userData))
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int SoundData::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(userData) = static_cast<SoundData*>(object)->GetLength();
    return eMetaOp_Succeed;
}

int SoundData::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void*)
{
    // The operation succeeds even when the open fails; the reason stays with the data.
    static_cast<SoundData*>(object)->EnsureOpen();
    return eMetaOp_Succeed;
}

int SoundData::MetaOperation_Load(void*, MetaClassDescription* type, MetaMemberDescription*, void* userData)
{
    auto* request = static_cast<ResourceLoadRequest*>(userData);
    FileSysBase* fs = FileSysBase::Get();
    if (request == nullptr || type == nullptr || fs == nullptr)
        return eMetaOp_Fail;
    request->mbLoaded = false;
    request->mpObject = nullptr;
    String found;
    if (fs->ExistFile(request->mFileName)) {
        found = request->mFileName;
    } else {
        // With no "hit.ogg" on disk, "hit.vox" is tried, then "hit.aud", "hit.wav" and "hit.mid";
        // the first that exists wins.
        for (const char* extension : SoundData::kFallbackExtensions) {
            String candidate = request->mFileName;
            candidate.SetExtension(extension);
            if (fs->ExistFile(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.Empty())
        return eMetaOp_Fail;
    auto* sound = static_cast<SoundData*>(type->New());
    if (sound == nullptr)
        return eMetaOp_Fail;
    // The name found, not the one asked for: EnsureOpen picks the implementation by its ending, so
    // "hit.wav" found as "hit.vox" opens as a voice clip.
    sound->mName = found;
    request->mpObject = sound;
    request->mbLoaded = true;
    return eMetaOp_Succeed;
}

int SoundData::MetaOperation_Op30(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData != nullptr)
        *static_cast<int32_t*>(userData) = 0;
    return eMetaOp_Succeed;
}

int SoundData::MetaOperation_GetStatistics(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData)
{
    auto* statistics = static_cast<PropertySet*>(userData);
    if (statistics == nullptr)
        return eMetaOp_Fail;
    static const Symbol sCount("Number of Sounds");
    static const Symbol sLength("Sound Length");
    // Both totals start at 0 for a set without these keys; sounds of 1.5 and 2 seconds bring them
    // to 2 and 3.5. GetLength opens each sound it measures.
    int32_t count = 0;
    statistics->GetKeyValue(sCount, count);
    statistics->SetKeyValue(sCount, count + 1);
    float length = 0.0f;
    statistics->GetKeyValue(sLength, length);
    statistics->SetKeyValue(sLength, length + static_cast<SoundData*>(object)->GetLength());
    return eMetaOp_Succeed;
}
