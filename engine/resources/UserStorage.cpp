#include "resources/UserStorage.h"

#include "resources/ResourcesJoints.h"

StorageAccessScope::StorageAccessScope()
{
    ResourcesJoints::Get().StorageAccess(true);
}

StorageAccessScope::~StorageAccessScope()
{
    ResourcesJoints::Get().StorageAccess(false);
}

bool SavePreferenceFiles()
{
    return ResourcesJoints::Get().SavePrefsFiles();
}
