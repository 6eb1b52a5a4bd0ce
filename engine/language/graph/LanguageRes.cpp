/*
 * Stores, resolves and plays single dialog lines. A cache request for a line's name is parsed back
 * to its id, looked up in the language databases and answered with a pointer to the record inside
 * its database; attaching then ties record and cache entry together until the record is destroyed.
 * Text reads go through either an exact or a best-scoring localization, and text writes reset the
 * stored length that GetLength may later derive again. In a chore, the line's subtitle, lip-sync
 * and voice are bound to one playback controller.
 */
#include "language/graph/LanguageRes.h"

#include "animation/Animation.h"
#include "animation/ChoreResourceBinding.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/LanguagePrefs.h"
#include "language/graph/LanguageResID.h"
#include "language/Subtitle.h"
#include "language/LineRecord.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

#include <cstdint>

namespace {

// The leading decimal digits of a name as an unsigned id: ids with the project's top bits set
// pass the signed range, so they are read unsigned. 0 when there are none or they overflow.
uint32_t LeadingRecordID(const String& name)
{
    // "2101249.lang" gives 2101249, because reading stops at the dot. A name without leading
    // digits gives 0, the id that means no record.
    const char* p = name.CStr();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+')
        ++p;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        // Testing after each digit keeps the 64-bit sum from wrapping, however long the name is:
        // "4294967295" passes, "4294967296" gives 0.
        if (value > UINT32_MAX)
            return 0;
    }
    return uint32_t(value);
}

}  // namespace

const String& LanguageRes::EmptyText()
{
    static const String sEmpty;
    return sEmpty;
}

LanguageRes::LanguageRes() { Clear(); }

LanguageRes::LanguageRes(const LanguageRes& other) { CopyFrom(other); }

LanguageRes& LanguageRes::operator=(const LanguageRes& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

LanguageRes::~LanguageRes() { Detach(); }

void LanguageRes::CopyFrom(const LanguageRes& other)
{
    // The cache entry and mRuntimeState are left out on purpose: they belong to the object and not
    // to the line, so an assigned-to record keeps its own. A field added to the class must be
    // added here too, or copies lose it.
    mID = other.mID;
    mFlags = other.mFlags;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mLocalData = other.mLocalData;
    mLengthOverride = other.mLengthOverride;
}

void LanguageRes::Detach()
{
    // Runs from the destructor, while the entry can still be compared with this record. An entry
    // that presents some other object keeps its state, and only the reference to it is dropped.
    HandleObjectInfo* entry = mpCacheEntry.GetHandleObjectInfo();
    if (entry == nullptr)
        return;
    // The entry may present this record: it must not keep pointing at it.
    if (entry->GetObject() == this) {
        // All three steps come before the reference is released, since the entry is reached
        // through it. Handles that outlive the record then find an entry without an object that
        // asks for a new load.
        entry->SetNonPurgable(false);
        entry->MarkNeedsLoad();
        entry->SetObject(nullptr);
    }
    mpCacheEntry.Detach();
}

String LanguageRes::NameForID(uint32_t id)
{
    String name = String::ConstructFromUnsigned(id);
    name.Append(".lang");
    return name;
}

String LanguageRes::GetName() const { return NameForID(mID); }

void LanguageRes::Clear()
{
    // Resets the line's content only; an attached cache entry and mRuntimeState stay as they are.
    mID = 0;
    mFlags = Flags();
    mhAnimation.Reset();
    mhVoiceData.Reset();
    mLocalData.ClearElements();
    mLengthOverride = 0.0f;
}

void LanguageRes::SetAnimation(const Handle<Animation>& animation)
{
    if (mhAnimation.GetHandleObjectInfo() != animation.GetHandleObjectInfo())
        mhAnimation = animation;
}

void LanguageRes::SetVoiceData(const Handle<SoundData>& voice)
{
    if (mhVoiceData.GetHandleObjectInfo() != voice.GetHandleObjectInfo())
        mhVoiceData = voice;
}

// The top 11 bits are compared: id 2101249 shifted right by 21 is 1, so it belongs to project 1.
// While no project is set, the current id is 0 and only ids below 2097152 match.
bool LanguageRes::IsCurrentProject() const { return (mID >> 21) == GetCurrentLanguageProjectID(); }

LanguageResLocal* LanguageRes::GetLocal(const LocalizeInfo& info, bool create)
{
    for (LanguageResLocal& local : mLocalData) {
        if (local.mLocalInfo == info)
            return &local;
    }
    if (!create)
        return nullptr;
    LanguageResLocal added;
    added.mLocalInfo = info;
    // The old size is the new element's index. If the append did not grow the array, null is
    // returned instead of a pointer past its end. The pointer leads into mLocalData, so don't keep
    // it across later additions or removals.
    const int before = mLocalData.GetSize();
    mLocalData.AppendElement(added);
    return mLocalData.GetSize() > before ? &mLocalData[before] : nullptr;
}

const LanguageResLocal* LanguageRes::FindBestLocal(const LocalizeInfo& info) const
{
    const LanguageResLocal* best = nullptr;
    int bestScore = 0;
    for (const LanguageResLocal& local : mLocalData) {
        const int score = local.mLocalInfo.MatchScore(info);
        // Starting from 0 with a strict comparison rejects entries that don't match at all. With
        // scores 0, 2, 2 the second entry wins.
        if (score > bestScore) {
            best = &local;
            bestScore = score;
        }
    }
    return best;
}

const String& LanguageRes::GetPrefix(const LocalizeInfo& info, bool exact) const
{
    // Casting const away changes nothing here, because GetLocal with create false only searches.
    // The reference returned leads into the entry, so a later SetPrefix or RemoveLocal affects it.
    const LanguageResLocal* local = exact ? const_cast<LanguageRes*>(this)->GetLocal(info, false) : FindBestLocal(info);
    return local != nullptr ? local->mPrefix : EmptyText();
}

const String& LanguageRes::GetText(const LocalizeInfo& info, bool exact) const
{
    const LanguageResLocal* local = exact ? const_cast<LanguageRes*>(this)->GetLocal(info, false) : FindBestLocal(info);
    return local != nullptr ? local->mText : EmptyText();
}

void LanguageRes::SetPrefix(const String& prefix, const LocalizeInfo& info)
{
    // The entry is created before the value is compared, so even an empty prefix leaves a new
    // localization behind.
    LanguageResLocal* local = GetLocal(info, true);
    if (local == nullptr)
        return;
    String cleaned = prefix;
    cleaned.Trim();
    cleaned.ToUpper();
    // Given " bob ", the cleaned value is "BOB"; a stored "Bob" counts as equal and keeps its
    // spelling.
    if (!local->mPrefix.EqualsNoCase(std::string_view(cleaned.Data(), cleaned.Length())))
        local->mPrefix = cleaned;
}

void LanguageRes::SetText(const String& text, const LocalizeInfo& info)
{
    LanguageResLocal* local = GetLocal(info, true);
    if (local == nullptr)
        return;
    String cleaned = text;
    // Cleaning comes before the comparison, so a text that differs only in line ends or outer
    // blanks counts as unchanged and keeps the length override.
    NormalizeLineEnds(cleaned);
    cleaned.Trim();
    if (!(cleaned == local->mText)) {
        local->mText = cleaned;
        // The override may have been read from the old text. There is one per record, so a change
        // in any localization clears it for all of them.
        mLengthOverride = 0.0f;
    }
}

bool LanguageRes::RemoveLocal(const LocalizeInfo& info)
{
    for (int i = 0; i < mLocalData.GetSize(); ++i) {
        if (mLocalData[i].mLocalInfo == info) {
            // Removal shifts the later elements, so the loop must not go on with this index; it
            // returns at once.
            mLocalData.RemoveElement(i);
            return true;
        }
    }
    return false;
}

void LanguageRes::CollectLocalizeInfos(Set<LocalizeInfo>& infos) const
{
    for (const LanguageResLocal& local : mLocalData)
        infos.insert(local.mLocalInfo);
}

Handle<Animation> LanguageRes::GetLipsyncAnimation() const
{
    if (HasFlag(eNoAnim))
        return Handle<Animation>();
    if (!mhAnimation.GetObjectName().Empty())
        return mhAnimation;
    // This handle is built from the name alone and not checked, so callers must test its object
    // before use, as PerformInChore does.
    String name = String::ConstructFromUnsigned(mID);
    name.Append(".anm");
    return Handle<Animation>(name);
}

Handle<SoundData> LanguageRes::GetVoiceSoundData() const
{
    return LineRecord::FindVoice(mhVoiceData, String::ConstructFromUnsigned(mID));
}

float LanguageRes::GetVoiceLength() const { return LineRecord::VoiceLength(GetVoiceSoundData()); }

float LanguageRes::EstimateLength(const LocalizeInfo& info) const
{
    const LanguageResLocal* local = FindBestLocal(info);
    const float letters = local != nullptr ? float(local->mText.Length()) : 0.0f;
    // With the default values, 40 bytes give 3.0 seconds, while 10 bytes give 0.75 and are raised
    // to 1.0. A record without a matching entry counts 0 letters and gets the minimum.
    const float estimate = letters * LanguagePrefs::GetFloat("Timed Text Seconds Per Letter", 0.075f);
    const float minimum = LanguagePrefs::GetFloat("Timed Text Min Seconds", 1.0f);
    return estimate > minimum ? estimate : minimum;
}

void LanguageRes::ComputeLengthOverride(const LocalizeInfo& info)
{
    const LanguageResLocal* local = FindBestLocal(info);
    if (local == nullptr || !HasFlag(eIsSilent))
        return;
    // An override that is already set is kept; the small tolerance treats values next to zero as
    // unset.
    if (mLengthOverride < -0.000001f || mLengthOverride > 0.000001f)
        return;
    float seconds = 0.0f;
    if (LineRecord::FindLineLength(local->mText, local->mPrefix, seconds) && seconds > 0.0f)
        mLengthOverride = seconds;
}

float LanguageRes::GetLength(const LocalizeInfo& info)
{
    // Must come first, since it may fill the override tested next. This is also why asking for a
    // length can change the record.
    ComputeLengthOverride(info);
    if (mLengthOverride > 0.0f)
        return mLengthOverride;
    if (SoundData* data = GetVoiceSoundData().GetObject())
        return data->GetLength();
    return EstimateLength(info);
}

int LanguageRes::PerformInChore(ChoreResourceBinding* binding)
{
    PlaybackController* controller = binding != nullptr ? binding->GetResourceController() : nullptr;
    if (controller == nullptr)
        return eMetaOp_NothingDone;
    controller->SetPriority(10000);
    controller->mFlags.Set(PlaybackController::eVoice);

    const uint32_t choreFlags = uint32_t(binding->GetResourceFlags());
    // Created ahead of the silence test, so a silent line can still show its subtitle.
    if (Subtitle* subtitle = Subtitle::CreateForLine(controller, GetName(), LineRecord::SubtitleFlags(choreFlags),
                                                     binding->GetChoreName()))
        subtitle->mbInChore = true;

    const bool silent = HasFlag(eIsSilent);
    // Flag bit 0x2 holds back only the lip-sync animation; the voice below depends on silence
    // alone.
    if (!(choreFlags & 0x2) && !silent) {
        Handle<Animation> animation = GetLipsyncAnimation();
        if (Animation* object = animation.GetObject())
            Meta::PerformOperation(object, GetMetaClassDescription<Animation>(), nullptr, eMetaOp_AddToChoreInst,
                                   binding);
    }
    if (!silent)
        LineRecord::PerformVoice(GetVoiceSoundData(), binding);
    return eMetaOp_Succeed;
}

void LanguageRes::AttachToEntry(HandleObjectInfo* entry)
{
    // The previous entry is unpinned before it is replaced, or it would stay in the cache for
    // good. Attaching the same entry again skips this, and null just lets go of the old one.
    if (HandleObjectInfo* old = mpCacheEntry.GetHandleObjectInfo(); old != nullptr && old != entry)
        old->SetNonPurgable(false);
    mpCacheEntry = entry;
    if (entry != nullptr)
        entry->SetNonPurgable(true);
}

int LanguageRes::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    static_cast<LanguageRes*>(object)->AttachToEntry(static_cast<HandleObjectInfo*>(userData));
    return eMetaOp_Succeed;
}

int LanguageRes::MetaOperation_LoadDependencies(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    auto* record = static_cast<LanguageRes*>(object);
    // A failed entry stays failed: asking again would repeat the failing read.
    for (HandleBase* handle : {static_cast<HandleBase*>(&record->mhAnimation),
                               static_cast<HandleBase*>(&record->mhVoiceData)}) {
        // Lines without an explicit animation or voice have empty names and are skipped; the names
        // derived from the id are not loaded here.
        if (!handle->GetObjectName().Empty() && !handle->IsLoaded() && !handle->HasFailed())
            handle->GetHandleObjectPointer();
    }
    return eMetaOp_Succeed;
}

int LanguageRes::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                              void* userData)
{
    if (object == nullptr)
        return eMetaOp_NothingDone;
    return static_cast<LanguageRes*>(object)->PerformInChore(static_cast<ChoreResourceBinding*>(userData));
}

int LanguageRes::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto* record = static_cast<LanguageRes*>(object);
    // Stays 0 when no database is found for the id, and the operation still succeeds.
    float length = 0.0f;
    Ptr<LanguageDB> database;
    LanguageDB::FindRecord(record->mID, database);
    if (database.Get() != nullptr)
        length = record->GetLength(*database->GetLocalizeInfo(*record));
    *static_cast<float*>(userData) = length;
    return eMetaOp_Succeed;
}

int LanguageRes::MetaOperation_Load(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* request = static_cast<ResourceLoadRequest*>(userData);
    if (request == nullptr)
        return eMetaOp_Fail;
    // Cleared first, so a failed look-up leaves a definite answer. The operation succeeds even
    // then, and the caller has to read mbLoaded to learn whether a record was found.
    request->mbLoaded = false;
    request->mpObject = nullptr;
    const uint32_t id = LeadingRecordID(request->mFileName);
    Ptr<LanguageDB> database;
    if (LanguageRes* record = LanguageDB::FindRecord(id, database)) {
        request->mpObject = record;
        request->mbLoaded = true;
        // The record lives inside its dialog graph: whoever locks the record holds the graph.
        const String owner = database != nullptr ? database->GetOwnerDlgName() : String();
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        if (!owner.Empty() && cache != nullptr) {
            // Only a graph that is already cached with its object is linked; this look-up is not
            // meant to load one.
            const Ptr<HandleObjectInfo> graph = cache->FindCachedObject(owner);
            if (graph.Get() != nullptr && graph->GetObject() != nullptr)
                request->mpWholeEntry = graph.Get();
        }
    } else {
        ConsoleLine(0, nullptr) << "Warning, attempting to load non-existent language resource with id: " << id;
    }
    return eMetaOp_Succeed;
}
