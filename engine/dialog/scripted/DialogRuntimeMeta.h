#pragma once
// The type descriptions of the scripted dialogs' running objects. None is ever saved: runs are
// rebuilt, not restored; the descriptions name the types for the engine's registry.

#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogInstance.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "meta/MetaType.h"

template <>
struct MetaType<DialogInstance::BGChoreState> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "struct DialogInstance::BGChoreState"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<DialogManager::Pending> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "struct DialogManager::Pending"; }
};

template <>
struct MetaType<DialogDialogInstance*> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class DialogDialogInstance *"; }
};
