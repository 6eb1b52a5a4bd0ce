#pragma once
// One line of the older dialogs: an id, the speaker prefix, the text with its markup, an optional
// lip-sync animation and voice, and a word of flags. Records live by value inside a legacy
// language database; the object cache reaches one under "<id>.langres", resolved in the game's
// database rather than read from a file. A chore plays a record through PerformInChore.
//
// The lip-sync animation is held by its resource name: the engine's animation resource type is
// looked up by its extension when a line is performed, so a name survives loading and saving
// whether or not that type is registered.
//
// Main thread only.

#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "meta/MetaPointerTypes.h"
#include "resources/HandleBase.h"

#include <cstdint>
#include <memory>

class ChoreResourceBinding;
class PlaybackController;
class SoundData;
class Animation;

class LanguageResource {
public:
    // Bits of mFlags.
    enum : uint32_t {
        eSynthesized = 0x1,
        eLipsyncIgnoreText = 0x2,
        eHideSubtitles = 0x4,
        eIsVoiced = 0x8,
        eIsSilent = 0x10,
    };
    // Fields CopyFieldsFrom takes, applied in this order.
    enum : uint32_t {
        eCopyPrefix = 0x1,
        eCopyText = 0x2,
        eCopyAnimation = 0x4,
        eCopyVoice = 0x8,
        eCopyFlags = 0x10,
        eCopyShared = 0x20,
        eCopyAllowSharing = 0x40,
    };

    // The editing tools' state of a record: a record of their own and three words.
    struct ModRes {
        ModRes();
        ~ModRes();
        std::unique_ptr<LanguageResource> mpResource;
        uint32_t mWords[3] = {};
    };

    LanguageResource();
    LanguageResource(const LanguageResource& other);
    LanguageResource& operator=(const LanguageResource& other);
    ~LanguageResource();

    void SetId(int32_t id);
    void SetPrefix(const String& prefix);
    void SetText(const String& text);
    void SetAnimation(const String& animationName);
    void SetVoiceData(const Handle<SoundData>& voice);
    void SetShared(bool shared);
    void SetAllowSharing(bool allow);
    void SetNoAnim(bool noAnim);
    void SetFlags(uint32_t flags);
    void SetModified(bool modified);

    int32_t GetId() const { return mId; }
    const String& GetName() const { return mName; }
    String GetPrefix() const { return mPrefix; }
    String GetText() const { return mText; }
    String GetAnimation() const { return mhAnimation.GetObjectName(); }
    Handle<SoundData> GetVoiceData() const { return mhVoiceData; }
    bool GetShared() const { return mShared; }
    bool GetAllowSharing() const { return mAllowSharing; }
    uint32_t GetFlags() const { return mFlags.Get(); }
    bool HasFlag(uint32_t flag) const { return (mFlags.Get() & flag) != 0; }
    uint32_t GetModifiedBits() const { return mModified; }
    uint32_t GetContentCRC() const { return mContentCRC; }

    void CopyFieldsFrom(const LanguageResource& source, uint32_t mask);
    bool Equals(const LanguageResource& other) const;

    // The lip-sync animation's name: none with mbNoAnim, else the explicit one, else "<id>.anm".
    String GetLipsyncAnimation() const;
    // The explicit voice, else "<id>.wav" when that loads, else empty.
    Handle<SoundData> GetVoiceSoundData() const;
    float GetVoiceLength() const;
    // Seconds: a silent line's "linelength", else the voice's, else the timed-text estimate.
    float GetLength();
    uint32_t ComputeContentCRC();
    ModRes* GetModRes(bool reset);

    // Plays the voice alone under a new voice controller; null without a loadable voice.
    Ptr<PlaybackController> PlayVoice(float contribution);
    // Binds the line to the playback of the chore resource being bound. 2 without a controller.
    int PerformInChore(ChoreResourceBinding* binding);

    // "<id>.langres" for an id.
    static String NameForId(int32_t id);

    // Type operations.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);
    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                            void* userData);
    static int MetaOperation_Load(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                  void* userData);

    int32_t mId = 0;
    String mName;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = true;
    bool mbNoAnim = false;
    Flags mFlags;
    // Kept for the stored layout only; nothing here sets it.
    Ptr<PtrBase> mpLipsyncAnimation;
    uint32_t mModified = 0;
    uint32_t mContentCRC = 0;
    float mCachedLength = -1.0f;
    bool mbLengthComputed = false;
    std::unique_ptr<ModRes> mpModRes;

private:
    void Touch();
    void CopyFrom(const LanguageResource& other);
};
