// Process entry: zarn [--headless] [--frames N] [game-folder]
//
// The game folder (the working folder when none is given) is where the game's "Pack" folder lies.
// --headless runs without a display or sound card; --frames N ends the run after N frames in
// which time passed, for tests and CI.
#include "app/GameEngine.h"
#include "os/EnginePath.h"
#include "os/InstanceLock.h"
#include "os/MessageBox.h"
#include "os/ProcessPaths.h"
#include "window/VideoSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Usage()
{
    std::fprintf(stderr, "usage: zarn [--headless] [--frames N] [game-folder]\n");
}

bool ParseFrames(const char* text, int& out)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > 1000000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    int frames = 0;
    const char* gameFolder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            if (i + 1 >= argc || !ParseFrames(argv[++i], frames)) {
                Usage();
                return 2;
            }
        } else if (argv[i][0] == '-' || gameFolder != nullptr) {
            Usage();
            return 2;
        } else {
            gameFolder = argv[i];
        }
    }
    if (headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }

    std::string executable;
    if (os::GetExecutablePath(executable) != os::OsError::Ok)
        executable = argv[0];

    // One running copy per executable name; a second one ends at once.
    os::InstanceLock instance;
    if (instance.Acquire(os::FileNamePart(executable)) == os::OsError::Locked) {
        std::fprintf(stderr, "zarn: another copy of %s is running\n", std::string(os::FileNamePart(executable)).c_str());
        return 0;
    }

    // What the game window and its device need of this machine: a video driver SDL can start.
    std::string videoError;
    if (!platform::VideoSystem::Acquire(&videoError)) {
        os::ShowMessageBox("Corvane Games",
                           "Could not start the video system (" + videoError +
                               ").\nMake sure a display is available, or run with --headless.\n",
                           os::MessageBoxKind::Error);
        return 1;
    }
    platform::VideoSystem::Release();

    if (gameFolder != nullptr && os::SetCurrentFolder(gameFolder) != os::OsError::Ok) {
        std::fprintf(stderr, "zarn: cannot enter the game folder \"%s\"\n", gameFolder);
        return 1;
    }
    std::string start;
    if (os::GetCurrentFolder(start) == os::OsError::Ok)
        GameEngine::SetStartFolderHost(start);

    GameEngine::SetExecutablePath(executable.c_str());
    GameEngine::SetFrameLimit(frames);
    return GameEngine::Main(nullptr);
}
