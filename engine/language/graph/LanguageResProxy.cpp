/*
 * Turns a stored record id into text, flags or a name by searching the databases on each call. The
 * readers all go through Resolve, which also supplies the localization that the text look-ups
 * match against, and each falls back to an empty or zero value when no record is found.
 */
#include "language/graph/LanguageResProxy.h"

#include "foundation/Ptr.h"
#include "language/graph/LanguageDB.h"
#include "meta/MetaOperations.h"

const String& LanguageResProxy::EmptyText() { return LanguageRes::EmptyText(); }

LanguageRes* LanguageResProxy::Resolve(LocalizeInfo& info) const
{
    if (mID == 0)
        return nullptr;
    Ptr<LanguageDB> database;
    LanguageRes* record = LanguageDB::FindRecord(mID, database);
    // A database can come back without the record; info then takes that database's general
    // localization. The Ptr ends with this call, so use the returned record at once and don't
    // store it.
    if (database.Get() != nullptr)
        info = record != nullptr ? *database->GetLocalizeInfo(*record) : *database->GetLocalizeInfo();
    return record;
}

const String& LanguageResProxy::GetPrefix() const
{
    LocalizeInfo info;
    const LanguageRes* record = Resolve(info);
    return record != nullptr ? record->GetPrefix(info, false) : EmptyText();
}

const String& LanguageResProxy::GetText() const
{
    LocalizeInfo info;
    const LanguageRes* record = Resolve(info);
    return record != nullptr ? record->GetText(info, false) : EmptyText();
}

bool LanguageResProxy::GetPrefixAndText(const String** prefix, const String** text) const
{
    LocalizeInfo info;
    const LanguageRes* record = Resolve(info);
    if (record == nullptr)
        return false;
    // Either output may be null when the caller wants just one. The pointers lead into the record
    // or to the shared empty text, so the caller must not free them.
    if (prefix != nullptr)
        *prefix = &record->GetPrefix(info, false);
    if (text != nullptr)
        *text = &record->GetText(info, false);
    return true;
}

const Flags& LanguageResProxy::GetFlags() const
{
    // Static because a reference is returned, which has to outlive the call.
    static const Flags sNoFlags;
    LocalizeInfo info;
    const LanguageRes* record = Resolve(info);
    return record != nullptr ? record->mFlags : sNoFlags;
}

bool LanguageResProxy::HasRecord() const
{
    LocalizeInfo info;
    return Resolve(info) != nullptr;
}

void LanguageResProxy::GetResourceName(String& out) const
{
    LocalizeInfo info;
    const LanguageRes* record = Resolve(info);
    out = record != nullptr ? record->GetName() : String();
}

int LanguageResProxy::MetaOperation_ToString(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    // A missing record is no failure here: the string becomes empty and the operation succeeds.
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = static_cast<LanguageResProxy*>(object)->GetText();
    return eMetaOp_Succeed;
}

int LanguageResProxy::MetaOperation_ObjectState(void* object, MetaClassDescription* type,
                                                MetaMemberDescription* member, void* userData)
{
    // The default's result is dropped, so callers see success whatever it returns.
    Meta::MetaOperation_ObjectStateDefault(object, type, member, userData);
    return eMetaOp_Succeed;
}
