#include "render/textures/TextureConvertQueue.h"

#include "render/textures/TextureConvertWrite.h"
#include "render/textures/TextureDevice.h"
#include "render/textures/ZarnTexture.h"

#include "os/OsError.h"

#include "foundation/ConsoleLine.h"

#include <atomic>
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

// How long a drop waits for a write under way.
constexpr double kDropSeconds = 5.0;

struct Job {
    enum State {
        kWaiting,    // asked for
        kWorking,    // the thread converts it
        kMade,       // its texture waits for the main thread to say where it goes
        kAddressed,  // its texture and where it goes wait for the thread
        kPutting,    // the thread makes its file's bytes and writes them
        kPut,        // written (or refused): its line waits for the main thread
        kFailed,     // said why already; nothing to write
    };
    String mImagePath;
    std::string mHostImage;
    String mTarget;
    State mState = kWaiting;
    bool mbDropped = false;   // forgotten while the thread made it: its texture is let go unwritten
    bool mbImported = false;
    std::string mWhy;
    std::unique_ptr<ZarnTexture> mpTexture;
    PreparedTexture mPrepared;
    os::OsError mPut = os::OsError::Ok;
};

// What the thread and the main thread share; the thread holds it too, so a thread let go at
// shutdown never reaches freed state.
struct Shared {
    using Jobs = std::deque<std::shared_ptr<Job>>;
    std::mutex mMutex;
    std::condition_variable mWake;      // mbStop, a job waiting or addressed, or mHeld falling
    std::condition_variable mChanged;   // a job's state moved on, or the thread ended
    Jobs mJobs;
    size_t mHeld = 0;                   // jobs in mJobs holding a texture or its file's bytes
    size_t mPutting = 0;                // writes in flight on the thread
    bool mbStop = false;
    bool mbEnded = false;
    // Textures of dropped jobs, let go on the main thread (their release speaks on the console).
    std::vector<std::unique_ptr<ZarnTexture>> mDiscarded;

    // The job the thread takes next, or null: a write first, then a conversion while few are held.
    std::shared_ptr<Job> NextForThread() const
    {
        for (const std::shared_ptr<Job>& job : mJobs)
            if (job->mState == Job::kAddressed)
                return job;
        if (mHeld >= kMaxFinished)
            return nullptr;
        for (const std::shared_ptr<Job>& job : mJobs)
            if (job->mState == Job::kWaiting)
                return job;
        return nullptr;
    }
};

std::shared_ptr<Shared> sShared;
// Conversions asked for and not yet written, and the thread that asks: a lookup elsewhere, or
// with nothing pending, costs one look at these.
std::atomic<size_t> sPending{0};
std::atomic<std::thread::id> sAsker{};
// Set while the queue's own steps run: the lookups their writing makes finish nothing more, so
// conversions into one name stay in their order.
thread_local bool tInQueueStep = false;

struct QueueStep {
    bool mbOuter = !tInQueueStep;
    QueueStep() { tInQueueStep = true; }
    ~QueueStep() { tInQueueStep = !mbOuter; }
};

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
    // Beside the frame throughout: textures of no device, nothing of the game thread's touched.
    TextureDevice::LooseScope loose;
    std::unique_lock lock(shared->mMutex);
    for (;;) {
        shared->mWake.wait(lock, [&] { return shared->mbStop || shared->NextForThread() != nullptr; });
        if (shared->mbStop)
            break;
        std::shared_ptr<Job> job = shared->NextForThread();
        if (job->mState == Job::kAddressed) {
            job->mState = Job::kPutting;
            ++shared->mPutting;
            std::unique_ptr<ZarnTexture> texture = std::move(job->mpTexture);
            lock.unlock();
            StoreConvertedTexture(*texture, job->mPrepared);
            texture.reset();
            const os::OsError put = PutPreparedTexture(job->mPrepared);
            job->mPrepared.mBytes = std::vector<uint8_t>();
            lock.lock();
            job->mPut = put;
            job->mState = Job::kPut;
            --shared->mPutting;
            if (!job->mbDropped)
                --shared->mHeld;
            shared->mChanged.notify_all();
            continue;
        }
        job->mState = Job::kWorking;
        lock.unlock();
        auto texture = std::make_unique<ZarnTexture>();
        std::string why;
        const bool imported = ConvertPictureLoose(job->mHostImage, *texture, why);
        lock.lock();
        job->mState = Job::kMade;
        if (job->mbDropped) {
            shared->mDiscarded.push_back(std::move(texture));
        } else {
            job->mbImported = imported;
            job->mWhy = std::move(why);
            job->mpTexture = std::move(texture);
            ++shared->mHeld;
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

void LetGoDiscarded(std::unique_lock<std::mutex>& lock, Shared& shared)
{
    if (shared.mDiscarded.empty())
        return;
    std::vector<std::unique_ptr<ZarnTexture>> discarded;
    discarded.swap(shared.mDiscarded);
    lock.unlock();
    discarded.clear();
    lock.lock();
}

// Main thread, without the lock: where a made texture goes (false, with the line, when nowhere),
// with what storing it beside the frame needs built.
bool Address(Job& job)
{
    PrepareStoreBesideFrame();
    const ZarnTexture empty;
    return AddressConvertedTexture(job.mImagePath, job.mTarget, job.mpTexture ? *job.mpTexture : empty,
                                   job.mbImported, job.mWhy, job.mPrepared);
}

// Takes a job out of the queue; one that held a texture makes room for the thread's next.
std::shared_ptr<Job> TakeOut(Shared& shared, Shared::Jobs::iterator at, bool held)
{
    std::shared_ptr<Job> job = *at;
    shared.mJobs.erase(at);
    sPending = shared.mJobs.size();
    if (held) {
        --shared.mHeld;
        shared.mWake.notify_all();
    }
    return job;
}

// Main thread: a job taken out of the queue with its texture, addressed or not, written here
// (the lock let go meanwhile) with its line.
void WriteHere(std::unique_lock<std::mutex>& lock, Job& job, bool addressed)
{
    lock.unlock();
    if (addressed || Address(job)) {
        ZarnTexture empty;
        StoreConvertedTexture(job.mpTexture ? *job.mpTexture : empty, job.mPrepared);
        ReportPreparedTexture(job.mPrepared, PutPreparedTexture(job.mPrepared));
    }
    job.mpTexture.reset();
    job.mPrepared.mBytes = std::vector<uint8_t>();
    lock.lock();
}

using Deadline = Clock::time_point;

Deadline DeadlineAfter(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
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
    sPending = shared.mJobs.size();
    sAsker = std::this_thread::get_id();
    shared.mWake.notify_all();
    return true;
}

void HandOver(double budgetSeconds)
{
    if (!sShared)
        return;
    Shared& shared = *sShared;
    const Clock::time_point start = Clock::now();
    QueueStep step;
    std::unique_lock lock(shared.mMutex);
    LetGoDiscarded(lock, shared);
    for (bool first = true;; first = false) {
        // Lines in the order asked: the written ones at the front.
        while (!shared.mJobs.empty() &&
               (shared.mJobs.front()->mState == Job::kPut || shared.mJobs.front()->mState == Job::kFailed)) {
            std::shared_ptr<Job> job = TakeOut(shared, shared.mJobs.begin(), false);
            if (job->mState == Job::kPut) {
                lock.unlock();
                ReportPreparedTexture(job->mPrepared, job->mPut);
                lock.lock();
            }
        }
        if (!first && std::chrono::duration<double>(Clock::now() - start).count() >= budgetSeconds)
            return;
        std::shared_ptr<Job> made;
        for (const std::shared_ptr<Job>& job : shared.mJobs)
            if (job->mState == Job::kMade) {
                made = job;
                break;
            }
        if (!made)
            return;
        made->mState = Job::kWorking;  // the main thread's, meanwhile
        lock.unlock();
        const bool addressed = Address(*made);
        if (!addressed)
            made->mpTexture.reset();
        lock.lock();
        if (addressed) {
            made->mState = Job::kAddressed;
        } else {
            made->mState = Job::kFailed;
            --shared.mHeld;
        }
        shared.mWake.notify_all();
    }
}

namespace {

bool Finish(const String* target, double deadlineSeconds)
{
    if (!sShared)
        return true;
    Shared& shared = *sShared;
    const Deadline deadline = DeadlineAfter(deadlineSeconds);
    QueueStep step;
    std::unique_lock lock(shared.mMutex);
    const auto wanted = [&](const Job& job) { return target == nullptr || job.mTarget.EqualsNoCase(target->View()); };
    for (;;) {
        auto at = shared.mJobs.begin();
        while (at != shared.mJobs.end() && !wanted(**at))
            ++at;
        if (at == shared.mJobs.end())
            return true;
        std::shared_ptr<Job> job = *at;
        switch (job->mState) {
        case Job::kWaiting:
            if (Clock::now() >= deadline) {
                ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << job->mTarget
                                             << "\" is not converted yet; it is not written yet";
                return false;
            }
            // Made here rather than waited for: the thread may be busy with others.
            TakeOut(shared, at, false);
            lock.unlock();
            job->mpTexture = std::make_unique<ZarnTexture>();
            job->mbImported = ConvertPictureLoose(job->mHostImage, *job->mpTexture, job->mWhy);
            lock.lock();
            WriteHere(lock, *job, false);
            break;
        case Job::kMade:
        case Job::kAddressed:
            TakeOut(shared, at, true);
            WriteHere(lock, *job, job->mState == Job::kAddressed);
            break;
        case Job::kPut:
        case Job::kFailed:
            TakeOut(shared, at, false);
            if (job->mState == Job::kPut) {
                lock.unlock();
                ReportPreparedTexture(job->mPrepared, job->mPut);
                lock.lock();
            }
            break;
        case Job::kWorking:
        case Job::kPutting:
            if (!shared.mChanged.wait_until(lock, deadline, [&] { return job->mState != Job::kWorking &&
                                                                         job->mState != Job::kPutting; })) {
                ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << job->mTarget
                                             << "\" is still being converted; it is not written yet";
                return false;
            }
            break;
        }
    }
}

} // namespace

bool FinishFor(const String& target, double deadlineSeconds) { return Finish(&target, deadlineSeconds); }

void FinishForLookup(const String& name)
{
    if (sPending.load() == 0 || tInQueueStep || sAsker.load() != std::this_thread::get_id())
        return;
    const String file = name.FileName();
    if (file.Extension().ToLowerCopy() != "d3dtx")
        return;
    FinishFor(file, kLookupSeconds);
}

bool FinishAll(double deadlineSeconds) { return Finish(nullptr, deadlineSeconds); }

void Drop(const char* why)
{
    if (!sShared)
        return;
    Shared& shared = *sShared;
    std::deque<std::shared_ptr<Job>> dropped;
    std::vector<std::shared_ptr<Job>> written;
    std::vector<std::unique_ptr<ZarnTexture>> made;
    bool settled = true;
    {
        std::unique_lock lock(shared.mMutex);
        // A write already under way ends first: after this returns nothing of the queue's is written.
        settled = shared.mChanged.wait_until(lock, DeadlineAfter(kDropSeconds), [&] { return shared.mPutting == 0; });
        dropped.swap(shared.mJobs);
        sPending = 0;
        shared.mHeld = 0;
        for (auto at = dropped.begin(); at != dropped.end();) {
            Job& job = **at;
            job.mbDropped = true;
            if (job.mState == Job::kMade || job.mState == Job::kAddressed)
                made.push_back(std::move(job.mpTexture));
            if (job.mState == Job::kPut || job.mState == Job::kFailed) {
                if (job.mState == Job::kPut)
                    written.push_back(*at);
                at = dropped.erase(at);
            } else {
                ++at;
            }
        }
        LetGoDiscarded(lock, shared);
    }
    for (const std::shared_ptr<Job>& job : written)
        ReportPreparedTexture(job->mPrepared, job->mPut);
    if (!settled)
        ConsoleLine(0, "FileSystem") << "TextureConvert: a texture still being written was not waited for";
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
    return sShared->mHeld;
}

} // namespace TextureConvertQueue
