#pragma once
// The whole engine started in the bench's process on the demo's folder, as the game runs it, with
// the player's folders under a folder of the bench's own and the built-in effects the build made.

#include "app/host/GameNames.h"
#include "app/window/RenderDeviceConnection.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "services/EngineServices.h"
#include "shell/Application.h"
#include "shell/GameEngine.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchdemo {

struct Options {
    // SDL's video driver: taken as given when forced, else only where the caller's environment
    // names none.
    const char* videoDriver = "offscreen";
    bool forceVideoDriver = false;
    // Frames paced as the game paces them; a bench timing other work than frames lets them run.
    bool paced = true;
};

// Empty when the engine started, else what failed.
inline std::string Start(const std::filesystem::path& root, const Options& options)
{
    std::filesystem::create_directories(root / "docs");
    setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("SDL_VIDEODRIVER", options.videoDriver, options.forceVideoDriver ? 1 : 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    GameEngine::SetStartFolderHost(std::string(ZARN_SOURCE_DIR) + "/samples/demo");
    ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
    GameNames::SetExecutablePath("zarn");
    EngineServices::Install();
    if (!options.paced)
        RenderDeviceConnection::SetPacedForTest(false);
    if (!GameEngine::Initialize(nullptr) || !Application::Initialize())
        return "the engine did not start";
    return std::string();
}

}  // namespace benchdemo
