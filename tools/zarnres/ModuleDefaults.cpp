// The agent modules' property files with their default keys, under "Properties\Modules\" of the
// output folder, as games ship them.

#include "ResourceWriter.h"

#include "scene/AgentModules.h"
#include "services/EngineServices.h"

#include <filesystem>

namespace {

bool WriteModuleDefaults(ResourceWriterContext& context)
{
    // Every module's writer, as the engine's wiring and start-up give them.
    EngineServices::Install();
    if (!AgentModules::WriteAllModuleDefaults())
        return false;
    // The skeleton module's set has no default writer (it holds no keys of its own), but every
    // agent that may have a skeleton names it: a game ships it empty.
    if (!AgentModules::WriteModuleFile("module_skeleton.prop", nullptr))
        return false;
    // The engine writes each module's file itself; what it left in the modules folder is noted
    // so that the count zarnres reports stays true.
    std::error_code ec;
    const std::filesystem::path modules = std::filesystem::path(context.GetHostFolder()) / "Properties" / "Modules";
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(modules, ec))
        if (entry.is_regular_file(ec))
            context.NoteWritten("Properties/Modules/" + entry.path().filename().string());
    return !ec;
}

ResourceWriter sModuleDefaults("module-defaults", "the agent modules' property files", &WriteModuleDefaults);

} // namespace
