// Every part of the platform that starts SDL leaves the process's SIGINT and SIGTERM as the
// program set them, while it is up and after: a program that never asked for a quit by signal
// ends on one as any program does, and one that did keeps its own handler.
#include "platform/os/ScopedEnv.h"

#include "audio/AudioMixer.h"
#include "audio/SdlAudioOutput.h"
#include "gfx/GlContext.h"
#include "input/ControllerSystem.h"
#include "window/VideoSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace {

volatile sig_atomic_t gHeard = 0;
void Heard(int signal) { gHeard = signal; }

// Both signals set to one handler (the default, or the program's own) while it lives; the ones
// before it after.
struct Handlers {
    explicit Handlers(void (*handler)(int)) : mHandler(handler)
    {
        struct sigaction set {};
        set.sa_handler = handler;
        sigemptyset(&set.sa_mask);
        sigaction(SIGINT, &set, &mBefore[0]);
        sigaction(SIGTERM, &set, &mBefore[1]);
    }
    ~Handlers()
    {
        sigaction(SIGINT, &mBefore[0], nullptr);
        sigaction(SIGTERM, &mBefore[1], nullptr);
    }
    bool Kept() const
    {
        struct sigaction now {};
        for (int signal : {SIGINT, SIGTERM}) {
            if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != mHandler)
                return false;
        }
        return true;
    }
    void (*mHandler)(int);
    struct sigaction mBefore[2] {};
};

struct Start {
    const char* name;
    std::function<bool(std::string&)> start;
    std::function<void()> stop;
};

}  // namespace

TEST(SignalsLeftAloneTest, EveryStartOfSdlLeavesTheProgramsHandlersOfBothSignals)
{
    ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    audio::AudioMixer mixer(4, 8);
    audio::SdlAudioOutput output;
    const Start starts[] = {
        {"the video system", [](std::string& error) { return platform::VideoSystem::Acquire(&error); },
         [] { platform::VideoSystem::Release(); }},
        {"the drawing context's video", [](std::string& error) { return gfx::StartVideo(error); },
         [] { gfx::StopVideo(); }},
        {"the sound output", [&](std::string& error) { return output.Start(mixer, error); }, [&] { output.Stop(); }},
        {"the controllers", [](std::string& error) { return platform::ControllerSystem::Acquire(&error); },
         [] { platform::ControllerSystem::Release(); }},
    };
    // The default is what a test program or a tool has: the signal ends it. The program's own
    // handler is what the game sets before its engine starts.
    for (void (*handler)(int) : {SIG_DFL, Heard}) {
        for (const Start& s : starts) {
            SCOPED_TRACE(std::string(s.name) + (handler == SIG_DFL ? ", default handlers" : ", own handlers"));
            Handlers handlers(handler);
            std::string error;
            if (!s.start(error)) {
                ADD_FAILURE() << "did not start: " << error;
                continue;
            }
            EXPECT_TRUE(handlers.Kept()) << "taken while up";
            if (handler == Heard) {
                gHeard = 0;
                raise(SIGTERM);
                EXPECT_EQ(gHeard, SIGTERM) << "the program's handler heard it";
            }
            s.stop();
            EXPECT_TRUE(handlers.Kept()) << "taken after";
        }
    }
}
