// Writes the module property files with their default keys into a game's data folder, under
// "Properties\Modules\", as games ship them.
//
//   module_defaults <game-data-folder>
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "os/EnginePath.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"
#include "scene/AgentModules.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_defaults <game-data-folder>\n");
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "module_defaults: \"%s\" is not a folder\n", argv[1]);
        return 1;
    }
    // Engine lines go to stderr unless MODULE_DEFAULTS_QUIET is set.
    DebugOutputSetEcho(std::getenv("MODULE_DEFAULTS_QUIET") == nullptr);

    Meta::InitializeTypes();
    std::string enginePath = os::ToEngineSeparators(folder.string());
    if (enginePath.empty() || enginePath.back() != '\\')
        enginePath += '\\';
    FileSysBase fileSys;
    DirectoryWin32 gameData(String(enginePath.c_str()), String(folder.string().c_str()), true);
    fileSys.AddDirectory(&gameData, false);
    fileSys.SetSpecialDirectory(FileSysBase::kSpecialGameData, &gameData);

    const bool written = AgentModules::WriteAllModuleDefaults();
    fileSys.RemoveDirectoryA(&gameData);
    if (!written) {
        std::fprintf(stderr, "module_defaults: not every module file could be written in \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
