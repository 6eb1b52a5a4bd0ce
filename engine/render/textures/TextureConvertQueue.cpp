#include "render/textures/TextureConvertQueue.h"

#include "render/textures/TextureConvertWrite.h"
#include "render/textures/TextureDevice.h"
#include "render/textures/ZarnTexture.h"

#include "image/Stop.h"
#include "os/EndingDeadline.h"
#include "os/OsError.h"

#include "foundation/ConsoleLine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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
        kWaiting,     // asked for
        kWorking,     // the thread converts it
        kMade,        // its texture waits for the main thread to say where it goes
        kAddressing,  // the main thread says where it goes
        kAddressed,   // its texture and where it goes wait for the thread
        kPutting,     // the thread makes its file's bytes and writes them
        kPut,         // written (or refused): its line waits for the main thread
        kFailed,      // said why already; nothing to write
    };
    String mImagePath;
    std::string mHostImage;
    String mTarget;
    State mState = kWaiting;
    bool mbDropped = false;   // forgotten while the thread made it: its texture is let go unwritten
    bool mbWanted = false;    // a lookup waits for it: the thread takes it before the others
    bool mbUnreadySaid = false;
    bool mbImported = false;
    // Raised when the job is dropped: the conversion under way stops at its next look.
    std::atomic<bool> mStop{false};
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
    std::condition_variable mWake;      // mbStop, a job waiting, wanted or addressed, or mHeld falling
    std::condition_variable mChanged;   // a job's state moved on, or the thread ended
    Jobs mJobs;
    size_t mHeld = 0;                   // jobs in mJobs holding a texture or its file's bytes
    size_t mPutting = 0;                // writes in flight on the thread
    size_t mDropping = 0;               // dropped jobs the thread still converts
    bool mbStop = false;
    bool mbEnded = false;

    // The job the thread takes next, or null: a write first, then one a lookup waits for, then
    // the first asked while few are held. (The one a lookup waits for goes past the bound: the
    // lookup says where it goes as soon as it is made, so it is held only until it is written.)
    std::shared_ptr<Job> NextForThread() const
    {
        for (const std::shared_ptr<Job>& job : mJobs)
            if (job->mState == Job::kAddressed)
                return job;
        std::shared_ptr<Job> first;
        for (const std::shared_ptr<Job>& job : mJobs) {
            if (job->mState != Job::kWaiting)
                continue;
            if (job->mbWanted)
                return job;
            if (!first)
                first = job;
        }
        return mHeld < kMaxFinished ? first : nullptr;
    }
};

std::shared_ptr<Shared> sShared;
// Conversions asked for and not yet written, and the thread that asks: a lookup elsewhere, or
// with nothing pending, costs one look at these.
std::atomic<size_t> sPending{0};
std::atomic<std::thread::id> sAsker{};
std::atomic<size_t> sThreads{0};
std::atomic<ConversionGate> sGate{nullptr};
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
                for (const std::shared_ptr<Job>& job : sShared->mJobs)
                    job->mStop = true;
            }
            sShared->mWake.notify_all();
            mThread.detach();
        }
    }
};
ConvertThread sConvertThread;
std::thread& sThread = sConvertThread.mThread;

// Thread: the job's picture as a texture of no device, or why not. A dropped job stops early.
bool Convert(Job& job, ZarnTexture& texture, std::string& why)
{
    const image::StopScope stop(job.mStop);
    if (const ConversionGate gate = sGate.load())
        gate(job.mHostImage);
    const bool imported = !image::StopAsked() && ConvertPictureLoose(job.mHostImage, texture, why);
    if (!image::StopAsked())
        return imported;
    why = "it was dropped";
    texture.Release();
    return false;
}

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
        const bool imported = Convert(*job, *texture, why);
        lock.lock();
        job->mState = Job::kMade;
        if (job->mbDropped) {
            // Nobody wants it: let go here, at once (a texture of no device goes without a word).
            --shared->mDropping;
            lock.unlock();
            texture.reset();
            lock.lock();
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
    --sThreads;
}

Shared& GetShared()
{
    if (!sShared)
        sShared = std::make_shared<Shared>();
    if (!sThread.joinable()) {
        sShared->mbStop = false;
        sShared->mbEnded = false;
        ++sThreads;
        sThread = std::thread(ThreadMain, sShared);
    }
    return *sShared;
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

// Main thread, with the lock: says where a made job goes, the lock let go meanwhile; a job with
// nowhere to go lets its texture go and makes room for the thread's next.
void AddressMade(std::unique_lock<std::mutex>& lock, Shared& shared, const std::shared_ptr<Job>& made)
{
    made->mState = Job::kAddressing;
    lock.unlock();
    const bool addressed = Address(*made);
    std::unique_ptr<ZarnTexture> unwanted;
    if (!addressed)
        unwanted = std::move(made->mpTexture);
    unwanted.reset();
    lock.lock();
    if (made->mbDropped) {
        // A drop came meanwhile (a script run by a line's writing): it counted this one's texture.
        made->mpTexture.reset();
        return;
    }
    if (addressed) {
        made->mState = Job::kAddressed;
    } else {
        made->mState = Job::kFailed;
        --shared.mHeld;
    }
    shared.mWake.notify_all();
}

// Takes a job out of the queue.
std::shared_ptr<Job> TakeOut(Shared& shared, Shared::Jobs::iterator at)
{
    std::shared_ptr<Job> job = *at;
    shared.mJobs.erase(at);
    sPending = shared.mJobs.size();
    return job;
}

// The written and refused jobs at the front of the queue (or, with wanted, those of the wanted
// ones anywhere) out of it, each written one said, in order, the lock let go while they are.
void SayDone(std::unique_lock<std::mutex>& lock, Shared& shared, const std::function<bool(const Job&)>* wanted)
{
    for (auto at = shared.mJobs.begin(); at != shared.mJobs.end();) {
        Job& job = **at;
        const bool done = job.mState == Job::kPut || job.mState == Job::kFailed;
        if (wanted == nullptr && !done)
            return;
        if (!done || (wanted != nullptr && !(*wanted)(job))) {
            ++at;
            continue;
        }
        const size_t index = size_t(at - shared.mJobs.begin());
        std::shared_ptr<Job> out = TakeOut(shared, at);
        if (out->mState == Job::kPut) {
            lock.unlock();
            ReportPreparedTexture(out->mPrepared, out->mPut);
            lock.lock();
        }
        // The queue may have changed while the lock was let go: go on from where this one stood.
        at = shared.mJobs.begin() + std::ptrdiff_t(std::min(index, shared.mJobs.size()));
    }
}

Clock::time_point DeadlineAfter(double seconds)
{
    return os::BoundFromNow(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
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
    for (bool first = true;; first = false) {
        // Lines in the order asked: the written ones at the front.
        SayDone(lock, shared, nullptr);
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
        AddressMade(lock, shared, made);
    }
}

namespace {

bool Finish(const String* target, double deadlineSeconds)
{
    if (!sShared)
        return true;
    Shared& shared = *sShared;
    const Clock::time_point deadline = DeadlineAfter(deadlineSeconds);
    QueueStep step;
    std::unique_lock lock(shared.mMutex);
    const std::function<bool(const Job&)> wanted = [&](const Job& job) {
        return target == nullptr || job.mTarget.EqualsNoCase(target->View());
    };
    for (;;) {
        SayDone(lock, shared, &wanted);
        std::shared_ptr<Job> made;
        size_t left = 0;
        for (const std::shared_ptr<Job>& job : shared.mJobs) {
            if (!wanted(*job))
                continue;
            ++left;
            if (job->mState == Job::kMade && !made)
                made = job;
            if (!job->mbWanted) {
                job->mbWanted = true;
                shared.mWake.notify_all();
            }
        }
        if (left == 0)
            return true;
        if (made) {
            AddressMade(lock, shared, made);
            continue;
        }
        // A wanted one made (to be given its place) or written, or the thread gone.
        const auto moved = [&] {
            if (shared.mbEnded)
                return true;
            for (const std::shared_ptr<Job>& job : shared.mJobs)
                if (wanted(*job) && job->mbWanted &&
                    (job->mState == Job::kMade || job->mState == Job::kPut || job->mState == Job::kFailed))
                    return true;
            return false;
        };
        if (!shared.mChanged.wait_until(lock, deadline, moved) || shared.mbEnded)
            return false;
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
    // Waited for once a conversion: a script that looks again each frame until it is there would
    // otherwise lose a frame's budget every frame for it.
    bool told = false;
    if (sShared) {
        std::lock_guard lock(sShared->mMutex);
        for (const std::shared_ptr<Job>& job : sShared->mJobs)
            told = told || (job->mbUnreadySaid && job->mTarget.EqualsNoCase(file.View()));
    }
    if (FinishFor(file, told ? 0.0 : kLookupSeconds) || !sShared)
        return;
    // Said once a conversion: a script that looks again each frame until it is there hears it once.
    std::unique_lock lock(sShared->mMutex);
    for (const std::shared_ptr<Job>& job : sShared->mJobs) {
        if (!job->mTarget.EqualsNoCase(file.View()) || job->mbUnreadySaid)
            continue;
        job->mbUnreadySaid = true;
        lock.unlock();
        ConsoleLine(0, "FileSystem") << "TextureConvert: \"" << job->mTarget
                                     << "\" is still being converted beside the frame; until it is written, a "
                                        "lookup finds what the folders hold now";
        return;
    }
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
        // What the thread converts stops at its next look; a write already under way ends first:
        // after this returns nothing of the queue's is written.
        for (const std::shared_ptr<Job>& job : shared.mJobs)
            job->mStop = true;
        settled = shared.mChanged.wait_until(lock, DeadlineAfter(kDropSeconds), [&] { return shared.mPutting == 0; });
        dropped.swap(shared.mJobs);
        sPending = 0;
        shared.mHeld = 0;
        for (auto at = dropped.begin(); at != dropped.end();) {
            Job& job = **at;
            job.mbDropped = true;
            if (job.mState == Job::kWorking)
                ++shared.mDropping;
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
            ended = shared->mChanged.wait_until(lock, DeadlineAfter(deadlineSeconds), [&] { return shared->mbEnded; });
    }
    if (sThread.joinable()) {
        if (ended) {
            sThread.join();
        } else {
            // Stuck beneath a conversion's looks (a read that does not return): it holds its state
            // and writes nothing; a new thread and state serve the next conversion.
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

size_t GetThreadCount() { return sThreads.load(); }

size_t GetKeptCount()
{
    if (!sShared)
        return 0;
    std::lock_guard lock(sShared->mMutex);
    return sShared->mHeld + sShared->mDropping;
}

void SetConversionGateForTest(ConversionGate gate) { sGate = gate; }

} // namespace TextureConvertQueue
