#pragma once
// System messages: notices of the platform that interrupt play (a message box of the operating
// system, a console's system overlay). The engine keeps the model; a platform supplies the
// classes that show them. This platform has none: start-up's set-up does nothing and no call is
// ever queued, but the frame still runs the pending queue (PendingSystemMessages).

#include "foundation/DArray.h"
#include "foundation/Map.h"

#include <cstdint>

// One message: its texts by key (the default text under kDefaultTextKey), owned as heap copies,
// and how a platform shows it.
class SystemMessageBase {
public:
    static constexpr int32_t kDefaultTextKey = 999999;

    SystemMessageBase() = default;
    SystemMessageBase(int32_t id, int32_t firstSetting, float duration, int32_t secondSetting)
        : mFirstSetting(firstSetting), mDuration(duration), mId(id), mSecondSetting(secondSetting)
    {
    }
    SystemMessageBase(const SystemMessageBase&) = delete;
    SystemMessageBase& operator=(const SystemMessageBase&) = delete;
    virtual ~SystemMessageBase();

    // What a platform does with the message.
    virtual bool Display() = 0;
    virtual bool IsDisplayed() const = 0;
    virtual void Update(float seconds) = 0;
    virtual void Hide() = 0;
    virtual int32_t GetResponse() const = 0;

    // The text under a key, or null.
    const char* GetText(int32_t key) const;
    // Stores a copy of text (null removes the key).
    void SetText(int32_t key, const char* text);
    void ClearText(int32_t key);
    const char* GetDefaultText() const { return GetText(kDefaultTextKey); }
    void SetDefaultText(const char* text) { SetText(kDefaultTextKey, text); }
    void ClearDefaultText() { ClearText(kDefaultTextKey); }

    Map<int32_t, char*> mTexts;
    int32_t mFirstSetting = 1;
    float mDuration = 5.0f;  // seconds
    int32_t mId = -1;        // the message's key in its collection
    int32_t mSecondSetting = 1;
};

// The messages of a platform by identifier, owned, and the identifiers of those on screen,
// oldest first. Only one is shown at a time: showing another hides what is shown.
class SystemMessageCollectionBase {
public:
    SystemMessageCollectionBase() = default;
    SystemMessageCollectionBase(const SystemMessageCollectionBase&) = delete;
    SystemMessageCollectionBase& operator=(const SystemMessageCollectionBase&) = delete;
    virtual ~SystemMessageCollectionBase();

    // What a platform does with its messages.
    virtual bool Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual void Update(float seconds) = 0;
    virtual bool IsSystemUIShowing() const = 0;
    // A new message of the platform's class; the collection owns it from here on.
    virtual SystemMessageBase* CreateMessage() = 0;
    virtual bool LoadTexts() = 0;
    virtual void OnShownChanged() = 0;
    virtual void ClearShown();

    SystemMessageBase* Find(int32_t id) const;
    bool Contains(int32_t id) const { return Find(id) != nullptr; }
    // The message, which callers expect to exist: null, with a console line, when it does not.
    SystemMessageBase* Get(int32_t id) const;
    // Null only when the platform made no message.
    SystemMessageBase* GetOrCreate(int32_t id);

    // The message's index in the shown list.
    int32_t Show(int32_t id);
    void Unshow(int32_t id);
    // The oldest shown identifier, or -1.
    int32_t FirstShown() const { return mShown.IsEmpty() ? -1 : mShown[0]; }
    void ClearAllDefaultTexts();

    Map<int32_t, SystemMessageBase*> mMessages;

protected:
    DArray<int32_t> mShown;

private:
    void RemoveShownAt(int32_t index);
};

// The platform's set-up of system messages at engine start-up.
void InitSystemMessages();
