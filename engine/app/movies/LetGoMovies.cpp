/*
 * Ends movies on a worker thread and hands their files back for closing. Add queues an entry, Run
 * takes entries one at a time and lets End free the opening and the movie, then moves the file to
 * mEnded, which CloseEnded empties on its caller's thread. mLock guards the queue, the ended files
 * and the flags; each movie still held is counted in exactly one of mQueue, mbBusy or mEnded.
 * CloseAll must come before the file system goes.
 */
#include "app/movies/LetGoMovies.h"

#include "app/movies/MovieFile.h"
#include "foundation/ConsoleLine.h"
#include "movie/Movie.h"
#include "movie/MovieOpening.h"
#include "os/EndingDeadline.h"

#include <algorithm>
#include <system_error>

namespace {
LetGoMovies* gCurrent = nullptr;
}  // namespace

LetGoMovies::LetGoMovies() = default;

LetGoMovies::~LetGoMovies()
{
    CloseAll();
    {
        // Setting the flag under the lock keeps the thread from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mLock);
        mbStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    if (gCurrent == this)
        gCurrent = nullptr;
}

LetGoMovies* LetGoMovies::Current()
{
    return gCurrent;
}

void LetGoMovies::SetCurrent(LetGoMovies* list)
{
    gCurrent = list;
}

void LetGoMovies::End(Entry& entry)
{
    // The file is left alone: the opening and the movie may read through it until they are gone.
    if (entry.opening) {
        entry.opening->Cancel();
        entry.opening.reset();
    }
    if (entry.movie) {
        entry.movie->StopDecoding();
        entry.movie.reset();
    }
}

void LetGoMovies::Add(std::unique_ptr<movie::MovieOpening> opening, std::unique_ptr<movie::Movie> movie,
                      std::unique_ptr<MovieFile> file)
{
    // Both are told to stop before queueing, so they wind down even while waiting behind other
    // entries.
    if (opening)
        opening->Cancel();
    if (movie)
        movie->StopDecoding();
    Entry entry{std::move(opening), std::move(movie), std::move(file)};
    std::unique_lock<std::mutex> lock(mLock);
    if (!mbStarted) {
        try {
            mThread = std::thread(&LetGoMovies::Run, this);
            mbStarted = true;
        } catch (const std::system_error&) {
            // No thread to end it on: it ends here, as it would without a list.
            lock.unlock();
            // End frees the readers first; the file closes as entry goes out of scope.
            End(entry);
            return;
        }
    }
    mQueue.push_back(std::move(entry));
    mWake.notify_all();
}

void LetGoMovies::Run()
{
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mWake.wait(lock, [&] { return mbStop || !mQueue.empty(); });
        // Stopping alone does not end the loop: entries still queued are ended first.
        if (mQueue.empty())
            break;
        Entry entry = std::move(mQueue.front());
        mQueue.pop_front();
        // Marks the entry that is in neither list while the lock is released, so CloseAll does not
        // take an empty queue for finished work.
        mbBusy = true;
        lock.unlock();
        End(entry);
        lock.lock();
        mbBusy = false;
        mEnded.push_back(std::move(entry.file));
        mEndedWake.notify_all();
    }
}

void LetGoMovies::CloseEnded()
{
    std::vector<std::unique_ptr<MovieFile>> ended;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Swapped out so the files close without holding the lock.
        ended.swap(mEnded);
    }
    ended.clear();
}

bool LetGoMovies::CloseAll(std::chrono::milliseconds wait)
{
    bool ended = false;
    size_t left = 0;
    // A shut-down's other waits share its deadline with this one.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = os::Bound(start + wait);
    // The message reports the time really allowed: a 5000 ms wait whose deadline is bounded to
    // 2000 ms from the start becomes 2000, and a deadline already past gives 0.
    wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::max(deadline - start, decltype(deadline - start){}));
    {
        std::unique_lock<std::mutex> lock(mLock);
        ended = mEndedWake.wait_until(lock, deadline, [&] { return mQueue.empty() && !mbBusy; });
        left = mQueue.size() + (mbBusy ? 1 : 0);
    }
    // Even after a timeout, the files of movies that did end are closed.
    CloseEnded();
    if (!ended)
        ConsoleLine(0, nullptr) << left << (left == 1 ? " movie" : " movies") << " let go of still "
                                << (left == 1 ? "reads" : "read") << " after " << wait.count()
                                << " ms at shut-down: " << (left == 1 ? "its file is" : "their files are")
                                << " left open, with the file system, until the program ends";
    return ended;
}

size_t LetGoMovies::Count() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQueue.size() + mEnded.size() + (mbBusy ? 1 : 0);
}
