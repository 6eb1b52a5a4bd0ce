#pragma once
// A movie opened on a thread of its own. Opening reads the file (the probe, a count of its
// frames, the decoder's set-up), and a large file, or a zip entry that is inflated whole once to
// be checked, takes far longer than a frame: the caller's frame loop asks whether it is done and
// plays the movie once it is.

#include "movie/Movie.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace movie {

class MovieOpening {
public:
    // The source must outlive the opening and the movie it gives. Where no thread can be had the
    // movie is opened here and now.
    MovieOpening(MovieSource& source, ClockCallback clock, void* clockContext);
    // An open still running is told to stop (its reads fail) and waited for; a read already under
    // way runs on.
    ~MovieOpening();
    MovieOpening(const MovieOpening&) = delete;
    MovieOpening& operator=(const MovieOpening&) = delete;

    bool IsDone() const;
    // Tells an open still running to stop: its next read fails.
    void Cancel() { mCancel.store(true); }
    // Blocks until the open has ended, or the time is out (false).
    bool Wait(std::chrono::milliseconds timeout);
    // Once done: the movie, or null with *error saying why; null as well before it is done or
    // after the movie was taken.
    std::unique_ptr<Movie> Take(std::string* error);

private:
    void Run();

    MovieSource& mSource;
    ClockCallback mClock;
    void* mpClockContext;
    std::atomic<bool> mCancel{false};
    mutable std::mutex mLock;
    std::condition_variable mDoneSignal;
    bool mbDone = false;
    std::unique_ptr<Movie> mpMovie;
    std::string mError;
    std::thread mThread;
};

} // namespace movie
