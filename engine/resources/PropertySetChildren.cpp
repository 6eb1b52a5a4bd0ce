#include "resources/PropertySetChildren.h"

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
    if (mpIndex) {
        auto it = mpIndex->find(child);
        return it != mpIndex->end() ? int(it->second) : -1;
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
    if (mpIndex) {
        mpIndex->emplace(child, uint32_t(mSlots.size() - 1));
    } else if (mCount > kIndexFrom) {
        mpIndex = std::make_unique<Index>();
        mpIndex->reserve(size_t(mCount) * 2);
        for (size_t slot = 0; slot < mSlots.size(); ++slot) {
            if (mSlots[slot] != nullptr)
                mpIndex->emplace(mSlots[slot], uint32_t(slot));
        }
    }
    return true;
}

bool PropertySetChildren::Remove(PropertySet* child)
{
    const int slot = FindSlot(child);
    if (slot < 0)
        return false;
    mSlots[size_t(slot)] = nullptr;
    if (mpIndex)
        mpIndex->erase(child);
    --mCount;
    CloseUp();
    return true;
}

void PropertySetChildren::Clear()
{
    if (mWalks == 0) {
        mSlots.clear();
    } else {
        for (PropertySet*& slot : mSlots)
            slot = nullptr;
    }
    mpIndex.reset();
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
    if (mWalks != 0 || empty == 0 || (mpIndex && empty < size_t(mCount)))
        return;
    size_t to = 0;
    for (size_t from = 0; from < mSlots.size(); ++from) {
        PropertySet* child = mSlots[from];
        if (child == nullptr)
            continue;
        mSlots[to] = child;
        if (mpIndex && to != from)
            (*mpIndex)[child] = uint32_t(to);
        ++to;
    }
    mSlots.resize(to);
}
