#pragma once
// The keys that one step of removing unreferenced elements finds referenced, among the keys of
// one element map, and the span of keys such tables cover.
//
// Main thread only.

#include "dialog/scripted/DialogResource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The keys from a group's first to its last. Keys are handed out by counters, so a group's keys
// mostly fill a short span, and a table with a slot per key of it costs little.
class DialogKeySpan {
public:
    DialogKeySpan() = default;
    DialogKeySpan(int32_t first, int32_t last) : mFirst(first), mSize(int64_t(last) - first + 1) {}

    // A table over the span takes no more than a few times what count keys take.
    bool IsShortFor(size_t count) const { return mSize <= 4 * int64_t(count) + 64; }
    int64_t Size() const { return mSize; }
    bool Holds(int32_t key) const { return key >= mFirst && int64_t(key) - mFirst < mSize; }
    size_t Slot(int32_t key) const { return size_t(int64_t(key) - mFirst); }

private:
    int32_t mFirst = 0;
    int64_t mSize = 0;
};

// A flag per key of the map's span, or a sorted list when the span is much wider than the map.
class DialogReferencedKeys {
public:
    template <class T>
    explicit DialogReferencedKeys(const DialogElementMap<T>& candidates)
    {
        if (candidates.empty())
            return;
        mSpan = DialogKeySpan(candidates.begin()->first, candidates.rbegin()->first);
        mbDense = mSpan.IsShortFor(candidates.size());
        if (mbDense)
            mFlags.assign(size_t(mSpan.Size()), 0);
        mbEveryKeyInRange = mSpan.Size() == int64_t(candidates.size());
    }

    void Add(int32_t key)
    {
        if (!mbDense) {
            mSparse.push_back(key);
            mbSorted = false;
        } else if (mSpan.Holds(key)) {
            uint8_t& flag = mFlags[mSpan.Slot(key)];
            mMarked += flag == 0 ? 1 : 0;
            flag = 1;
        }
    }
    template <class Keys>
    void AddAll(const Keys& keys)
    {
        for (int32_t key : keys)
            Add(key);
    }

    // The keys of the map that are not referenced, in key order.
    template <class T>
    std::vector<int32_t> Unreferenced(const DialogElementMap<T>& candidates)
    {
        if (!mbDense && !mbSorted) {
            std::sort(mSparse.begin(), mSparse.end());
            mbSorted = true;
        }
        std::vector<int32_t> keys;
        // A map holding every key of its range, each one marked: nothing to look for.
        if (mbDense && mbEveryKeyInRange && mMarked == mFlags.size())
            return keys;
        for (const auto& [key, element] : candidates) {
            if (!Has(key))
                keys.push_back(key);
        }
        return keys;
    }

private:
    bool Has(int32_t key) const
    {
        if (!mbDense)
            return std::binary_search(mSparse.begin(), mSparse.end(), key);
        return mSpan.Holds(key) && mFlags[mSpan.Slot(key)] != 0;
    }

    DialogKeySpan mSpan;
    bool mbDense = true;
    bool mbSorted = true;
    bool mbEveryKeyInRange = false;
    size_t mMarked = 0;
    std::vector<uint8_t> mFlags;
    std::vector<int32_t> mSparse;
};
