#include "language/LanguageResourceProxy.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaOperations.h"

namespace {
// The innermost live batch.
thread_local LanguageResourceProxy::InitializeBatch* tBatch = nullptr;
// Records a batch steps over before it searches: the ids of one file mostly follow each other.
constexpr int kStepsBeforeSearch = 8;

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
    copy(mhAnimation, record.mhAnimation.GetObjectName());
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
            tBatch->mProxies.push_back(proxy);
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
    std::vector<LanguageResourceProxy*> proxies;
    proxies.swap(mProxies);
    if (proxies.empty())
        return;
    LanguageDatabase* usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (usable == nullptr) {
        // What each proxy's own Initialize would have said.
        for (size_t i = 0; i < proxies.size(); ++i)
            ReportNoDatabase("Initialize");
        return;
    }
    auto& records = usable->mLanguageResources;
    if (records.empty())
        return;
    // Ids mostly ascend as a file is read: the walk steps forward from the last record found and
    // searches only when an id lies behind it or too far ahead. An id outside the database's range
    // (the -1 of a proxy without a line) has no record and costs no search; every id inside it
    // has a record at or above it, so the walk never reaches the end.
    const int32_t lowest = records.begin()->first;
    const int32_t highest = records.rbegin()->first;
    auto at = records.begin();
    // The proxies lie in the elements, long out of the cache when the walk gets to them: each is
    // fetched a few turns before its turn.
    constexpr size_t kFetchAhead = 8;
    for (size_t i = 0; i < proxies.size(); ++i) {
        if (i + kFetchAhead < proxies.size())
            __builtin_prefetch(proxies[i + kFetchAhead]);
        LanguageResourceProxy* proxy = proxies[i];
        const int32_t id = proxy->mLangID;
        if (id < lowest || id > highest)
            continue;
        bool settled = false;
        if (at->first < id) {
            for (int step = 0; step < kStepsBeforeSearch && at->first < id; ++step)
                ++at;
            // Stepped past every smaller id: this record is the id's or the id has none.
            settled = at->first >= id;
        } else {
            settled = at->first == id;
        }
        if (!settled)
            at = records.lower_bound(id);
        if (at->first == id)
            proxy->TakeRecord(at->second);
    }
}
