#include "language/LanguageResourceProxy.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaOperations.h"

#include <algorithm>

namespace {
// The innermost live batch.
thread_local LanguageResourceProxy::InitializeBatch* tBatch = nullptr;
// Records a batch steps over before it searches: the ids of one file mostly follow each other.
constexpr int kStepsBeforeSearch = 8;

// Orders the entries by id, those of one id in the order they were read. A file gives them as a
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
    // Most copies go from empty to empty or to a short text: the out-of-line assignment is spent
    // only where there is something to change.
    auto copy = [](String& to, const String& from) {
        if (!(to.Empty() && from.Empty()))
            to = from;
    };
    copy(mPrefix, record.mPrefix);
    copy(mText, record.mText);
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
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    if (object != nullptr) {
        auto* proxy = static_cast<LanguageResourceProxy*>(object);
        if (tBatch != nullptr && tBatch->mpStream == userData)
            tBatch->mProxies.push_back({proxy->mLangID, proxy});
        else
            proxy->Initialize(Handle<LanguageDatabase>());
    }
    // A failed read must not pass for a proxy that loaded.
    return result;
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
    // has none); every id inside it has a record at or above it, so the walk never runs off the end.
    const int32_t lowest = records.begin()->first;
    const int32_t highest = records.rbegin()->first;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.mID < lowest || e.mID > highest; }),
                  entries.end());
    OrderByID(entries);
    // One walk up the database, a search only where the ids jump. The proxies lie in the
    // elements, long out of the cache by now: each is fetched a few turns before its turn.
    constexpr size_t kFetchAhead = 8;
    auto at = records.begin();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + kFetchAhead < entries.size())
            __builtin_prefetch(entries[i + kFetchAhead].mpProxy);
        const int32_t id = entries[i].mID;
        if (at->first < id) {
            for (int step = 0; step < kStepsBeforeSearch && at->first < id; ++step)
                ++at;
            if (at->first < id)
                at = records.lower_bound(id);
        }
        if (at->first == id)
            entries[i].mpProxy->TakeRecord(at->second);
    }
}
