// The module property files with their default keys, for the tools that make game data.
#include "scene/AgentModules.h"

#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "resources/FileSysBase.h"
#include "resources/PropertySet.h"
#include "scene/AgentSeams.h"
#include "scene/DialogModule.h"

namespace {

constexpr const char* kModulesFolder = "Properties\\Modules\\";

} // namespace

bool AgentModules::WriteModuleFile(const char* fileName, void (*fill)(PropertySet& set))
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr || fileName == nullptr)
        return false;
    const String name(fileName);
    fileSys->SetFileAccess(name, 1);
    String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
    folder.Append(kModulesFolder);
    bool written = false;
    // The folder is made when the game data has none yet.
    if (!folder.Empty() && fileSys->CreateDirectoryPath(folder) != nullptr) {
        MetaStream stream;
        if (stream.Open(folder + name, MetaStream::eMode_Write)) {
            PropertySet set;
            if (fill != nullptr)
                fill(set);
            const int result = PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(),
                                                                    nullptr, &stream);
            if (result != eMetaOp_Fail)
                written = stream.Close();
            else
                stream.Discard();
        }
    }
    fileSys->SetFileAccess(name, 2);
    return written;
}

bool AgentModules::WriteAllModuleDefaults()
{
    bool allWritten = WriteModuleFile("module_null.prop", nullptr);
    const AgentModuleSeams& seams = AgentModuleSeams::Get();
    const ModuleDefaultsWriter AgentModuleSeams::*const before[] = {
        &AgentModuleSeams::WriteSceneDefaults,    &AgentModuleSeams::WriteLightDefaults,
        &AgentModuleSeams::WriteCameraDefaults,   &AgentModuleSeams::WriteSelectableDefaults,
        &AgentModuleSeams::WriteRenderableDefaults, &AgentModuleSeams::WriteTextDefaults,
        &AgentModuleSeams::WriteRolloverDefaults, &AgentModuleSeams::WriteTriggerDefaults,
        &AgentModuleSeams::WriteDialogChoiceDefaults,
    };
    const ModuleDefaultsWriter AgentModuleSeams::*const after[] = {
        &AgentModuleSeams::WriteDlgChoicePresentationDefaults,
        &AgentModuleSeams::WriteWalkAnimatorDefaults, &AgentModuleSeams::WritePathToDefaults,
        &AgentModuleSeams::WriteNavCamDefaults,       &AgentModuleSeams::WriteFootStepsDefaults,
        &AgentModuleSeams::WriteCursorDefaults,       &AgentModuleSeams::WriteStyleDefaults,
        &AgentModuleSeams::WriteLipSyncDefaults,      &AgentModuleSeams::WriteMoviePlayerDefaults,
        &AgentModuleSeams::WriteAfterEffectDefaults,
    };
    for (auto writer : before) {
        if (seams.*writer)
            allWritten = (seams.*writer)() && allWritten;
    }
    allWritten = DialogModule::WriteModuleDefaults() && allWritten;
    for (auto writer : after) {
        if (seams.*writer)
            allWritten = (seams.*writer)() && allWritten;
    }
    return allWritten;
}
