/*
 * Keeps an ordered list of child pointers in slots, where a null slot marks a removed child, and
 * switches to indexed lookup once the list grows. While a walk is open slots are only appended or
 * nulled, so a walker's slot number stays valid; closing up waits for the last walk to end. In an
 * indexed list the slots, the index and the change bits describe the same positions, so whatever
 * moves or empties a slot updates all three.
 */
#include "resources/PropertySetChildren.h"

#include "resources/PropertySet.h"

namespace {

// Up to this many children a look along the slots is as quick as an index.
constexpr int kIndexFrom = 16;

} // namespace

PropertySetChildren::~PropertySetChildren() = default;

PropertySetChildren::Walk::~Walk()
{
    if (--mChildren.mWalks == 0)
        mChildren.CloseUp();
}

int PropertySetChildren::FindSlot(const PropertySet* child) const
{
    if (child == nullptr)
        return -1;
    if (mpLong) {
        auto it = mpLong->index.find(child);
        return it != mpLong->index.end() ? int(it->second) : -1;
    }
    for (size_t slot = 0; slot < mSlots.size(); ++slot) {
        if (mSlots[slot] == child)
            return int(slot);
    }
    return -1;
}

bool PropertySetChildren::Append(PropertySet* child)
{
    if (child == nullptr || Contains(child))
        return false;
    mSlots.push_back(child);
    ++mCount;
    if (mpLong) {
        mpLong->index.emplace(child, uint32_t(mSlots.size() - 1));
        SetWantsChanges(mSlots.size() - 1, child->WantsChanges());
    } else if (mCount > kIndexFrom) {
        // Reached at the seventeenth listed child. The loop covers the child just appended, and
        // skips slots that a walk has kept empty. The index then stays until Clear, even if the
        // count falls again.
        mpLong = std::make_unique<Long>();
        mpLong->index.reserve(size_t(mCount) * 2);
        for (size_t slot = 0; slot < mSlots.size(); ++slot) {
            if (mSlots[slot] != nullptr) {
                mpLong->index.emplace(mSlots[slot], uint32_t(slot));
                SetWantsChanges(slot, mSlots[slot]->WantsChanges());
            }
        }
    }
    return true;
}

void PropertySetChildren::MarkWantsChanges(const PropertySet* child)
{
    // A short list has no bits to set: its change walks visit every slot, and Append asks each
    // child when it builds the index.
    if (!mpLong)
        return;
    const int slot = FindSlot(child);
    if (slot >= 0)
        SetWantsChanges(size_t(slot), true);
}

void PropertySetChildren::SetWantsChanges(size_t slot, bool wants)
{
    auto& bits = mpLong->wantsChanges;
    if (bits.size() <= slot / 64)
        bits.resize(slot / 64 + 1, 0);
    const uint64_t bit = uint64_t(1) << (slot % 64);
    bits[slot / 64] = wants ? bits[slot / 64] | bit : bits[slot / 64] & ~bit;
}

bool PropertySetChildren::WantsChangesAt(size_t slot) const
{
    const auto& bits = mpLong->wantsChanges;
    return slot / 64 < bits.size() && (bits[slot / 64] >> (slot % 64)) & 1;
}

size_t PropertySetChildren::NextMarked(size_t from) const
{
    const auto& bits = mpLong->wantsChanges;
    size_t word = from / 64;
    if (word >= bits.size())
        return mSlots.size();
    // Masks off the slots below the start: from 70 looks in word 1 and drops its lowest 6 bits.
    uint64_t rest = bits[word] & (~uint64_t(0) << (from % 64));
    while (rest == 0) {
        if (++word == bits.size())
            return mSlots.size();
        rest = bits[word];
    }
    const size_t slot = word * 64 + size_t(__builtin_ctzll(rest));
    return slot < mSlots.size() ? slot : mSlots.size();
}

bool PropertySetChildren::Remove(PropertySet* child)
{
    const int slot = FindSlot(child);
    if (slot < 0)
        return false;
    mSlots[size_t(slot)] = nullptr;
    if (mpLong) {
        mpLong->index.erase(child);
        SetWantsChanges(size_t(slot), false);
    }
    --mCount;
    CloseUp();
    return true;
}

void PropertySetChildren::Clear()
{
    if (mWalks == 0) {
        mSlots.clear();
    } else {
        // An open walk still counts on the slot numbers, so the slots are emptied in place and its
        // end closes them up.
        for (PropertySet*& slot : mSlots)
            slot = nullptr;
    }
    mpLong.reset();
    mCount = 0;
}

PropertySet* PropertySetChildren::GetFirst() const
{
    for (PropertySet* child : mSlots) {
        if (child != nullptr)
            return child;
    }
    return nullptr;
}

std::vector<PropertySet*> PropertySetChildren::Copy() const
{
    std::vector<PropertySet*> children;
    children.reserve(size_t(mCount));
    for (PropertySet* child : mSlots) {
        if (child != nullptr)
            children.push_back(child);
    }
    return children;
}

void PropertySetChildren::CloseUp()
{
    // An indexed list closes up once half its slots are empty, so that each slot moved was paid
    // for by a removal; a short one at every removal, as a plain array would.
    const size_t empty = mSlots.size() - size_t(mCount);
    // With 30 indexed children, 14 removals leave 14 empty against 16 listed and nothing moves;
    // the fifteenth makes it 15 against 15 and closes up.
    if (mWalks != 0 || empty == 0 || (mpLong && empty < size_t(mCount)))
        return;
    size_t to = 0;
    for (size_t from = 0; from < mSlots.size(); ++from) {
        PropertySet* child = mSlots[from];
        if (child == nullptr)
            continue;
        mSlots[to] = child;
        if (mpLong && to != from) {
            mpLong->index[child] = uint32_t(to);
            // The target is below the source, so no bit still to be read is overwritten.
            SetWantsChanges(to, WantsChangesAt(from));
        }
        ++to;
    }
    mSlots.resize(to);
    if (mpLong) {
        auto& bits = mpLong->wantsChanges;
        bits.resize((to + 63) / 64);
        // Clears bits left behind by moved children: with 70 slots kept, word 1 keeps only its
        // lowest 6 bits.
        if (to % 64 != 0)
            bits.back() &= ~(~uint64_t(0) << (to % 64));
    }
}
