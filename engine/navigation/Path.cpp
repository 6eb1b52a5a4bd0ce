/*
 * Keeps a route as a doubly linked chain of owned pieces and answers distance queries by walking
 * it from the front, so their cost grows with the number of pieces.
 */
#include "navigation/Path.h"

#include <algorithm>

Vector3 PathSegment::GetPointAtDistance(float distance) const
{
    // A segment without length yields its start instead of dividing by zero.
    float f = mLength > 0.0f ? distance / mLength : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    return mStart + (mEnd - mStart) * f;
}

void PathSegment::UpdateLength() { mLength = Distance(mStart, mEnd); }

void Path::Clear()
{
    PathBase* piece = mpFirst;
    while (piece != nullptr) {
        // The link lives inside the piece, so it is read before the delete.
        PathBase* next = piece->next;
        delete piece;
        piece = next;
    }
    mpFirst = nullptr;
    mpLast = nullptr;
    mSegmentCount = 0;
    mTriangles.clear();
    mbRepathed = false;
}

void Path::AddFront(PathBase* piece)
{
    piece->prev = nullptr;
    piece->next = mpFirst;
    if (mpFirst != nullptr)
        mpFirst->prev = piece;
    mpFirst = piece;
    if (mpLast == nullptr)
        mpLast = piece;
    ++mSegmentCount;
}

float Path::GetLength() const
{
    float length = 0.0f;
    for (const PathBase* piece = mpFirst; piece != nullptr; piece = piece->next)
        length += piece->GetLength();
    return length;
}

Vector3 Path::GetPointAtDistance(float distance) const
{
    if (mpFirst == nullptr)
        return Vector3(0.0f, 0.0f, 0.0f);
    // With pieces of length 2 and 3, a distance of 4 passes the first and lands 2 into the second.
    for (const PathBase* piece = mpFirst; piece != nullptr; piece = piece->next) {
        const float length = piece->GetLength();
        if (length >= distance)
            return piece->GetPointAtDistance(distance);
        distance -= length;
    }
    return mpLast->GetEnd();
}

bool Path::DoesPathReachDestination() const { return Distance(mEnd, mRequestedEnd) < kReachedDistance; }
