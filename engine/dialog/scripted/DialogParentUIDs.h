#pragma once
// Gives every element below a dialog, branch, item or exchange the uid of the parent it is
// reached from: branches in list order, then each branch's plain, enter and exit items, their
// exchanges and their lines. A child reached twice keeps the uid of the parent that reached it
// last. Children are looked up through cursors over the resource's maps: the keys of a tree read
// from a file mostly ascend in the order the walk takes them, so a child is usually the next
// entry after the one found before it, and a search is needed only where the keys jump.
//
// Main thread only; the maps must not change while a walk lives.

// The element kinds are declared there.
#include "dialog/scripted/DialogResource.h"

class DialogParentUIDWalk {
public:
    explicit DialogParentUIDWalk(const DialogResource& resource);

    void FromDialog(DialogDialog& dialog);
    void FromBranch(DialogBranch& branch);
    void FromItem(DialogItem& item);
    void FromExchange(DialogExchange& exchange);

private:
    template <class T>
    class Cursor {
    public:
        explicit Cursor(const DialogElementMap<T>& map) : mMap(map), mAt(map.begin()) {}
        // The element under key, or null.
        T* Find(int32_t key);

    private:
        // Entries stepped over before a search is cheaper.
        static constexpr int kSteps = 4;
        const DialogElementMap<T>& mMap;
        typename DialogElementMap<T>::const_iterator mAt;
    };

    // Each child under keys takes parent's uid and is descended into.
    template <class T, class Descend>
    void Children(Cursor<T>& cursor, const DArray<int32_t>& keys, const DialogBase& parent, Descend descend);

    const DialogResource& mResource;
    Cursor<DialogBranch> mBranches;
    Cursor<DialogItem> mItems;
    Cursor<DialogExchange> mExchanges;
    Cursor<DialogLine> mLines;
};
