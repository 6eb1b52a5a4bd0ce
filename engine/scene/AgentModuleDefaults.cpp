// The module property files with their default keys, for the tools that make game data.
#include "scene/AgentModules.h"

#include "meta/MetaClassDescription.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "resources/PropertySet.h"
#include "scene/AgentModuleTable.h"
#include "scene/Camera.h"
#include "scene/DialogModule.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

namespace {

constexpr const char* kModulesFolder = "Properties\\Modules\\";

// A module file owned by a room above: written as its row of the table says; a row without a
// writer writes nothing, which fails the whole.
template <AgentModuleDescription AgentModuleTable::*row>
bool WriteAbove()
{
    const AgentModuleDescription::WriteDefaults write = (AgentModuleTable::Get().*row).mpWriteDefaults;
    return write != nullptr && write();
}

} // namespace

void AgentModules::WriteDefault(PropertySet& set, Symbol key, const void* value, MetaClassDescription* type)
{
    if (type != nullptr)
        set.SetKeyValue(key, value, type, true);
}

void AgentModules::WriteEmptyHandleDescribedAbove(PropertySet& set, Symbol key, const char* handleTypeName)
{
    const HandleBase empty;
    WriteDefault(set, key, &empty, MetaClassDescription::FindByHash(Symbol(handleTypeName)));
}

bool AgentModules::WriteModuleFile(const char* fileName, void (*fill)(PropertySet& set))
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr || fileName == nullptr)
        return false;
    const String name(fileName);
    String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
    folder.Append(kModulesFolder);
    fileSys->SetFileAccess(name, 1);
    bool written = false;
    // The folder is made when the game data has none yet.
    FileSys_Directory* modules = folder.Empty() ? nullptr : fileSys->CreateDirectoryPath(folder);
    if (modules != nullptr) {
        // A module file is kept read-only; it is made writable where it lies before it is written
        // again, since a writer leaves a read-only file as it is.
        modules->SetFileAccess(name, 1);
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
    bool (*const before[])() = {
        &Scene::WriteModuleDefaults,
        &LightInstance::WriteModuleDefaults,
        &Camera::WriteModuleDefaults,
        &Selectable::WriteModuleDefaults,
        &WriteAbove<&AgentModuleTable::Renderable>,
        &WriteAbove<&AgentModuleTable::Text>,
        &WriteAbove<&AgentModuleTable::Rollover>,
        &Trigger::WriteModuleDefaults,
        &WriteAbove<&AgentModuleTable::DialogChoice>,
    };
    bool (*const after[])() = {
        &WriteAbove<&AgentModuleTable::DlgChoicePresentation>,
        &WriteAbove<&AgentModuleTable::WalkAnimator>,
        &WriteAbove<&AgentModuleTable::PathTo>,
        &WriteAbove<&AgentModuleTable::NavCam>,
        &WriteAbove<&AgentModuleTable::FootSteps>,
        &WriteAbove<&AgentModuleTable::Cursor>,
        &WriteAbove<&AgentModuleTable::Style>,
        &WriteAbove<&AgentModuleTable::LipSync>,
        &WriteAbove<&AgentModuleTable::MoviePlayer>,
        &WriteAbove<&AgentModuleTable::AfterEffect>,
    };
    for (auto writer : before)
        allWritten = writer() && allWritten;
    allWritten = DialogModule::WriteModuleDefaults() && allWritten;
    for (auto writer : after)
        allWritten = writer() && allWritten;
    return allWritten;
}
