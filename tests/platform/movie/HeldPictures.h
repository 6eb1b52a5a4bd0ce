#pragma once
// A movie's picture decoder slowed on purpose: while one of these lives, every decoding step of
// every movie's picture thread waits until the test lets one through. A test that lets one
// through each few frames has a machine that decodes that many times slower than the movie plays,
// whatever the machine it runs on.

#include "movie/MovieDecodeThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

class HeldPictures {
public:
    // `allowed` steps go through before the first wait (a movie's open waits for its first picture);
    // a negative count lets every step through until Hold.
    explicit HeldPictures(int allowed = 0) : mAllowed(std::max(allowed, 0)), mbOpen(allowed < 0)
    {
        movie::SetPictureGateForTest(&Gate, this);
    }
    ~HeldPictures()
    {
        movie::SetPictureGateForTest(nullptr, nullptr);
        Open();
    }
    HeldPictures(const HeldPictures&) = delete;
    HeldPictures& operator=(const HeldPictures&) = delete;

    // Lets `count` more steps through, and gives the decoder up to a few seconds to take them up, as
    // the time of a frame would: the frames after find what they decoded, however busy the
    // machine. (A decoder that has nothing to do, its pictures all queued or over, does not come.)
    void Allow(int count = 1)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mAllowed += count;
        const int target = mPassed + count;
        mWake.notify_all();
        mWake.wait_for(lock, std::chrono::seconds(2), [&] { return mbOpen || mPassed >= target; });
    }
    // Holds every step from now on until one is allowed.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbOpen = false;
        mAllowed = 0;
    }
    // Lets every step through from now on.
    void Open()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mbOpen = true;
        mWake.notify_all();
    }
    // Steps let through so far.
    int Passed() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mPassed;
    }

private:
    static void Gate(void* self)
    {
        auto* held = static_cast<HeldPictures*>(self);
        std::unique_lock<std::mutex> lock(held->mLock);
        held->mWake.wait(lock, [&] { return held->mbOpen || held->mAllowed > 0; });
        if (held->mAllowed > 0)
            --held->mAllowed;
        ++held->mPassed;
        held->mWake.notify_all();
    }

    mutable std::mutex mLock;
    std::condition_variable mWake;
    int mAllowed = 0;
    int mPassed = 0;
    bool mbOpen = false;
};
