// The agent modules' property files with their default keys, under "Properties\Modules\" of the
// output folder, as games ship them.

#include "ResourceWriter.h"

#include "app/MoviePlayer.h"
#include "chore/LipSync.h"
#include "chore/Style.h"
#include "dialog/graph/DlgGraphServices.h"
#include "navigation/FootSteps.h"
#include "navigation/NavCam.h"
#include "navigation/PathTo.h"
#include "navigation/WalkAnimator.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/text/RenderObject_Text.h"
#include "scene/AgentModules.h"

#include <filesystem>

namespace {

bool WriteModuleDefaults(ResourceWriterContext& context)
{
    AgentModules::InstallSceneModules();
    MoviePlayer::InstallModuleSeams();
    LipSync::InstallModuleSeams();
    WalkAnimator::InstallModuleSeams();
    FootSteps::InstallModuleSeams();
    PathTo::InstallModuleSeams();
    NavCam::InstallModuleSeams();
    Style::InstallModuleSeams();
    AfterEffect::InstallModuleSeams();
    RenderObject_Text::InstallModuleSeams();
    DlgGraphServices::Install();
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
