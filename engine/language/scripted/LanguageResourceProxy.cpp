#include "language/scripted/LanguageResourceProxy.h"

#include "foundation/ConsoleLine.h"
#include "language/scripted/LanguageDatabase.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/SerializedVersionInfo.h"

#include <algorithm>
#include <memory>

namespace {
// The innermost live batch.
thread_local LanguageResourceProxy::InitializeBatch* tBatch = nullptr;
// Records a batch steps over before it searches: the ids of one file mostly follow each other.
constexpr int kStepsBeforeSearch = 8;

// Orders the keys by id, those of one id in the order they were read. A file gives them as a
// few ascending runs (one per kind of element), so neighbouring runs are merged until one is left.
template <class Entry>
void OrderByID(std::vector<Entry>& entries)
{
    auto less = [](const Entry& a, const Entry& b) { return a.mID < b.mID; };
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < entries.size(); ++i) {
        if (less(entries[i], entries[i - 1]))
            bounds.push_back(i);
    }
    bounds.push_back(entries.size());
    if (bounds.size() <= 2)
        return;
    std::vector<Entry> merged(entries.size());
    std::vector<size_t> next;
    while (bounds.size() > 2) {
        next.assign(1, 0);
        // Runs r and r + 1 become one; a last run without a partner is copied as it is.
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const auto begin = entries.begin() + long(bounds[r]);
            const auto middle = entries.begin() + long(bounds[r + 1]);
            const size_t end = r + 2 < bounds.size() ? bounds[r + 2] : bounds[r + 1];
            std::merge(begin, middle, middle, entries.begin() + long(end), merged.begin() + long(bounds[r]), less);
            next.push_back(end);
        }
        entries.swap(merged);
        bounds.swap(next);
    }
}

void ReportNoDatabase(const char* where)
{
    ConsoleLine(0, nullptr) << "Error in LanguageResourceProxy::" << where << "(), cannot open game language database";
}
}  // namespace

LanguageResourceProxy::LanguageResourceProxy(const LanguageResourceProxy& other) { CopyFields(other); }

LanguageResourceProxy& LanguageResourceProxy::operator=(const LanguageResourceProxy& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

void LanguageResourceProxy::CopyFields(const LanguageResourceProxy& other)
{
    mLangID = other.mLangID;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
}

void LanguageResourceProxy::TakeRecord(const LanguageResource& record)
{
    mPrefix = record.mPrefix;
    mText = record.mText;
    mShared = record.mShared;
    mAllowSharing = record.mAllowSharing;
    mbNoAnim = record.mbNoAnim;
    mFlags = record.mFlags.Get();
    if (!record.mhAnimation.IsEmpty())
        mhAnimation = record.mhAnimation.GetObjectName();
    else if (!mhAnimation.Empty())
        mhAnimation.Clear();
    if (mhVoiceData.GetHandleObjectInfo() != record.mhVoiceData.GetHandleObjectInfo())
        mhVoiceData = record.mhVoiceData;
}

void LanguageResourceProxy::ClearCopy()
{
    mPrefix = String();
    mText = String();
    mShared = false;
    mAllowSharing = false;
    mbNoAnim = false;
    mFlags = 0;
    mhAnimation = String();
    mhVoiceData.Reset();
}

void LanguageResourceProxy::Initialize(const Handle<LanguageDatabase>& database)
{
    LanguageDatabase* usable = LanguageDatabase::GetUsable(database);
    if (usable == nullptr)
        usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (usable == nullptr) {
        ReportNoDatabase("Initialize");
        return;
    }
    if (Ptr<LanguageResource> record = usable->FindResource(mLangID); record.Get() != nullptr)
        TakeRecord(*record);
}

void LanguageResourceProxy::RefreshFromDB()
{
    LanguageDatabase* usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (usable == nullptr) {
        ReportNoDatabase("RefreshFromDB");
        return;
    }
    if (Ptr<LanguageResource> record = usable->FindResource(mLangID); record.Get() != nullptr)
        TakeRecord(*record);
    else
        ClearCopy();
}

Ptr<LanguageResource> LanguageResourceProxy::GetRecord() const
{
    LanguageDatabase* usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    return usable != nullptr ? usable->FindResource(mLangID) : Ptr<LanguageResource>();
}

String LanguageResourceProxy::GetPrefix(bool refresh)
{
    if (refresh)
        RefreshFromDB();
    return mPrefix;
}

String LanguageResourceProxy::GetText(bool refresh)
{
    if (refresh)
        RefreshFromDB();
    return mText;
}

bool LanguageResourceProxy::IsShared()
{
    RefreshFromDB();
    return mShared;
}

void LanguageResourceProxy::Unlink()
{
    if (!HasRecord())
        return;
    RefreshFromDB();
    mLangID = -1;
    mState |= eUnlinked;
}

int LanguageResourceProxy::MetaOperation_Serialize(void* object, MetaClassDescription* type,
                                                   MetaMemberDescription* member, void* userData)
{
    InitializeBatch* batch = tBatch;
    if (batch == nullptr || batch->mpStream != userData || object == nullptr) {
        const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
        if (object != nullptr)
            static_cast<LanguageResourceProxy*>(object)->Initialize(Handle<LanguageDatabase>());
        // A failed read must not pass for a proxy that loaded.
        return result;
    }
    auto* proxy = static_cast<LanguageResourceProxy*>(object);
    if (!batch->mbIDAlone || (member != nullptr && (member->mFlags & MemberFlag_NotSerialized) != 0)) {
        const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
        batch->mProxies.push_back({proxy->mLangID, proxy});
        if (!batch->mbLayoutChecked)
            batch->CheckLayout(type);
        return result;
    }
    // The stream stores a proxy as this build does: its id alone, read as the member-wise
    // serializer would read it.
    Meta::LoadProgressTick();
    auto* stream = static_cast<MetaStream*>(userData);
    int result = eMetaOp_Fail;
    if (!stream->IsFailed() && stream->ReadData(&proxy->mLangID, sizeof(proxy->mLangID)) == sizeof(proxy->mLangID) &&
        !stream->IsFailed())
        result = eMetaOp_Succeed;
    batch->mProxies.push_back({proxy->mLangID, proxy});
    return result;
}

void LanguageResourceProxy::InitializeBatch::CheckLayout(MetaClassDescription* type)
{
    mbLayoutChecked = true;
    auto* stream = static_cast<MetaStream*>(const_cast<void*>(mpStream));
    if (type != GetMetaClassDescription<LanguageResourceProxy>() || stream->GetMode() != MetaStream::eMode_Read)
        return;
    const MetaStream::VersionInfoEntry* stored = stream->FindVersionInfo(type);
    const SerializedVersionInfo* compiled = SerializedVersionInfo::GetCompiled(type);
    // This build's layout: the id alone, a number outside any section.
    mbIDAlone = stored != nullptr && compiled != nullptr && stored->mVersionCrc == compiled->mVersionCrc &&
                compiled->mMembers.GetSize() == 1 && !compiled->mMembers[0].mbBlocked &&
                compiled->mMembers[0].mSize == int32_t(sizeof(int32_t));
}

LanguageResourceProxy::InitializeBatch::InitializeBatch(const void* stream) : mpStream(stream), mpOuter(tBatch)
{
    tBatch = this;
}

LanguageResourceProxy::InitializeBatch::~InitializeBatch()
{
    Finish();
    tBatch = mpOuter;
}

void LanguageResourceProxy::InitializeBatch::Finish()
{
    std::vector<Entry> entries;
    entries.swap(mProxies);
    if (entries.empty())
        return;
    LanguageDatabase* usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (usable == nullptr) {
        // What each proxy's own Initialize would have said.
        for (size_t i = 0; i < entries.size(); ++i)
            ReportNoDatabase("Initialize");
        return;
    }
    auto& records = usable->mLanguageResources;
    if (records.empty())
        return;
    // Only an id inside the database's range can have a record (the -1 of a proxy without a line
    // has none); every id inside it has a record at or above it, so no walk runs off the end.
    // The rest keep the order they were read in; their ids are walked in id order.
    const int32_t lowest = records.begin()->first;
    const int32_t highest = records.rbegin()->first;
    struct Key {
        int32_t mID;
        size_t mAt;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    size_t count = 0;
    for (const Entry& e : entries) {
        if (e.mID >= lowest && e.mID <= highest) {
            keys.push_back({e.mID, count});
            entries[count++] = e;
        }
    }
    if (count == 0)
        return;
    OrderByID(keys);

    // Finding the records: a walk up the database from one record to the next is a chain of
    // loads each waiting for the last, mostly out of the cache. The ordered ids are cut into a
    // few ranges, each walked by its own cursor from its first id, one step of each in turn, so
    // that their waits overlap. A search only where the ids jump.
    std::unique_ptr<const LanguageResource*[]> found(new const LanguageResource*[count]);
    using Cursor = decltype(records.begin());
    constexpr size_t kWalks = 4;
    const size_t walks = std::min(kWalks, std::max<size_t>(1, count / 8));
    Cursor at[kWalks];
    size_t next[kWalks];
    size_t end[kWalks];
    for (size_t w = 0; w < walks; ++w) {
        next[w] = count * w / walks;
        end[w] = count * (w + 1) / walks;
        at[w] = records.lower_bound(keys[next[w]].mID);
    }
    auto step = [&](size_t w) {
        const Key& key = keys[next[w]];
        Cursor& cursor = at[w];
        if (cursor->first < key.mID) {
            for (int s = 0; s < kStepsBeforeSearch && cursor->first < key.mID; ++s)
                ++cursor;
            if (cursor->first < key.mID)
                cursor = records.lower_bound(key.mID);
        }
        found[key.mAt] = cursor->first == key.mID ? &cursor->second : nullptr;
        ++next[w];
    };
    // The ranges differ in length by one at most: the first walk's is the shortest.
    const size_t rounds = end[0] - next[0];
    for (size_t r = 0; r < rounds; ++r) {
        for (size_t w = 0; w < walks; ++w)
            step(w);
    }
    for (size_t w = 0; w < walks; ++w) {
        if (next[w] < end[w])
            step(w);
    }

    // The copies, in the order the proxies were read (a proxy read twice ends as the Initialize
    // calls of its reads would leave it). The proxies lie in the elements, long out of the cache
    // by now: each is fetched some turns before its turn, with the fields of its record.
    constexpr size_t kFetchAhead = 16;
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) {
            __builtin_prefetch(entries[i + kFetchAhead].mpProxy);
            if (const LanguageResource* record = found[i + kFetchAhead]) {
                __builtin_prefetch(&record->mPrefix);
                __builtin_prefetch(&record->mFlags);
            }
        }
        if (found[i] != nullptr)
            entries[i].mpProxy->TakeRecord(*found[i]);
    }
}
