#pragma once
// The children of a property set, in the order they were linked. One set may have very many
// (every rule of every loaded dialog is a child of the game logic), so finding a child and taking
// it out cost the same however many there are: past a few children an index gives each child's
// slot, and a child taken out leaves an empty slot, closed up later when no walk is under way.
//
// Walks go by slot index and pass over empty slots: children linked during a walk are appended
// and reached by it; children taken out during a walk are never reached after they left.
//
// A key change is passed down to every child that can see it, and a child with no children,
// callbacks or listeners does nothing with it: a long list keeps a bit per slot for the children
// that may, so that a change to the game logic does not visit every rule loaded.

#include "foundation/HeapAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class PropertySet;

class PropertySetChildren {
public:
    PropertySetChildren() = default;
    PropertySetChildren(const PropertySetChildren&) = delete;
    PropertySetChildren& operator=(const PropertySetChildren&) = delete;
    ~PropertySetChildren();

    bool Contains(const PropertySet* child) const { return FindSlot(child) >= 0; }
    // False when the child is listed already.
    bool Append(PropertySet* child);
    // False when the child is not listed.
    bool Remove(PropertySet* child);
    void Clear();

    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    // The first child linked that is still listed; null when none.
    PropertySet* GetFirst() const;
    // The listed children, in link order.
    std::vector<PropertySet*> Copy() const;

    size_t GetSlotCount() const { return mSlots.size(); }
    // Null for a child taken out.
    PropertySet* GetSlot(size_t slot) const { return mSlots[slot]; }

    // The first slot from `from` on that a change walk visits (GetSlotCount() when none): in a
    // short list every slot, in a long one those of children that wanted changes when they were
    // linked or said so since.
    size_t NextChangeSlot(size_t from) const { return mpLong ? NextMarked(from) : from; }
    // The child has gained children, callbacks or listeners: change walks visit it from now on.
    void MarkWantsChanges(const PropertySet* child);

    // Held while walking the slots: the slots keep their places until the last walk ends.
    class Walk {
    public:
        explicit Walk(PropertySetChildren& children) : mChildren(children) { ++mChildren.mWalks; }
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        PropertySetChildren& mChildren;
    };

private:
    using Index = std::unordered_map<const PropertySet*, uint32_t, std::hash<const PropertySet*>,
                                     std::equal_to<const PropertySet*>,
                                     HeapAllocator<std::pair<const PropertySet* const, uint32_t>>>;

    // What a long list keeps besides its slots.
    struct Long {
        Index index;
        std::vector<uint64_t, HeapAllocator<uint64_t>> wantsChanges;  // a bit per slot
    };

    int FindSlot(const PropertySet* child) const;
    void SetWantsChanges(size_t slot, bool wants);
    bool WantsChangesAt(size_t slot) const;
    size_t NextMarked(size_t from) const;
    // Closes the empty slots up when they are many and no walk is under way.
    void CloseUp();

    std::vector<PropertySet*, HeapAllocator<PropertySet*>> mSlots;
    std::unique_ptr<Long> mpLong;  // made once a set has more than a few children
    int mCount = 0;
    int mWalks = 0;
};
