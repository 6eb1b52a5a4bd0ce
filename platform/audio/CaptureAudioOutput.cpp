#include "audio/CaptureAudioOutput.h"

#include "audio/AudioMixer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

namespace audio {

namespace {

void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Store32(uint8_t* p, uint32_t v)
{
    Store16(p, v);
    Store16(p + 2, v >> 16);
}

// Samples are written little-endian whatever the host.
void StoreSamples(const int16_t* in, uint8_t* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Store16(out + 2 * i, uint16_t(in[i]));
}

} // namespace

CaptureAudioOutput::CaptureAudioOutput(std::string path) : mPath(std::move(path)) {}

CaptureAudioOutput::~CaptureAudioOutput() { Stop(); }

bool CaptureAudioOutput::Start(AudioMixer& mixer, std::string& problem)
{
    if (!Stop() && mbHoldsMixer) {
        problem = "the capture's mixing thread still runs";
        return false;
    }
    mpMixer = &mixer;
    mReleasedSeconds = 0;
    mReleased = mMixed = mWritten = 0;
    mbStopping = mbWriteFailed = mbGivenUp = mbRunEnded = false;
    if (!mPath.empty()) {
        mpWav = std::fopen(mPath.c_str(), "wb");
        mpLog = mpWav ? std::fopen((mPath + ".log").c_str(), "w") : nullptr;
        if (!mpWav || !mpLog) {
            problem = "cannot write the capture \"" + mPath + "\"";
            Stop();
            return false;
        }
        // On disk at once: a process ended before the stop leaves a WAV file that says it holds
        // no frames, never an empty file.
        WriteHeader(0);
        std::fflush(mpWav);
    }
    try {
        mThread = std::thread(&CaptureAudioOutput::Run, this);
    } catch (const std::system_error& error) {
        problem = error.what();
        Stop();
        return false;
    }
    return true;
}

bool CaptureAudioOutput::Stop()
{
    bool finished = true;
    if (mThread.joinable()) {
        std::unique_lock<std::mutex> lock(mLock);
        mbStopping = true;
        mWake.notify_one();
        const auto ended = [this] { return mbRunEnded; };
        if (!mMixedAll.wait_for(lock, std::chrono::duration<float>(Deadline()), ended)) {
            finished = false;
            mbGivenUp = true;
            // Given up, the thread ends after the block it mixes: the full deadline, whatever a
            // test set, lets a loaded machine run it that far.
            if (!mMixedAll.wait_for(lock, std::chrono::duration<float>(kMixDeadlineSeconds), ended)) {
                // Inside the mixer and standing still: neither it nor this output may go.
                mbHoldsMixer = true;
                lock.unlock();
                mThread.detach();
                return false;
            }
        }
        lock.unlock();
        mThread.join();
    }
    if (mbHoldsMixer)
        return false;
    if (mpWav) {
        const uint64_t bytes = mWritten * 4;
        WriteHeader(bytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(bytes));
        std::fclose(mpWav);
        mpWav = nullptr;
    }
    if (mpLog) {
        std::fclose(mpLog);
        mpLog = nullptr;
    }
    mpMixer = nullptr;
    return finished;
}

std::string CaptureAudioOutput::GetName() const { return mPath.empty() ? "none" : "capture " + mPath; }

namespace {
std::atomic<bool> gbHeldForTest{false};
std::atomic<bool> gbStuckForTest{false};
std::atomic<float> gMixDeadlineForTest{0.0f};
}

void CaptureAudioOutput::SetHeldForTest(bool held) { gbHeldForTest = held; }
void CaptureAudioOutput::SetStuckForTest(bool stuck) { gbStuckForTest = stuck; }
void CaptureAudioOutput::SetMixDeadlineForTest(float seconds) { gMixDeadlineForTest = seconds; }

bool CaptureAudioOutput::Advance(float seconds)
{
    const bool held = gbHeldForTest;
    if (held) {
        mbInGap = true;
        mGapSeconds += seconds > 0.0f ? double(seconds) : 0.0;
        mGaps.Standing(float(mGapSeconds), GetName(), mNotices);
    } else if (mbInGap) {
        // Taken again after a gap: from silence, with nothing the mix held for before it.
        mbInGap = false;
        if (mpMixer)
            ResumeFromSilence(*mpMixer, mFadeIn);
        mGaps.Ended(float(mGapSeconds), GetName(), mNotices);
        mGapSeconds = 0;
    }
    std::unique_lock<std::mutex> lock(mLock);
    const auto mixed = [this] { return mMixed >= mReleased || !mThread.joinable(); };
    // Behind since a missed deadline: caught up once everything released before this update is mixed.
    if (mbBehind && mixed())
        mbBehind = false;
    const bool releases = seconds > 0.0f && !held;
    if (releases) {
        // Rounded from the running total, so that many short frames add up to their whole time.
        mReleasedSeconds += double(seconds > kMaxSecondsPerUpdate ? kMaxSecondsPerUpdate : seconds);
        mReleased = uint64_t(std::llround(mReleasedSeconds * AudioMixer::kRate));
        mWake.notify_one();
    }
    // No update waits again while the mix is behind.
    if (mbBehind)
        return false;
    if (!releases)
        return true;
    // The update returns once its time is mixed, so what a capture holds after each update is
    // the same on every run.
    mbBehind = !mMixedAll.wait_for(lock, std::chrono::duration<float>(Deadline()), mixed);
    return !mbBehind;
}

float CaptureAudioOutput::Deadline()
{
    return gMixDeadlineForTest > 0.0f ? gMixDeadlineForTest.load() : kMixDeadlineSeconds;
}

bool CaptureAudioOutput::Drain(uint32_t frames)
{
    return Advance(float(double(frames) / AudioMixer::kRate));
}

bool CaptureAudioOutput::TakeNotice(std::string& text, bool& lost)
{
    if (mNotices.empty())
        return false;
    text = std::move(mNotices.front().first);
    lost = mNotices.front().second;
    mNotices.erase(mNotices.begin());
    return true;
}

uint64_t CaptureAudioOutput::GetPlayedFrames() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mMixed;
}

void CaptureAudioOutput::OnChannelEvent(uint32_t update, const char* kind, const std::string& sound,
                                        const std::string& group)
{
    if (mpLog) {
        std::fprintf(mpLog, "%u %s %s %s\n", update, kind, sound.c_str(), group.c_str());
        std::fflush(mpLog);
    }
}

void CaptureAudioOutput::Run()
{
    int16_t samples[2 * AudioMixer::kMaxBlockFrames];
    uint8_t bytes[sizeof(samples)];
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mWake.wait(lock, [this] { return mbStopping || mReleased > mMixed; });
        // Stopping, and everything released is mixed, or the stop gave the rest up.
        if (mReleased <= mMixed || mbGivenUp)
            break;
        const int32_t frames =
            int32_t(mReleased - mMixed < uint64_t(AudioMixer::kMaxBlockFrames) ? mReleased - mMixed
                                                                               : AudioMixer::kMaxBlockFrames);
        lock.unlock();
        // A stuck mixer, for a test: it stands still until let go or given up.
        bool givenUp = false;
        while (gbStuckForTest && !givenUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> stopping(mLock);
            givenUp = mbGivenUp;
        }
        if (givenUp) {
            lock.lock();
            break;
        }
        mpMixer->Mix(samples, frames);
        mFadeIn.Apply(samples, frames);
        if (mpWav && !mbWriteFailed) {
            StoreSamples(samples, bytes, 2 * frames);
            const size_t written = std::fwrite(bytes, 4, size_t(frames), mpWav);
            mWritten += written;
            mbWriteFailed = written != size_t(frames);
        }
        lock.lock();
        mMixed += uint64_t(frames);
        if (mMixed >= mReleased)
            mMixedAll.notify_all();
    }
    mbRunEnded = true;
    mMixedAll.notify_all();
}

void CaptureAudioOutput::WriteHeader(uint32_t dataBytes)
{
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    Store32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Store32(header + 16, 16);
    Store16(header + 20, 1);
    Store16(header + 22, 2);
    Store32(header + 24, AudioMixer::kRate);
    Store32(header + 28, AudioMixer::kRate * 4);
    Store16(header + 32, 4);
    Store16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Store32(header + 40, dataBytes);
    std::fseek(mpWav, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), mpWav);
    std::fseek(mpWav, 0, SEEK_END);
}

} // namespace audio
