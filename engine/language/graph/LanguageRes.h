#pragma once
// One line of the dialog graphs: a record id (LanguageResID.h), a word of flags, an optional
// lip-sync animation and voice, an optional fixed length, and one prefix and text per
// localization. Records live by value inside a LanguageDB; the object cache reaches one under
// "<id>.lang", which it resolves through LanguageDB::FindRecord rather than reading a file. A
// chore plays a record through PerformInChore.
//
// Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "language/LocalizeInfo.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Animation;
class ChoreResourceBinding;
class HandleObjectInfo;
class SoundData;

// One localization's prefix and text of a record.
class LanguageResLocal {
public:
    String mPrefix;
    String mText;
    LocalizeInfo mLocalInfo;
};

class LanguageRes {
public:
    // Bits of mFlags.
    enum : uint32_t {
        eSynthesized = 0x1,
        eLipsyncIgnoreText = 0x2,
        eHideSubtitles = 0x4,
        eIsVoiced = 0x8,
        eIsSilent = 0x10,
        eNoAnim = 0x20,
    };
    // Bit of the run-time state word: the record came from another project and may be renewed.
    static constexpr uint32_t kForeignMark = 1u << 29;

    LanguageRes();
    // A copy is attached to no cache entry.
    LanguageRes(const LanguageRes& other);
    LanguageRes& operator=(const LanguageRes& other);
    // An attached cache entry falls back to needing a load, so its handles look the id up again.
    ~LanguageRes();

    // "<id>.lang", the id unsigned.
    String GetName() const;
    static String NameForID(uint32_t id);
    void Clear();

    void SetID(uint32_t id) { mID = id; }
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<SoundData>& voice);
    void SetFlags(uint32_t flags) { mFlags = Flags(int32_t(flags)); }
    uint32_t GetID() const { return mID; }
    uint32_t GetFlags() const { return mFlags.Get(); }
    bool HasFlag(uint32_t flag) const { return (mFlags.Get() & flag) != 0; }
    bool IsCurrentProject() const;

    // The entry for exactly this key; created (empty) when asked and missing, else null.
    LanguageResLocal* GetLocal(const LocalizeInfo& info, bool create);
    // The entry with the highest match score above 0; the earlier one on ties; null when none.
    const LanguageResLocal* FindBestLocal(const LocalizeInfo& info) const;
    // The exact or the best entry's prefix or text; a shared empty text without one.
    const String& GetPrefix(const LocalizeInfo& info, bool exact) const;
    const String& GetText(const LocalizeInfo& info, bool exact) const;
    // Trimmed and upper-cased; unchanged when equal ignoring case.
    void SetPrefix(const String& prefix, const LocalizeInfo& info);
    // Line ends normalised and trimmed; a changed text drops the length override.
    void SetText(const String& text, const LocalizeInfo& info);
    bool RemoveLocal(const LocalizeInfo& info);
    // The one empty text that every missing prefix or text answers.
    static const String& EmptyText();
    void CollectLocalizeInfos(Set<LocalizeInfo>& infos) const;

    // The explicit animation, else "<id>.anm"; empty with "No Anim".
    Handle<Animation> GetLipsyncAnimation() const;
    // The explicit voice, else "<id>.wav" when that loads, else empty.
    Handle<SoundData> GetVoiceSoundData() const;
    float GetVoiceLength() const;
    // The best text's bytes times "Timed Text Seconds Per Letter", at least "Timed Text Min Seconds".
    float EstimateLength(const LocalizeInfo& info) const;
    // A silent line's "linelength" acting command, stored once found.
    void ComputeLengthOverride(const LocalizeInfo& info);
    // Seconds: the override, else the voice's, else the estimate.
    float GetLength(const LocalizeInfo& info);

    // Binds the line to the playback of the chore resource being bound. 2 without a controller.
    int PerformInChore(ChoreResourceBinding* binding);
    // Remembers the cache entry that presents this record and keeps it from being purged.
    void AttachToEntry(HandleObjectInfo* entry);
    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry.GetHandleObjectInfo(); }

    // Type operations.
    static int MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription* type,
                                                 MetaMemberDescription* member, void* userData);
    static int MetaOperation_LoadDependencies(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                              void* userData);
    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                            void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_Load(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);

    uint32_t mID = 0;
    Flags mFlags;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    DCArray<LanguageResLocal> mLocalData;
    float mLengthOverride = 0.0f;
    uint32_t mRuntimeState = 0;

private:
    void CopyFrom(const LanguageRes& other);
    void Detach();

    // Counts as a reference of the entry while held.
    HandleBase mpCacheEntry;
};
