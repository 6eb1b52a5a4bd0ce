/*
 * Forwards the preference-file write to ResourcesJoints and returns its result unchanged.
 */
#include "resources/UserStorage.h"

#include "resources/ResourcesJoints.h"

bool SavePreferenceFiles()
{
    return ResourcesJoints::Get().SavePrefsFiles();
}
