#include "language/LanguageResourceProxy.h"

#include "foundation/ConsoleLine.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaOperations.h"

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
    mhAnimation = record.mhAnimation.GetObjectName();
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
        ConsoleLine(0, nullptr) << "Error in LanguageResourceProxy::Initialize(), cannot open game language database";
        return;
    }
    if (Ptr<LanguageResource> record = usable->FindResource(mLangID); record.Get() != nullptr)
        TakeRecord(*record);
}

void LanguageResourceProxy::RefreshFromDB()
{
    LanguageDatabase* usable = LanguageDatabase::GetUsable(LanguageDatabase::GetGameLangDB());
    if (usable == nullptr) {
        ConsoleLine(0, nullptr) << "Error in LanguageResourceProxy::RefreshFromDB(), cannot open game language database";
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
    if (object != nullptr)
        static_cast<LanguageResourceProxy*>(object)->Initialize(Handle<LanguageDatabase>());
    // A failed read must not pass for a proxy that loaded.
    return result;
}
