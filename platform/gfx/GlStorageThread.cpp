#include "gfx/GlStorageThread.h"

#include "os/EndingDeadline.h"

#include <SDL.h>

#include <chrono>

namespace gfx {

namespace {

using State = GlStorageRequest::State;

void SayFailed(GlStorageMailbox& mailbox, const std::string& why)
{
    std::lock_guard<std::mutex> lock(mailbox.mMutex);
    if (mailbox.mNotice.empty())
        mailbox.mNotice = "big textures get their storage on the frame: " + why;
    mailbox.mbFailed = true;
}

void DeleteMade(GLuint name, GLsync fence)
{
    glDeleteSync(fence);
    glDeleteTextures(1, &name);
}

} // namespace

GlStorageRequest::GlStorageRequest(std::shared_ptr<GlStorageMailbox> mailbox, GLsizei levels, GLenum internal,
                                   GLsizei width, GLsizei height)
    : mpMailbox(std::move(mailbox)), mLevels(levels), mWidth(width), mHeight(height), mInternal(internal)
{
}

GLuint GlStorageRequest::Take()
{
    if (GetState() != State::kMade)
        return 0;
    // The thread flushed after its fence, so a zero timeout only asks.
    const GLenum answer = glClientWaitSync(mFence, 0, 0);
    if (answer != GL_ALREADY_SIGNALED && answer != GL_CONDITION_SATISFIED)
        return 0;
    if (!Move(State::kMade, State::kTaken))
        return 0;
    glDeleteSync(mFence);
    mFence = nullptr;
    ++mpMailbox->mTaken;
    return mName;
}

void GlStorageRequest::Abandon()
{
    for (State state = GetState(); state == State::kQueued || state == State::kMaking || state == State::kMade;
         state = GetState()) {
        if (Move(state, State::kAbandoned)) {
            {
                std::lock_guard<std::mutex> lock(mpMailbox->mMutex);
                mpMailbox->mbAbandoned = true;
            }
            mpMailbox->mChanged.notify_all();
            return;
        }
    }
}

// The thread's side: everything it touches is in the mailbox or its own locals.
class GlStorageWorker {
public:
    GlStorageWorker(std::shared_ptr<GlStorageMailbox> mailbox, SDL_Window* window, SDL_GLContext context)
        : mpMailbox(std::move(mailbox)), mpWindow(window), mContext(context)
    {
    }

    void Run()
    {
        GlStorageMailbox& mailbox = *mpMailbox;
        const bool current = SDL_GL_MakeCurrent(mpWindow, mContext) == 0;
        if (!current)
            SayFailed(mailbox, std::string("its context cannot be made current beside the frame: ") + SDL_GetError());
        for (;;) {
            std::deque<std::shared_ptr<GlStorageRequest>> work;
            {
                std::unique_lock<std::mutex> lock(mailbox.mMutex);
                mailbox.mChanged.wait(lock, [&] {
                    return mailbox.mbStop || !mailbox.mQueue.empty() || mailbox.mbAbandoned || !current;
                });
                work.swap(mailbox.mQueue);
                mailbox.mbAbandoned = false;
                if (mailbox.mbStop || !current) {
                    // Queued and not begun: their textures make the storage themselves.
                    for (auto& request : work) {
                        Move(*request, State::kQueued, State::kFailed);
                        --mailbox.mUnsettled;
                    }
                    break;
                }
            }
            for (auto& request : work) {
                Make(request);
                --mailbox.mUnsettled;
            }
            Sweep(false);
        }
        if (current) {
            Sweep(true);
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
        // SDL keeps the current window and context per thread; a thread it did not start must
        // let them go itself.
        SDL_TLSCleanup();
        {
            std::lock_guard<std::mutex> lock(mailbox.mMutex);
            mailbox.mbEnded = true;
        }
        mailbox.mChanged.notify_all();
    }

private:
    static bool Move(GlStorageRequest& request, State from, State to)
    {
        return request.mState.compare_exchange_strong(from, to, std::memory_order_acq_rel);
    }

    void Make(const std::shared_ptr<GlStorageRequest>& request)
    {
        if (!Move(*request, State::kQueued, State::kMaking))
            return; // let go before it was reached
        while (glGetError() != GL_NO_ERROR) {
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, request->mLevels, request->mInternal, request->mWidth, request->mHeight);
        const GLenum error = glGetError();
        glBindTexture(GL_TEXTURE_2D, 0);
        if (error != GL_NO_ERROR) {
            glDeleteTextures(1, &name);
            Move(*request, State::kMaking, State::kFailed);
            return;
        }
        request->mName = name;
        request->mFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        ++mpMailbox->mMade;
        if (Move(*request, State::kMaking, State::kMade)) {
            mMade.push_back(request);
        } else {
            DeleteMade(name, request->mFence);
            ++mpMailbox->mDeletedUntaken;
        }
    }

    // Forgets the requests taken; deletes what was made for those let go (and, ending, for those
    // never taken: the device is going, so nobody will take them).
    void Sweep(bool ending)
    {
        for (size_t i = 0; i < mMade.size();) {
            GlStorageRequest& request = *mMade[i];
            const bool untaken = request.GetState() == State::kAbandoned ||
                                 (ending && Move(request, State::kMade, State::kFailed));
            if (untaken) {
                DeleteMade(request.mName, request.mFence);
                ++mpMailbox->mDeletedUntaken;
            } else if (request.GetState() != State::kTaken) {
                ++i;
                continue;
            }
            mMade[i] = std::move(mMade.back());
            mMade.pop_back();
        }
    }

    std::shared_ptr<GlStorageMailbox> mpMailbox;
    SDL_Window* mpWindow;
    SDL_GLContext mContext;
    std::vector<std::shared_ptr<GlStorageRequest>> mMade; // made, not yet taken or deleted
};

GlStorageThread::GlStorageThread(SDL_Window* window, SDL_GLContext context)
    : mpDeviceWindow(window), mDeviceContext(context)
{
}

bool GlStorageThread::Start()
{
    mbStarted = true;
    // Its context shares the objects of the context current here, which must be the device's.
    if (mDeviceContext == nullptr || SDL_GL_GetCurrentContext() != mDeviceContext) {
        SayFailed(*mpMailbox, "the device's context is not current where its textures are bound");
        return false;
    }
    // A window of its own: a surface current on the device's thread cannot be current on
    // another (EGL), and not every video driver lets a context be current without one.
    mpWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!mpWindow) {
        SayFailed(*mpMailbox, std::string("no window for its context: ") + SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    mContext = SDL_GL_CreateContext(mpWindow);
    const std::string error = mContext ? std::string() : std::string(SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Making a context makes it current here: the device's comes back.
    SDL_GL_MakeCurrent(mpDeviceWindow, mDeviceContext);
    if (!mContext) {
        SDL_DestroyWindow(mpWindow);
        mpWindow = nullptr;
        SayFailed(*mpMailbox, "no context sharing the device's can be made: " + error);
        return false;
    }
    auto worker = std::make_shared<GlStorageWorker>(mpMailbox, mpWindow, mContext);
    mThread = std::thread([worker] { worker->Run(); });
    return true;
}

GlStorageThread::~GlStorageThread()
{
    if (!mThread.joinable())
        return;
    GlStorageMailbox& mailbox = *mpMailbox;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(mailbox.mMutex);
        mailbox.mbStop = true;
        mailbox.mChanged.notify_all();
        // A shut-down's other waits share its deadline with this one.
        ended = mailbox.mChanged.wait_until(lock, os::BoundFromNow(std::chrono::milliseconds(kEndDeadlineMs)),
                                            [&] { return mailbox.mbEnded; });
    }
    if (!ended) {
        // Still in the driver: it finishes alone, on what it holds (the mailbox, its context).
        mThread.detach();
        return;
    }
    mThread.join();
    SDL_GL_DeleteContext(mContext);
    SDL_DestroyWindow(mpWindow);
}

std::shared_ptr<GlStorageRequest> GlStorageThread::Request(GLsizei levels, GLenum internal, GLsizei width,
                                                           GLsizei height)
{
    if (!mbStarted && !Start())
        return nullptr;
    auto request = std::make_shared<GlStorageRequest>(mpMailbox, levels, internal, width, height);
    {
        // Under the lock: a thread that failed drains its queue after saying so, never before.
        std::lock_guard<std::mutex> lock(mpMailbox->mMutex);
        if (mpMailbox->mbFailed.load() || mpMailbox->mbEnded)
            return nullptr;
        mpMailbox->mQueue.push_back(request);
        ++mpMailbox->mUnsettled;
    }
    mpMailbox->mChanged.notify_all();
    return request;
}

std::string GlStorageThread::TakeNotice()
{
    std::lock_guard<std::mutex> lock(mpMailbox->mMutex);
    if (mbNoticeGiven || mpMailbox->mNotice.empty())
        return {};
    mbNoticeGiven = true;
    return mpMailbox->mNotice;
}

} // namespace gfx
