#include "dialog/scripted/DialogParentUIDs.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"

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

// A child that names another resource finds its own children there, as it always has.
void DialogParentUIDWalk::FromDialog(DialogDialog& dialog)
{
    for (int32_t key : dialog.mBranches) {
        if (DialogBranch* branch = mBranches.Find(key)) {
            branch->mParentUID = dialog.mUID;
            if (branch->mpResource == &mResource)
                FromBranch(*branch);
            else
                branch->PropagateParentUIDs();
        }
    }
}

void DialogParentUIDWalk::FromBranch(DialogBranch& branch)
{
    for (const DArray<int32_t>* list : {&branch.mItems, &branch.mEnterItems, &branch.mExitItems}) {
        for (int32_t key : *list) {
            if (DialogItem* item = mItems.Find(key)) {
                item->mParentUID = branch.mUID;
                if (item->mpResource == &mResource)
                    FromItem(*item);
                else
                    item->PropagateParentUIDs();
            }
        }
    }
}

void DialogParentUIDWalk::FromItem(DialogItem& item)
{
    for (int32_t key : item.mExchanges) {
        if (DialogExchange* exchange = mExchanges.Find(key)) {
            exchange->mParentUID = item.mUID;
            if (exchange->mpResource == &mResource)
                FromExchange(*exchange);
            else
                exchange->PropagateParentUIDs();
        }
    }
}

void DialogParentUIDWalk::FromExchange(DialogExchange& exchange)
{
    for (const DialogExchange::ExchangeElem& elem : exchange.mElems) {
        if (elem.mType != DialogExchange::eElemLine)
            continue;
        if (DialogLine* line = mLines.Find(elem.mID))
            line->mParentUID = exchange.mUID;
    }
}
