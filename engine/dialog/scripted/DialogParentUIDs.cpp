/*
 * Walks down a dialog tree by recursion: each From method hands its key lists to Children, which
 * looks a child up, stamps it with the parent's uid and calls the From method of the next level.
 * The cursors are members, one per element map, so a lookup carries on from where the previous one
 * of that kind ended, even under another parent. Lines end the recursion.
 */
#include "dialog/scripted/DialogParentUIDs.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"

// The cursor stays where the last lookup left it, also after a miss. With map keys 5, 6, 7, 9 and
// the cursor on 5, asking for 9 takes three steps; asking for 5 after that lies behind the cursor
// and needs a search.
template <class T>
T* DialogParentUIDWalk::Cursor<T>::Find(int32_t key)
{
    const auto end = mMap.end();
    if (mAt != end && mAt->first < key) {
        int step = 0;
        do
            ++mAt;
        while (++step < kSteps && mAt != end && mAt->first < key);
        // Every entry before this one has a smaller key: the key is here or nowhere.
        if (mAt == end || mAt->first >= key)
            return mAt != end && mAt->first == key ? mAt->second.Get() : nullptr;
    } else if (mAt != end && mAt->first == key) {
        return mAt->second.Get();
    }
    // Reached when the key lies behind the cursor, the cursor stands at the end, or kSteps steps
    // did not get far enough.
    mAt = mMap.lower_bound(key);
    return mAt != end && mAt->first == key ? mAt->second.Get() : nullptr;
}

DialogParentUIDWalk::DialogParentUIDWalk(const DialogResource& resource)
    : mResource(resource),
      mBranches(resource.mResBranches),
      mItems(resource.mResItems),
      mExchanges(resource.mResExchanges),
      mLines(resource.mResLines)
{
}

template <class T, class Descend>
void DialogParentUIDWalk::Children(Cursor<T>& cursor, const DArray<int32_t>& keys, const DialogBase& parent,
                                   Descend descend)
{
    for (int32_t key : keys) {
        if (T* child = cursor.Find(key)) {
            child->mParentUID = parent.mUID;
            // A child that names another resource finds its own children there, as it always has.
            if (child->mpResource == &mResource)
                (this->*descend)(*child);
            else
                child->PropagateParentUIDs();
        }
    }
}

void DialogParentUIDWalk::FromDialog(DialogDialog& dialog)
{
    Children(mBranches, dialog.mBranches, dialog, &DialogParentUIDWalk::FromBranch);
}

void DialogParentUIDWalk::FromBranch(DialogBranch& branch)
{
    Children(mItems, branch.mItems, branch, &DialogParentUIDWalk::FromItem);
    Children(mItems, branch.mEnterItems, branch, &DialogParentUIDWalk::FromItem);
    Children(mItems, branch.mExitItems, branch, &DialogParentUIDWalk::FromItem);
}

void DialogParentUIDWalk::FromItem(DialogItem& item)
{
    Children(mExchanges, item.mExchanges, item, &DialogParentUIDWalk::FromExchange);
}

void DialogParentUIDWalk::FromExchange(DialogExchange& exchange)
{
    for (const DialogExchange::ExchangeElem& elem : exchange.mElems) {
        // Only a line element's mID is a key of the line map; another kind's number could hit an
        // unrelated line.
        if (elem.mType != DialogExchange::eElemLine)
            continue;
        if (DialogLine* line = mLines.Find(elem.mID))
            line->mParentUID = exchange.mUID;
    }
}
