#pragma once
// One item of a branch, or a solo item of a resource: its exchanges, played in the order its
// playback mode says, with a display text, scripts, an exit trigger, a branch to jump to and
// fallback settings for the choice interface.

#include "dialog/scripted/DialogBase.h"
#include "language/scripted/LanguageResourceProxy.h"
#include "meta/MetaEnum.h"
#include "meta/MetaType.h"
#include "render/textures/ZarnTexture.h"

class DialogExchange;

class DialogItem : public DialogBase {
public:
    // How an item walks its exchanges; stored as its value.
    struct EnumPlaybackMode : EnumBase {
        enum : int32_t {
            eSequentialLooping = 0,
            eSequentialRepeatFinal = 1,
            eSequentialDieOff = 2,
            eShuffleRepeatAll = 3,
            eShuffleRepeatFinal = 4,
            eShuffleDieOff = 5,
            eFirstThenShuffleRepeatRemaining = 6,
        };
        int32_t mVal;
    };

    ZARN_DIALOG_ELEMENT_ALLOCATION(DialogItem)

    DialogItem() { mDialogElemType = eItem; }
    explicit DialogItem(DialogResource* resource, const String& name = String());
    void CopyFrom(const DialogItem& other);

    Handle<PropertySet> GetDefaultProps() override;
    void ClearChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool bSkipSelf, bool bRecurse) override;
    void CountLangResIDs(LangResIDCounts& counts, bool bSkipSelf, bool bRecurse) override;
    String GetDisplayName(bool bRefresh) override;
    void ApplyActorStyleOverrides(const ActorStyleMap& inherited) override;
    bool IsAvailable() override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t id, bool bUp) override;
    int32_t GetID() override;
    void PropagateParentUIDs() override;
    MetaClassDescription* GetMetaDescription() override;

    int32_t GetNumExchanges() const { return mExchanges.GetSize(); }
    // Null outside the list or when the resource no longer holds it.
    Ptr<DialogExchange> GetExchange(int32_t index) const;
    int32_t IndexOfExchange(const DialogExchange* exchange) const;
    bool ContainsExchange(int32_t id) const { return mExchanges.Contains(id); }
    Ptr<DialogExchange> AddNewExchange();
    Ptr<DialogExchange> AddExchangeCopy(const DialogExchange* source);
    bool RemoveExchange(const DialogExchange* exchange);
    bool RemoveExchangeAt(int32_t index);
    bool RemoveLastExchange();
    bool MoveExchange(const DialogExchange* exchange, bool bUp);

    static int MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);

    DArray<int32_t> mExchanges;
    String mName;
    LanguageResourceProxy mDispTextProxy;
    EnumPlaybackMode mPlaybackMode{{}, 0};
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbFallbackModeOn = false;
    int32_t mFallbackInput = 0;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;
    Handle<ZarnTexture> mhTexture;
    Symbol mUserData;
};

// The default sets of the element kinds, in the object cache for good: the item's with its four
// state keys, the others empty.
void CreateItemDefaults();
void CreateDialogDefaults();
void CreateBranchDefaults();
void CreateExchangeDefaults();
void CreateLineDefaults();
