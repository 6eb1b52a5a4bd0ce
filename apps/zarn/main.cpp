// Process entry: the command line, the one-copy-per-game lock, the video check and the restart loop.
#include "app/host/GameNames.h"
#include "shell/Application.h"
#include "shell/GameEngine.h"
#include "os/EnginePath.h"
#include "os/InstanceLock.h"
#include "os/KnownFolders.h"
#include "os/MessageBox.h"
#include "os/OpenTemporaries.h"
#include "os/ProcessPaths.h"
#include "os/QuitSignals.h"
#include "script/ScriptInterrupt.h"
#include "services/EngineServices.h"
#include "window/VideoSystem.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef ZARN_VERSION
#define ZARN_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] = "usage: zarn [--headless] [--frames N] [--verbose] [game-folder]\n";
// The exit code of a start that finds the same game running in another copy.
constexpr int kExitAlreadyRunning = GameEngine::kExitAlreadyRunning;

void PrintHelp()
{
    std::printf("zarn %s: runs one Lua-scripted 3D adventure game from its archives and folders.\n\n", ZARN_VERSION);
    std::fputs(kUsage, stdout);
    std::fputs("\n"
               "  game-folder   the folder that holds the game's \"Pack\" folder; without one, the\n"
               "                working folder (./run passes the demo game, samples/demo)\n"
               "  --headless    run without a display or sound card: no window is shown\n"
               "  --frames N    end the run after N frames in which time passed (tests and CI)\n"
               "  --verbose     print the author's detail too: the game's folders as they are on\n"
               "                disk, the archives searched for, the preferences made, each line a\n"
               "                dialog says and each set or clear it makes\n"
               "  -h, --help    print this help and end\n"
               "  --version     print the version and end\n"
               "\n"
               "Ctrl-C or closing the window ends the game and keeps its preferences; a second\n"
               "Ctrl-C within five seconds ends it at once. One copy of zarn runs a game at a\n"
               "time, and one writes in a user-data folder at a time; other games may run beside\n"
               "it.\n"
               "\n"
               "Exit codes: 0 the game ended; 1 it could not start or its boot script failed;\n"
               "2 a wrong command line; 3 the game is already running in another copy of zarn\n"
               "(or another game that keeps its player's files in the same user-data folder);\n"
               "128 + the signal's number when a second Ctrl-C (or signal) ended it at once.\n",
               stdout);
}

int UsageError(const std::string& problem)
{
    std::fputs(kUsage, stderr);
    std::fprintf(stderr, "zarn: %s\n", problem.c_str());
    return 2;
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

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The display libraries complain on every start when the runtime folder is missing (a login
// without a session manager); they get the engine's own private folder instead.
void ProvideRuntimeFolder()
{
    if (IsSet("XDG_RUNTIME_DIR"))
        return;
    std::string folder;
    if (os::GetKnownFolder(os::KnownFolder::Runtime, true, folder) == os::OsError::Ok)
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// The sound capture's file is named like the game folder, from the folder zarn starts in; the
// engine changes folder before the sound starts, so a relative name is anchored here first.
void AnchorSoundCapture()
{
    const char* capture = std::getenv("ZARN_AUDIO_CAPTURE");
    std::string start;
    if (capture == nullptr || capture[0] == '\0' || capture[0] == '/' ||
        os::GetCurrentFolder(start) != os::OsError::Ok)
        return;
    setenv("ZARN_AUDIO_CAPTURE", (start + "/" + capture).c_str(), 1);
}

// The game folder of a start folder: the folder itself when it holds "Pack", else the one above a
// "Pack" folder or above "Pack/default" that the player started in, so that a start from inside
// the game's data finds the game.
std::string GameFolderOf(const std::string& start)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto named = [](const fs::path& path, const char* name) {
        return os::EqualsNoCase(path.filename().string(), name);
    };
    const auto holdsPack = [&](const fs::path& folder) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
            if (named(entry.path(), "Pack") && entry.is_directory(ec))
                return true;
        return false;
    };
    const fs::path here(start);
    if (holdsPack(here))
        return start;
    if (named(here, "Pack") && holdsPack(here.parent_path()))
        return here.parent_path().string();
    if (named(here, "default") && named(here.parent_path(), "Pack") && holdsPack(here.parent_path().parent_path()))
        return here.parent_path().parent_path().string();
    return start;
}

// The lock of one game: the executable's name and a checksum of the game folder's real path, so
// that a second copy of one game stops while other games run beside it.
std::string GameLockName(const std::string& executable, const std::string& gameFolder)
{
    std::error_code ec;
    const std::string real = std::filesystem::weakly_canonical(gameFolder, ec).string();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : (ec ? gameFolder : real))
        hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return std::string(os::FileNamePart(executable)) + suffix;
}

}  // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    bool verbose = false;
    int frames = 0;
    const char* gameFolder = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            PrintHelp();
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("zarn %s\n", ZARN_VERSION);
            return 0;
        } else if (std::strcmp(arg, "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(arg, "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (i + 1 >= argc)
                return UsageError("--frames needs a number of frames");
            if (!ParseFrames(argv[++i], frames))
                return UsageError(std::string("--frames needs a whole number from 1, not \"") + argv[i] + "\"");
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return UsageError(std::string("unknown option \"") + arg + "\"");
        } else if (gameFolder != nullptr) {
            return UsageError(std::string("one game folder only; \"") + arg + "\" is a second one");
        } else {
            gameFolder = arg;
        }
    }
    const bool driverChosen = IsSet("SDL_VIDEODRIVER");
    if (headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    ProvideRuntimeFolder();
    AnchorSoundCapture();

    // Before video starts, so that the video library leaves both signals to the engine.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    os::InstallQuitSignals(ScriptInterrupt::Raise);

    std::string executable;
    if (os::GetExecutablePath(executable) != os::OsError::Ok)
        executable = argv[0];

    // What the game window and its device need of this machine: a video driver SDL can start.
    // Held until the end, so that the engine's window and device find it up and do not start it
    // (and connect to the display) a second time.
    platform::VideoScope video;
    if (!video.ok) {
        os::ShowMessageBox("Corvane Games",
                           "Could not start the video system (" + video.error +
                               ").\nMake sure a display is available, or run with --headless.\n",
                           os::MessageBoxKind::Error);
        return 1;
    }
    // The video library falls back to drawing offscreen on its own when it finds no display.
    if (!headless && !driverChosen && platform::VideoSystem::IsHeadless())
        std::fputs("No display found: running without a window; use --headless to say so.\n", stderr);

    if (gameFolder != nullptr && os::SetCurrentFolder(gameFolder) != os::OsError::Ok) {
        std::fprintf(stderr, "zarn: cannot enter the game folder \"%s\"\n", gameFolder);
        return 1;
    }
    std::string start;
    if (os::GetCurrentFolder(start) == os::OsError::Ok) {
        const std::string game = GameFolderOf(start);
        if (game != start && os::SetCurrentFolder(game) == os::OsError::Ok)
            start = game;
        GameEngine::SetStartFolderHost(start);
    }

    // One running copy per game; a second one ends at once with its own exit code, and says so
    // to a script that started it. The engine keeps one copy per user-data folder the same way.
    os::InstanceLock instance;
    if (instance.Acquire(GameLockName(executable, start)) == os::OsError::Locked) {
        std::fprintf(stderr, "zarn: another copy of %s is running this game (%s); exit code %d\n",
                     std::string(os::FileNamePart(executable)).c_str(), start.c_str(), kExitAlreadyRunning);
        return kExitAlreadyRunning;
    }

    GameNames::SetExecutablePath(executable.c_str());
    GameEngine::SetGameFoldersReadOnly(true);
    GameEngine::SetFrameLimit(frames);
    GameEngine::SetConsoleDetail(verbose);
    // A frame held for a second by a script gets looked at for a close or quit now and then.
    ScriptInterrupt::StartWatch(Application::CheckQuitWhileStuck, 1000);
    EngineServices::Install();
    const int exitCode = GameEngine::Main(nullptr);
    ScriptInterrupt::StopWatch();
    // A writer the shut-down let go (not waited for past the quit's deadline) leaves no
    // half-written file, and none is begun from here to the end.
    if (const int removed = os::RemoveUnfinishedTemporaries(); removed > 0)
        std::fprintf(stderr, "zarn: removed %d unfinished file%s of a write not waited for\n", removed,
                     removed == 1 ? "" : "s");
    return exitCode;
}
