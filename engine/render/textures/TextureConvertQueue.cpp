#include "render/textures/TextureConvertQueue.h"

#include "render/textures/TextureConvertWrite.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TextureConvertQueue {

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
    enum State { kWaiting, kWorking, kDone };
    String mImagePath;
    std::string mHostImage;
    String mTarget;
    State mState = kWaiting;
    bool mbDropped = false;   // forgotten while the thread made it: its texture is let go unwritten
    bool mbImported = false;
    std::string mWhy;
    std::unique_ptr<ZarnTexture> mpTexture;
};

// What the thread and the main thread share; the thread holds it too, so a thread let go at
// shutdown never reaches freed state.
struct Shared {
    std::mutex mMutex;
    std::condition_variable mWake;      // mbStop, a job waiting, or mFinished falling
    std::condition_variable mChanged;   // a job done, or the thread ended
    std::deque<std::shared_ptr<Job>> mJobs;
    size_t mFinished = 0;               // jobs in mJobs done and not yet written
    bool mbStop = false;
    bool mbEnded = false;
    // Textures of dropped jobs, let go on the main thread (their release speaks on the console).
    std::vector<std::unique_ptr<ZarnTexture>> mDiscarded;

    // The job the thread takes next, or null.
    std::shared_ptr<Job> NextForThread() const
    {
        if (mFinished >= kMaxFinished)
            return nullptr;
        for (const std::shared_ptr<Job>& job : mJobs)
            if (job->mState == Job::kWaiting)
                return job;
        return nullptr;
    }
};

std::shared_ptr<Shared> sShared;

// A process that ends without Shutdown lets its thread go instead of ending on a joinable thread.
struct ConvertThread {
    std::thread mThread;
    ~ConvertThread()
    {
        if (mThread.joinable() && sShared) {
            {
                std::lock_guard lock(sShared->mMutex);
                sShared->mbStop = true;
            }
            sShared->mWake.notify_all();
            mThread.detach();
        }
    }
};
ConvertThread sConvertThread;
std::thread& sThread = sConvertThread.mThread;

void ThreadMain(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->mMutex);
    for (;;) {
        shared->mWake.wait(lock, [&] { return shared->mbStop || shared->NextForThread() != nullptr; });
        if (shared->mbStop)
            break;
        std::shared_ptr<Job> job = shared->NextForThread();
        job->mState = Job::kWorking;
        lock.unlock();
        auto texture = std::make_unique<ZarnTexture>();
        std::string why;
        const bool imported = ConvertPictureLoose(job->mHostImage, *texture, why);
        lock.lock();
        job->mState = Job::kDone;
        if (job->mbDropped) {
            shared->mDiscarded.push_back(std::move(texture));
        } else {
            job->mbImported = imported;
            job->mWhy = std::move(why);
            job->mpTexture = std::move(texture);
            ++shared->mFinished;
        }
        shared->mChanged.notify_all();
    }
    shared->mbEnded = true;
    shared->mChanged.notify_all();
}

Shared& GetShared()
{
    if (!sShared)
        sShared = std::make_shared<Shared>();
    if (!sThread.joinable()) {
        sShared->mbStop = false;
        sShared->mbEnded = false;
        sThread = std::thread(ThreadMain, sShared);
    }
    return *sShared;
}

// Writes a job taken out of the queue (main thread, no lock held).
void Write(Job& job)
{
    ZarnTexture empty;
    WriteConvertedTexture(job.mImagePath, job.mTarget, job.mpTexture ? *job.mpTexture : empty, job.mbImported,
                          job.mWhy);
    job.mpTexture.reset();
}

void LetGoDiscarded(std::unique_lock<std::mutex>& lock, Shared& shared)
{
    std::vector<std::unique_ptr<ZarnTexture>> discarded;
    discarded.swap(shared.mDiscarded);
    lock.unlock();
    discarded.clear();
    lock.lock();
}

// Takes a finished job out of the queue, for writing; the thread may start another.
std::shared_ptr<Job> TakeDone(Shared& shared, std::deque<std::shared_ptr<Job>>::iterator at)
{
    std::shared_ptr<Job> job = *at;
    shared.mJobs.erase(at);
    --shared.mFinished;
    shared.mWake.notify_all();
    return job;
}

} // namespace

bool Add(const String& imagePath, const std::string& hostImage, const String& target)
{
    Shared& shared = GetShared();
    std::lock_guard lock(shared.mMutex);
    if (shared.mJobs.size() >= kMaxWaiting)
        return false;
    auto job = std::make_shared<Job>();
    job->mImagePath = imagePath;
    job->mHostImage = hostImage;
    job->mTarget = target;
    shared.mJobs.push_back(std::move(job));
    shared.mWake.notify_all();
    return true;
}

void HandOver(double budgetSeconds)
{
    if (!sShared)
        return;
    Shared& shared = *sShared;
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(shared.mMutex);
    LetGoDiscarded(lock, shared);
    bool first = true;
    while (!shared.mJobs.empty() && shared.mJobs.front()->mState == Job::kDone) {
        if (!first && std::chrono::duration<double>(Clock::now() - start).count() >= budgetSeconds)
            break;
        first = false;
        std::shared_ptr<Job> job = TakeDone(shared, shared.mJobs.begin());
        lock.unlock();
        Write(*job);
        lock.lock();
    }
}

namespace {

bool Finish(const String* target, double deadlineSeconds)
{
    if (!sShared)
        return true;
    Shared& shared = *sShared;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
    std::unique_lock lock(shared.mMutex);
    const auto wanted = [&](const Job& job) { return target == nullptr || job.mTarget.EqualsNoCase(target->View()); };
    for (;;) {
        auto at = shared.mJobs.begin();
        while (at != shared.mJobs.end() && !wanted(**at))
            ++at;
        if (at == shared.mJobs.end())
            return true;
        std::shared_ptr<Job> job = *at;
        if (job->mState == Job::kDone) {
            TakeDone(shared, at);
            lock.unlock();
            Write(*job);
            lock.lock();
        } else if (job->mState == Job::kWaiting) {
            if (Clock::now() >= deadline) {
                ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << job->mTarget
                                             << "\" is not converted yet; it is not written yet";
                return false;
            }
            // Made here rather than waited for: the thread may be busy with others.
            shared.mJobs.erase(at);
            lock.unlock();
            job->mpTexture = std::make_unique<ZarnTexture>();
            job->mbImported = ConvertPictureLoose(job->mHostImage, *job->mpTexture, job->mWhy);
            Write(*job);
            lock.lock();
        } else if (!shared.mChanged.wait_until(lock, deadline, [&] { return job->mState == Job::kDone; })) {
            ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << job->mTarget
                                         << "\" is still being converted; it is not written yet";
            return false;
        }
    }
}

} // namespace

bool FinishFor(const String& target, double deadlineSeconds) { return Finish(&target, deadlineSeconds); }

bool FinishAll(double deadlineSeconds) { return Finish(nullptr, deadlineSeconds); }

void Drop(const char* why)
{
    if (!sShared)
        return;
    Shared& shared = *sShared;
    std::deque<std::shared_ptr<Job>> dropped;
    std::vector<std::unique_ptr<ZarnTexture>> made;
    {
        std::unique_lock lock(shared.mMutex);
        dropped.swap(shared.mJobs);
        shared.mFinished = 0;
        for (const std::shared_ptr<Job>& job : dropped) {
            job->mbDropped = true;
            if (job->mState == Job::kDone)
                made.push_back(std::move(job->mpTexture));
        }
        LetGoDiscarded(lock, shared);
    }
    if (!dropped.empty()) {
        ConsoleLine(0, "FileSystem") << "TextureConvert: " << uint32_t(dropped.size())
                                     << (dropped.size() == 1 ? " conversion" : " conversions") << " (the first into \""
                                     << dropped.front()->mTarget << "\") not yet written were dropped (" << why
                                     << "); nothing was written for them";
    }
    // Textures already made are let go here, on the main thread.
    made.clear();
}

void Shutdown(const char* why, double deadlineSeconds)
{
    Drop(why);
    if (!sShared)
        return;
    std::shared_ptr<Shared> shared = sShared;
    bool ended = true;
    {
        std::unique_lock lock(shared->mMutex);
        shared->mbStop = true;
        shared->mWake.notify_all();
        if (sThread.joinable())
            ended = shared->mChanged.wait_for(lock, std::chrono::duration<double>(deadlineSeconds),
                                              [&] { return shared->mbEnded; });
        LetGoDiscarded(lock, *shared);
    }
    if (sThread.joinable()) {
        if (ended) {
            sThread.join();
        } else {
            // Still decoding a picture: it holds its state and writes nothing; a new thread and
            // state serve the next conversion.
            ConsoleLine(0, "FileSystem") << "TextureConvert: the conversion thread did not stop in time; it is let go";
            sThread.detach();
        }
    }
    sShared.reset();
}

size_t GetPendingCount()
{
    if (!sShared)
        return 0;
    std::lock_guard lock(sShared->mMutex);
    return sShared->mJobs.size();
}

size_t GetFinishedCount()
{
    if (!sShared)
        return 0;
    std::lock_guard lock(sShared->mMutex);
    return sShared->mFinished;
}

} // namespace TextureConvertQueue
