/*
 * Keeps system messages with their texts, and the list of identifiers on screen. A message owns
 * heap copies of its texts, and the collection owns the messages and deletes them with itself.
 * Show hides whatever is listed before it adds a new identifier, and allows for a Hide that takes
 * its own identifier off the list through Unshow. The list holds identifiers, not pointers, so an
 * entry may name a message that the collection does not have.
 */
#include "app/window/SystemMessage.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

#include <cstring>

SystemMessageBase::~SystemMessageBase()
{
    // Every text is the message's own copy.
    for (auto& [key, text] : mTexts)
        GetHeap().Free(text);
    mTexts.clear();
}

const char* SystemMessageBase::GetText(int32_t key) const
{
    auto it = mTexts.find(key);
    return it != mTexts.end() ? it->second : nullptr;
}

void SystemMessageBase::SetText(int32_t key, const char* text)
{
    // The old copy is freed first, so when the allocation below fails the key is left without a
    // text, not with the former one.
    ClearText(key);
    if (text == nullptr)
        return;
    const size_t bytes = std::strlen(text) + 1;
    // Alloc takes a 32-bit size, so a larger text is refused like a failed allocation; the cast
    // would otherwise cut its length.
    auto* copy = bytes <= 0xFFFFFFFFu ? static_cast<char*>(GetHeap().Alloc(uint32_t(bytes))) : nullptr;
    if (copy == nullptr) {
        ConsoleLine(0, nullptr) << "SystemMessageBase: no memory for a text of " << bytes << " bytes";
        return;
    }
    std::memcpy(copy, text, bytes);
    mTexts[key] = copy;
}

void SystemMessageBase::ClearText(int32_t key)
{
    auto it = mTexts.find(key);
    if (it == mTexts.end())
        return;
    GetHeap().Free(it->second);
    mTexts.erase(it);
}

SystemMessageCollectionBase::~SystemMessageCollectionBase()
{
    for (auto& [id, message] : mMessages)
        delete message;
    mMessages.clear();
}

void SystemMessageCollectionBase::ClearShown()
{
    mShown.Clear();
}

SystemMessageBase* SystemMessageCollectionBase::Find(int32_t id) const
{
    auto it = mMessages.find(id);
    return it != mMessages.end() ? it->second : nullptr;
}

SystemMessageBase* SystemMessageCollectionBase::Get(int32_t id) const
{
    SystemMessageBase* message = Find(id);
    if (message == nullptr)
        ConsoleLine(0, nullptr) << "SystemMessageCollectionBase::Get: no system message " << id;
    return message;
}

SystemMessageBase* SystemMessageCollectionBase::GetOrCreate(int32_t id)
{
    if (SystemMessageBase* message = Find(id))
        return message;
    SystemMessageBase* message = CreateMessage();
    if (message == nullptr)
        return nullptr;
    // Entered only once the platform has made the message, so a failed creation leaves no null
    // entry behind, and mId agrees with the map key.
    mMessages[id] = message;
    message->mId = id;
    return message;
}

void SystemMessageCollectionBase::RemoveShownAt(int32_t index)
{
    // Closes the gap in place, keeping the order: with 4 entries and index 1, two identifiers move
    // down one place. The ranges overlap, hence memmove. The index must lie within the list.
    const int32_t after = mShown.mSize - index - 1;
    if (after > 0)
        std::memmove(&mShown[index], &mShown[index + 1], size_t(after) * sizeof(int32_t));
    --mShown.mSize;
}

int32_t SystemMessageCollectionBase::Show(int32_t id)
{
    // An identifier that is already listed keeps its place, and nothing is hidden.
    for (int32_t i = 0; i < mShown.GetSize(); ++i) {
        if (mShown[i] == id)
            return i;
    }
    while (!mShown.IsEmpty()) {
        const int32_t shownId = mShown[0];
        if (SystemMessageBase* shown = Find(shownId))
            shown->Hide();
        // Hiding may have taken it off the list already.
        if (!mShown.IsEmpty() && mShown[0] == shownId)
            RemoveShownAt(0);
    }
    // The loop has emptied the list, so this grows a list that has no storage yet, to 8 places. On
    // failure the answer is -1 and the earlier messages stay hidden.
    if (mShown.mSize == mShown.mCapacity) {
        const int32_t step = mShown.mSize > 8 ? mShown.mSize : 8;
        if (!mShown.Reserve(mShown.mCapacity + step))
            return -1;
    }
    mShown.Add(id);
    return mShown.GetSize() - 1;
}

void SystemMessageCollectionBase::Unshow(int32_t id)
{
    // Runs from the back, because a removal moves the later entries down and a forward walk would
    // step over one.
    for (int32_t i = mShown.GetSize() - 1; i >= 0; --i) {
        if (mShown[i] == id)
            RemoveShownAt(i);
    }
}

void SystemMessageCollectionBase::ClearAllDefaultTexts()
{
    for (auto& [id, message] : mMessages) {
        if (message != nullptr)
            message->ClearDefaultText();
    }
}

// This platform has no message class of its own to register and its window needs no set-up for
// notices, so nothing is owed here; the frame still drains the pending queue.
void InitSystemMessages() {}
