#pragma once
// One move of the path search: from a triangle across one of its edges into the next, with the
// route's length so far and the straight distance still to go.

#include "foundation/Vector3.h"

#include <cstdint>

struct SearchElement {
    int32_t mFromTri = -1;
    int32_t mToTri = -1;
    int32_t mEdge = -1;
    float mCost = 0.0f;      // route length from the start to mEntryPoint
    float mEstimate = 0.0f;  // straight distance from mEntryPoint to the end
    SearchElement* mpParent = nullptr;
    Vector3 mEntryPoint{0.0f, 0.0f, 0.0f};

    float GetSum() const { return mCost + mEstimate; }
    // Open-set order: the smaller estimated total first.
    static bool Compare(const SearchElement* a, const SearchElement* b) { return a->GetSum() < b->GetSum(); }
};
