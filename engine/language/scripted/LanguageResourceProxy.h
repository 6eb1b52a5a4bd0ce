#pragma once
// What an element of the older dialogs holds of its line: the record's id in the game's legacy
// language database and a copy of the record's fields. Only the id is stored; the copy is filled
// after loading and refreshed on request, so switching the game's database changes the text.
//
// Main thread only.

#include "language/scripted/LanguageResource.h"

#include <vector>

class LanguageDatabase;

class LanguageResourceProxy {
public:
    enum : uint32_t { eUnlinked = 0x2 };

    LanguageResourceProxy() = default;
    // The copy starts linked, whatever the source's state.
    LanguageResourceProxy(const LanguageResourceProxy& other);
    // Takes the id and the copy; the target keeps its own state.
    LanguageResourceProxy& operator=(const LanguageResourceProxy& other);

    // Fills the copy from the given database, else the game's; the copy stays when the record is
    // missing.
    void Initialize(const Handle<LanguageDatabase>& database);
    // Refills the copy from the game's database; a missing record clears it.
    void RefreshFromDB();
    Ptr<LanguageResource> GetRecord() const;
    bool HasRecord() const { return GetRecord().Get() != nullptr; }
    String GetPrefix(bool refresh);
    String GetText(bool refresh);
    bool IsShared();
    // Keeps the record's current fields and lets go of the id.
    void Unlink();

    int32_t GetLangID() const { return mLangID; }
    void SetLangID(int32_t id) { mLangID = id; }
    uint32_t GetState() const { return mState; }

    // While a batch for a stream lives, proxies read from that stream take the records of the ids
    // they were read with when it finishes, as their own Initialize calls in the order they were
    // read would, but found by walks up the database in the order of those ids rather than
    // with a search each. It finishes (at the latest when it goes) before anything
    // reads those proxies and while they all still exist.
    class InitializeBatch {
    public:
        explicit InitializeBatch(const void* stream);
        ~InitializeBatch();
        InitializeBatch(const InitializeBatch&) = delete;
        InitializeBatch& operator=(const InitializeBatch&) = delete;
        void Finish();
        // Room for the proxies the caller expects to read.
        void Reserve(size_t count) { mProxies.reserve(count); }

    private:
        friend class LanguageResourceProxy;
        struct Entry {
            int32_t mID;
            LanguageResourceProxy* mpProxy;
        };
        // After the first proxy: whether the stream stores proxies as this build does.
        void CheckLayout(MetaClassDescription* type);

        const void* mpStream;
        InitializeBatch* mpOuter;
        bool mbLayoutChecked = false;
        bool mbIDAlone = false;
        // Kept with its id, so that finding the records does not visit the proxies.
        std::vector<Entry> mProxies;
    };

    // The type's serialize operation: the id, then Initialize (or the stream's batch).
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    int32_t mLangID = -1;
    uint32_t mState = 0;
    String mPrefix;
    String mText;
    bool mShared = false;
    bool mAllowSharing = false;
    bool mbNoAnim = false;
    uint32_t mFlags = 0;
    String mhAnimation;
    Handle<SoundData> mhVoiceData;

private:
    void CopyFields(const LanguageResourceProxy& other);
    void TakeRecord(const LanguageResource& record);
    void ClearCopy();
};
