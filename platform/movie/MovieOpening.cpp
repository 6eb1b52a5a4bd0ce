/*
 * Runs Movie::Open on a worker thread and hands over its result under one mutex. Run does the slow
 * open without the lock, then stores movie, error and done flag together, so IsDone, Wait and Take
 * see either nothing or a finished result.
 */
#include "movie/MovieOpening.h"

#include <system_error>

namespace movie {

MovieOpening::MovieOpening(MovieSource& source, ClockCallback clock, void* clockContext)
    : mSource(source), mClock(clock), mpClockContext(clockContext)
{
    try {
        mThread = std::thread(&MovieOpening::Run, this);
    } catch (const std::system_error&) {
        Run();
    }
}

MovieOpening::~MovieOpening()
{
    Cancel();
    if (mThread.joinable())
        mThread.join();
}

void MovieOpening::Run()
{
    std::string error;
    std::unique_ptr<Movie> movie = Movie::Open(mSource, mClock, mpClockContext, &error, &mCancel);
    std::lock_guard<std::mutex> lock(mLock);
    mpMovie = std::move(movie);
    mError = std::move(error);
    mbDone = true;
    mDoneSignal.notify_all();
}

bool MovieOpening::IsDone() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mbDone;
}

bool MovieOpening::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    // The predicate covers an open that ended before this call, whose notification has already
    // passed, as well as spurious wake-ups.
    return mDoneSignal.wait_for(lock, timeout, [this] { return mbDone; });
}

std::unique_ptr<Movie> MovieOpening::Take(std::string* error)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mbDone)
        return nullptr;
    if (!mpMovie && error)
        *error = mError;
    return std::move(mpMovie);
}

} // namespace movie
