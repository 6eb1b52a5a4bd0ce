/*
 * Implements one dialog line: changing it, comparing and hashing it, finding its voice and lip
 * sync, and playing it alone or in a chore. The setters end in Touch, which marks the record
 * modified and has a silent line's length worked out anew. The name is derived from the id, and
 * MetaOperation_Load turns such a name back into the id to find the record in the game's database.
 * PlayVoice and PerformInChore both prepare a controller with a subtitle before the voice is
 * handed over; the latter can also bind a lip-sync animation.
 */
#include "language/scripted/LanguageResource.h"

#include "animation/Animation.h"
#include "animation/ChoreResourceBinding.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Crc.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/LanguagePrefs.h"
#include "language/LanguageJoints.h"
#include "language/Subtitle.h"
#include "language/LineRecord.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/HandleObjectInfo.h"
#include "animation/PlaybackController.h"
#include "language/scripted/DialogInstanceID.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

#include <cstdlib>

// A ModRes creates a whole LanguageResource, but that one's own mpModRes stays null until
// GetModRes is called on it, so the nesting stops there.
LanguageResource::ModRes::ModRes() : mpResource(std::make_unique<LanguageResource>()) {}
LanguageResource::ModRes::~ModRes() = default;

LanguageResource::LanguageResource() = default;
LanguageResource::~LanguageResource() = default;

LanguageResource::LanguageResource(const LanguageResource& other) { CopyFrom(other); }

LanguageResource& LanguageResource::operator=(const LanguageResource& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// The editing state stays with its record: a copy starts without one.
void LanguageResource::CopyFrom(const LanguageResource& other)
{
    mId = other.mId;
    mName = other.mName;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    // The members are assigned directly, not through the setters, so the modified bits, checksum
    // and cached length arrive as they were; a setter would mark the copy as modified.
    mModified = other.mModified;
    mContentCRC = other.mContentCRC;
    mCachedLength = other.mCachedLength;
    mbLengthComputed = other.mbLengthComputed;
}

String LanguageResource::NameForId(int32_t id)
{
    String name = String::ConstructFromInt(id);
    name.Append(".langres");
    return name;
}

void LanguageResource::Touch()
{
    // A silent line's length is looked up by text and prefix, so a change makes the cached one
    // stale. Only bit 0 of mModified is the mark; the other bits are left alone.
    mbLengthComputed = false;
    mModified |= 1u;
}

// Id and name change together: 42 gives "42.langres". Writing mId alone would leave a name that
// leads to another record.
void LanguageResource::SetId(int32_t id)
{
    mId = id;
    mName = NameForId(id);
    Touch();
}

void LanguageResource::SetPrefix(const String& prefix)
{
    mPrefix = prefix;
    mPrefix.Trim();
    Touch();
}

void LanguageResource::SetText(const String& text)
{
    mText = text;
    NormalizeLineEnds(mText);
    mText.Trim();
    Touch();
}

void LanguageResource::SetAnimation(const String& animationName)
{
    mhAnimation.SetObjectByName(animationName);
    Touch();
}

void LanguageResource::SetVoiceData(const Handle<SoundData>& voice)
{
    mhVoiceData = voice;
    Touch();
}

void LanguageResource::SetShared(bool shared)
{
    mShared = shared;
    Touch();
}

void LanguageResource::SetAllowSharing(bool allow)
{
    mAllowSharing = allow;
    Touch();
}

void LanguageResource::SetNoAnim(bool noAnim)
{
    mbNoAnim = noAnim;
    Touch();
}

void LanguageResource::SetFlags(uint32_t flags)
{
    mFlags = Flags(int32_t(flags));
    Touch();
}

void LanguageResource::SetModified(bool modified)
{
    // Clearing the mark keeps the cached length, since no field has changed.
    if (modified)
        Touch();
    else
        mModified &= ~1u;
}

// Each chosen field goes through its setter, so it is trimmed or normalized as usual and marks the
// record modified; a mask of 0 changes nothing. Mask 0x3, for example, takes prefix and text. Id,
// name and mbNoAnim have no bit and stay as they are.
void LanguageResource::CopyFieldsFrom(const LanguageResource& source, uint32_t mask)
{
    if (mask & eCopyPrefix)
        SetPrefix(source.mPrefix);
    if (mask & eCopyText)
        SetText(source.mText);
    if (mask & eCopyAnimation)
        SetAnimation(source.mhAnimation.GetObjectName());
    if (mask & eCopyVoice)
        SetVoiceData(source.mhVoiceData);
    if (mask & eCopyFlags)
        SetFlags(source.mFlags.Get());
    if (mask & eCopyShared)
        SetShared(source.mShared);
    if (mask & eCopyAllowSharing)
        SetAllowSharing(source.mAllowSharing);
}

// Modified bits, checksum, cached length and editing state are left out, so a record that was only
// marked modified still equals its copy. The animation is compared by name, the voice by cache
// entry.
bool LanguageResource::Equals(const LanguageResource& other) const
{
    return mId == other.mId && mName == other.mName && mPrefix == other.mPrefix && mText == other.mText &&
           mhAnimation.GetObjectName() == other.mhAnimation.GetObjectName() &&
           mhVoiceData.GetHandleObjectInfo() == other.mhVoiceData.GetHandleObjectInfo() &&
           mShared == other.mShared && mAllowSharing == other.mAllowSharing && mbNoAnim == other.mbNoAnim &&
           mFlags == other.mFlags;
}

String LanguageResource::GetLipsyncAnimation() const
{
    if (mbNoAnim)
        return String();
    if (!mhAnimation.GetObjectName().Empty())
        return mhAnimation.GetObjectName();
    String name = String::ConstructFromInt(mId);
    name.Append(".anm");
    return name;
}

Handle<SoundData> LanguageResource::GetVoiceSoundData() const
{
    return LineRecord::FindVoice(mhVoiceData, String::ConstructFromInt(mId));
}

float LanguageResource::GetVoiceLength() const { return LineRecord::VoiceLength(GetVoiceSoundData()); }

float LanguageResource::GetLength()
{
    // Only a silent line looks up its length, and only once until the next Touch. The -1 is stored
    // first so that a length found for an earlier text does not survive a failed lookup.
    if (HasFlag(eIsSilent) && !mbLengthComputed) {
        mCachedLength = -1.0f;
        float seconds = 0.0f;
        if (LineRecord::FindLineLength(mText, mPrefix, seconds) && seconds > 0.0f)
            mCachedLength = seconds;
        mbLengthComputed = true;
    }
    if (mCachedLength > 0.0f)
        return mCachedLength;
    if (SoundData* data = GetVoiceSoundData().GetObject())
        return data->GetLength();
    const float perLetter = LanguagePrefs::GetFloat("Timed Text Seconds Per Letter", 0.075f);
    const float minimum = LanguagePrefs::GetFloat("Timed Text Min Seconds", 1.0f);
    // This counts the bytes of the raw text, markup included. With the defaults, 40 bytes give 3
    // seconds, while 10 bytes give 0.75 and are raised to the minimum of 1 second.
    const float estimate = float(mText.Length()) * perLetter;
    return estimate > minimum ? estimate : minimum;
}

uint32_t LanguageResource::ComputeContentCRC()
{
    uint32_t crc = 0;
    // Each call continues from the checksum so far, so the order of the fields is part of the
    // result; reordering them would give other values for the same line.
    auto add = [&crc](const String& text) { crc = CRC32(crc, text.Data(), text.Length()); };
    add(mText);
    add(mPrefix);
    add(mhAnimation.GetObjectName());
    add(mhVoiceData.GetObjectName());
    // The eleven bytes are laid out by hand: the id in 0 to 3, the three switches in 4 to 6, the
    // flags in 7 to 10. This keeps struct padding and the host's byte order out of the checksum.
    uint8_t tail[11];
    StoreU32LE(tail, uint32_t(mId));
    tail[4] = mShared ? 1 : 0;
    tail[5] = mAllowSharing ? 1 : 0;
    tail[6] = mbNoAnim ? 1 : 0;
    StoreU32LE(tail + 7, mFlags.Get());
    mContentCRC = CRC32(crc, tail, sizeof(tail));
    return mContentCRC;
}

LanguageResource::ModRes* LanguageResource::GetModRes(bool reset)
{
    // A reset destroys the previous state, so a pointer from an earlier call is no longer valid.
    // The record keeps ownership of what it returns.
    if (reset || mpModRes == nullptr)
        mpModRes = std::make_unique<ModRes>();
    return mpModRes.get();
}

int LanguageResource::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                              void* userData)
{
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    auto* record = static_cast<LanguageResource*>(object);
    // The name must always match the id, whichever way the record went.
    const uint32_t modified = record->mModified;
    // SetId also marks the record modified, which loading or saving alone must not do, so the bits
    // are put back afterwards. The cached length stays invalidated.
    record->SetId(record->mId);
    record->mModified = modified;
    return result;
}

int LanguageResource::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                              void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(userData) = static_cast<LanguageResource*>(object)->GetLength();
    return eMetaOp_Succeed;
}

int LanguageResource::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData)
{
    if (object == nullptr)
        return eMetaOp_NothingDone;
    return static_cast<LanguageResource*>(object)->PerformInChore(static_cast<ChoreResourceBinding*>(userData));
}

int LanguageResource::MetaOperation_Load(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* request = static_cast<ResourceLoadRequest*>(userData);
    if (request == nullptr)
        return eMetaOp_Fail;
    // The result code says only that the request was handled; mbLoaded tells whether a record was
    // found. Clearing both fields first makes the early return without a database a plain miss.
    request->mbLoaded = false;
    request->mpObject = nullptr;
    const Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    LanguageDatabase* database = LanguageDatabase::GetUsable(game);
    if (database == nullptr)
        return eMetaOp_Succeed;
    // For "42.langres" atoi stops at the dot and gives 42, the reverse of NameForId.
    const int32_t id = int32_t(std::atoi(request->mFileName.CStr()));
    Ptr<LanguageResource> record = database->FindResource(id);
    if (record.Get() != nullptr) {
        // The record lives inside the database: whoever locks the record holds the database.
        request->mpObject = record.Get();
        request->mpWholeEntry = game.GetHandleObjectInfo();
        request->mbLoaded = true;
    } else {
        ConsoleLine(0, nullptr) << "Warning, attempting to load non-existent language resource with id: " << id;
    }
    return eMetaOp_Succeed;
}

Ptr<PlaybackController> LanguageResource::PlayVoice(float contribution)
{
    Ptr<PlaybackController> controller;
    Handle<SoundData> voice = GetVoiceSoundData();
    SoundData* data = voice.GetObject();
    // Without a loadable voice no controller is created, and the caller gets an empty pointer.
    if (data == nullptr)
        return controller;
    controller = new PlaybackController();
    if (controller.Get() == nullptr)
        return controller;
    controller->mFlags.Set(PlaybackController::eVoice);
    controller->mLength = data->GetLength();
    controller->mName = Symbol(voice.GetObjectName());
    controller->SetContribution(contribution);
    // The older dialogs' timed text of a voice played alone: a sequence of its own.
    Subtitle::CreateForLine(controller.Get(), GetName(), Subtitle::eBeginsSequence | Subtitle::eEndsSequence, String());
    // Flags, length, name, contribution and subtitle are all set before playback starts; the sound
    // is then started under the running controller.
    controller->Play();
    Sound::PlayUnder(voice, controller.Get(), true);
    return controller;
}

int LanguageResource::PerformInChore(ChoreResourceBinding* binding)
{
    PlaybackController* controller = binding != nullptr ? binding->GetResourceController() : nullptr;
    if (controller == nullptr)
        return eMetaOp_NothingDone;
    controller->SetPriority(10000);
    controller->mFlags.Set(PlaybackController::eVoice);

    const int32_t instance = LanguageJoints::Get().GetCurrentDialogInstanceID();
    // -1 means that there is no current instance, the same value a fresh DialogInstanceID holds,
    // so nothing is attached then.
    if (instance != -1) {
        static const Symbol sDialogInstance("dialog_instance");
        auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New());
        if (id != nullptr) {
            id->mID = instance;
            controller->AddObjData(id, sDialogInstance);
        }
    }

    const uint32_t choreFlags = uint32_t(binding->GetResourceFlags());
    // This comes before the check for silence, so a silent line gets its subtitle too.
    if (Subtitle* subtitle =
            Subtitle::CreateForLine(controller, mName, LineRecord::SubtitleFlags(choreFlags), binding->GetChoreName()))
        subtitle->mbInChore = true;

    const bool silent = HasFlag(eIsSilent);
    // Either of the two chore flags, or a silent line, leaves out the lip sync. The voice further
    // down depends on silence alone, so these flags do not mute it here.
    if (!(choreFlags & 0x2) && !(choreFlags & 0x400) && !silent) {
        const String animation = GetLipsyncAnimation();
        // The animation resource's own perform operation binds the lip sync; none, none played.
        if (MetaClassDescription* type = MetaClassDescription::FindByExtension("anm"); type != nullptr &&
                                                                                      !animation.Empty()) {
            HandleBase handle;
            handle.SetObjectByName(animation, type);
            // When the animation cannot be had, the line goes on without lip sync; the result of
            // the animation's own operation is not looked at either.
            if (void* object = handle.GetHandleObjectPointer())
                Meta::PerformOperation(object, type, nullptr, eMetaOp_AddToChoreInst, binding);
        }
    }

    if (!silent)
        LineRecord::PerformVoice(GetVoiceSoundData(), binding);
    // Success is returned even if no animation or voice was found, because the controller has
    // already been set up for the line.
    return eMetaOp_Succeed;
}
