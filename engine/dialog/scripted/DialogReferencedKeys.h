#pragma once
// The keys that one step of removing unreferenced elements finds referenced, among the keys of
// one element map.
//
// Main thread only.

#include "dialog/scripted/DialogResource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Keys are handed out by counters, so they mostly fill a short range: a flag per key of the map's
// range then, a sorted list when the range is much wider than the map.
class DialogReferencedKeys {
public:
    template <class T>
    explicit DialogReferencedKeys(const DialogElementMap<T>& candidates)
    {
        if (candidates.empty())
            return;
        mFirst = candidates.begin()->first;
        const int64_t range = int64_t(candidates.rbegin()->first) - mFirst + 1;
        mbDense = range <= 4 * int64_t(candidates.size()) + 64;
        if (mbDense)
            mFlags.assign(size_t(range), 0);
        mbEveryKeyInRange = range == int64_t(candidates.size());
    }

    void Add(int32_t key)
    {
        if (!mbDense) {
            mSparse.push_back(key);
            mbSorted = false;
        } else if (key >= mFirst && int64_t(key) - mFirst < int64_t(mFlags.size())) {
            uint8_t& flag = mFlags[size_t(int64_t(key) - mFirst)];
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
        return key >= mFirst && int64_t(key) - mFirst < int64_t(mFlags.size()) &&
               mFlags[size_t(int64_t(key) - mFirst)] != 0;
    }

    int32_t mFirst = 0;
    bool mbDense = true;
    bool mbSorted = true;
    bool mbEveryKeyInRange = false;
    size_t mMarked = 0;
    std::vector<uint8_t> mFlags;
    std::vector<int32_t> mSparse;
};
