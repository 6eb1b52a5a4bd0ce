#pragma once
// How a dialog object names one of its lines: only the record id, resolved on every read through
// LanguageDB::FindRecord. A proxy whose record cannot be found reads as empty text and flags 0;
// nothing is cached, so answers follow the databases and "Open Localizations" as they change.
//
// Main thread only.

#include "foundation/Flags.h"
#include "foundation/String.h"
#include "language/LocalizeInfo.h"
#include "meta/MetaOperation.h"

#include <cstdint>

class LanguageRes;

class LanguageResProxy {
public:
    LanguageResProxy() = default;
    explicit LanguageResProxy(uint32_t id) : mID(id) {}
    LanguageResProxy(const LanguageResProxy& other) = default;
    LanguageResProxy& operator=(const LanguageResProxy& other)
    {
        if (this != &other)
            mID = other.mID;
        return *this;
    }
    ~LanguageResProxy() { mID = 0; }

    void Clear() { mID = 0; }
    uint32_t GetID() const { return mID; }
    void SetID(uint32_t id) { mID = id; }

    // The record, with info set to its database's active localization; null (info untouched)
    // for id 0 or an id no database holds.
    LanguageRes* Resolve(LocalizeInfo& info) const;
    // The best entry's prefix or text; the shared empty text without one.
    const String& GetPrefix() const;
    const String& GetText() const;
    // Both from one look-up; false, outputs untouched, without a record.
    bool GetPrefixAndText(const String** prefix, const String** text) const;
    // The record's flags, or a shared word that is 0.
    const Flags& GetFlags() const;
    bool HasRecord() const;
    // "<id>.lang", or empty without a record.
    void GetResourceName(String& out) const;

    // Engine start-up (after the dialog node types are registered) and shutdown. Nothing to make
    // or free: a proxy holds only an id and finds its record afresh on every read.
    static void StartUp() {}
    // As StartUp: no proxy state outlives a read, so none is left to free.
    static void ShutDown() {}

    static const String& EmptyText();

    static int MetaOperation_ToString(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                      void* userData);
    static int MetaOperation_ObjectState(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                         void* userData);

    uint32_t mID = 0;
};
