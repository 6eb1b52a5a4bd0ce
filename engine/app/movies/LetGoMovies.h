#pragma once
// Movies let go of (stopped, replaced, freed) while they were opening or decoding. Ending one takes
// time: its open finishes the read under way, its decoding threads the read or picture under way,
// and a big movie's decoder waits for its own threads and unmaps its picture pool as it is freed.
// All of that runs on a thread of the list's own, so that letting go of a movie never holds a
// frame; the movie's file is closed afterwards on the main thread, through the file system that
// opened it. Each engine keeps its own list and closes it before its file system goes; with no list
// in place (a tool or test without an engine) a movie let go of is ended where it is let go of.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MovieFile;

namespace movie {
class Movie;
class MovieOpening;
}  // namespace movie

class LetGoMovies {
public:
    // The most CloseAll waits for the movies still ending.
    static constexpr std::chrono::milliseconds kCloseWait{5000};

    LetGoMovies();
    // Closes every movie it holds, waiting for them. Only for a list whose CloseAll did not give
    // up: a list with a movie stuck in a read is kept to the process's end, with what it reads
    // through.
    ~LetGoMovies();
    LetGoMovies(const LetGoMovies&) = delete;
    LetGoMovies& operator=(const LetGoMovies&) = delete;

    // Where movies let go of go now (the running engine's list), or null. Main thread.
    static LetGoMovies* Current();
    static void SetCurrent(LetGoMovies* list);

    // Takes over what is left of a movie: an open (cancelled here) or an open movie, and the file
    // they read. Main thread.
    void Add(std::unique_ptr<movie::MovieOpening> opening, std::unique_ptr<movie::Movie> movie,
             std::unique_ptr<MovieFile> file);
    // Closes the files of the movies that have ended; never waits. Main thread, once a frame.
    void CloseEnded();
    // Waits until every movie has ended and closes their files (before the file system goes).
    // False, with one console line, when one is still ending after `wait` (a read that does not
    // return): its file and the file system it reads through must then outlive it, and so must
    // the list.
    bool CloseAll(std::chrono::milliseconds wait = kCloseWait);
    // Movies not closed yet, files included.
    size_t Count() const;

private:
    struct Entry {
        std::unique_ptr<movie::MovieOpening> opening;
        std::unique_ptr<movie::Movie> movie;
        std::unique_ptr<MovieFile> file;
    };

    void Run();
    static void End(Entry& entry);

    mutable std::mutex mLock;
    std::condition_variable mWake;       // the thread waits on it
    std::condition_variable mEndedWake;  // CloseAll waits on it
    std::deque<Entry> mQueue;
    std::vector<std::unique_ptr<MovieFile>> mEnded;
    bool mbBusy = false;
    bool mbStop = false;
    bool mbStarted = false;
    std::thread mThread;
};
