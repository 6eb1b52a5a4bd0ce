#pragma once
// A thread of an OpenGL device, with a context of its own that shares the device's objects, on
// which big textures get their storage. Making a big texture's storage is the driver taking fresh
// memory and zeroing it (on a software renderer most of it page faults, about 1 ms a MB), more
// than a frame can hold; here it runs beside the frames. The frame hands a request over and
// polls it: the answer is a texture name and a fence, which the frame tests without waiting.
//
// The thread starts at the first request (the device's context must be current then, as it is
// when textures are bound). When its context cannot be made, or made current, every request is
// answered as failed and the caller makes the storage itself; GetNotice says why, once.

#include <epoxy/gl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
typedef void* SDL_GLContext;

namespace gfx {

struct GlStorageMailbox;
class GlStorageWorker;

// One texture's storage asked of the thread; shared by the texture and the thread. Every change
// of state is one exchange, so the texture letting go and the thread finishing cannot cross.
class GlStorageRequest {
public:
    enum class State { kQueued, kMaking, kMade, kFailed, kTaken, kAbandoned };

    GlStorageRequest(std::shared_ptr<GlStorageMailbox> mailbox, GLsizei levels, GLenum internal, GLsizei width,
                     GLsizei height);

    // On the device's thread: the texture's name once its storage is made and fenced, else 0
    // (then HasFailed says whether to stop asking). The name is then the caller's.
    GLuint Take();
    bool HasFailed() const { return mState.load(std::memory_order_acquire) == State::kFailed; }
    // The texture no longer wants it; the thread deletes what it made.
    void Abandon();
    State GetState() const { return mState.load(std::memory_order_acquire); }

private:
    friend class GlStorageWorker;
    bool Move(State from, State to) { return mState.compare_exchange_strong(from, to, std::memory_order_acq_rel); }

    std::shared_ptr<GlStorageMailbox> mpMailbox;
    const GLsizei mLevels, mWidth, mHeight;
    const GLenum mInternal;
    std::atomic<State> mState{State::kQueued};
    GLuint mName = 0;       // written by the thread before kMade
    GLsync mFence = nullptr;
};

// What the device's thread and the storage thread share. The thread holds it too, so a thread
// that outlives its GlStorageThread (one that did not end within the deadline) touches only this.
struct GlStorageMailbox {
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::shared_ptr<GlStorageRequest>> mQueue;
    bool mbStop = false;
    bool mbAbandoned = false; // a request was let go: the thread may have something to delete
    bool mbEnded = false;
    std::atomic<bool> mbFailed{false};
    std::string mNotice; // under mMutex
    std::atomic<uint32_t> mMade{0};
    std::atomic<uint32_t> mDeletedUntaken{0};
    std::atomic<uint32_t> mTaken{0};
    std::atomic<uint32_t> mUnsettled{0}; // requests queued or being made
};

class GlStorageThread {
public:
    // window and context: the device's, current on the calling thread whenever Request is called.
    GlStorageThread(SDL_Window* window, SDL_GLContext context);
    // Ends the thread, waiting at most kEndDeadlineMs for a storage it is making; past that the
    // thread is left to finish on its own, its context and window kept to the process's end.
    ~GlStorageThread();
    GlStorageThread(const GlStorageThread&) = delete;
    GlStorageThread& operator=(const GlStorageThread&) = delete;

    // Queues the storage of every level of a texture; null when the thread cannot run (the
    // caller then makes it itself).
    std::shared_ptr<GlStorageRequest> Request(GLsizei levels, GLenum internal, GLsizei width, GLsizei height);
    // Why big textures' storage is made on the frame, once after it became so; empty otherwise.
    std::string TakeNotice();
    // Storages the thread made, those taken by their texture, and those it deleted because their
    // texture let them go untaken (or the device went first).
    uint32_t GetMade() const { return mpMailbox->mMade.load(); }
    uint32_t GetTaken() const { return mpMailbox->mTaken.load(); }
    // Requests queued or being made; 0 once each is made, skipped or failed (and counted).
    uint32_t GetUnsettled() const { return mpMailbox->mUnsettled.load(); }
    uint32_t GetDeletedUntaken() const { return mpMailbox->mDeletedUntaken.load(); }

    static constexpr int kEndDeadlineMs = 2000;

private:
    bool Start();

    SDL_Window* mpDeviceWindow;
    SDL_GLContext mDeviceContext;
    SDL_Window* mpWindow = nullptr; // hidden: the thread's context is current on it
    SDL_GLContext mContext = nullptr;
    std::shared_ptr<GlStorageMailbox> mpMailbox = std::make_shared<GlStorageMailbox>();
    std::thread mThread;
    bool mbStarted = false;
    bool mbNoticeGiven = false;
};

} // namespace gfx
