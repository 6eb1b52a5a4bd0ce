/*
 * Looks up the background slot's idle defaults in a preference set and writes the file that holds
 * their default value. Both sides use the same key and the same value type, so what the writer
 * stores is what the lookup accepts.
 */
#include "app/preferences/IdlePreferences.h"

#include "animation/IdleSlotDefaults.h"
#include "app/GameEngineState.h"
#include "app/preferences/PreferenceSet.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/FileSysBase.h"
#include "resources/PropertySet.h"

namespace {

constexpr const char* kPreferencesFolder = "Properties\\Preferences\\";
constexpr int32_t kDefaultBasePriority = -998;

} // namespace

namespace IdlePreferences {

const IdleSlotDefaults* GetIdleSlotDefaults(int slotKind)
{
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    return GetIdleSlotDefaults(slotKind, prefs != nullptr ? &prefs->GetPropertySet() : nullptr);
}

const IdleSlotDefaults* GetIdleSlotDefaults(int slotKind, PropertySet* prefs)
{
    if (slotKind != kBackgroundSlot || prefs == nullptr)
        return nullptr;
    PropertySet::KeyInfo* key = prefs->GetKeyInfo(Symbol(kBackgroundSlotKey), false, true);
    // The value is reached through an untyped pointer, so its type must be exactly
    // IdleSlotDefaults before the cast below is valid.
    if (key == nullptr || key->GetValueType() != GetMetaClassDescription<IdleSlotDefaults>())
        return nullptr;
    return static_cast<const IdleSlotDefaults*>(key->GetValue());
}

bool WriteDefaultIdlePrefs()
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr)
        return false;
    const String name(kFileName);
    fileSys->SetFileAccess(name, 1);
    String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
    folder.Append(kPreferencesFolder);
    bool written = false;
    if (!folder.Empty() && fileSys->CreateDirectoryPath(folder) != nullptr) {
        MetaStream stream;
        if (stream.Open(folder + name, MetaStream::eMode_Write)) {
            PropertySet set;
            IdleSlotDefaults defaults;
            // Only the base priority is set here; the other fields keep what constructing
            // IdleSlotDefaults gave them.
            defaults.mBasePriority = kDefaultBasePriority;
            set.SetKeyValue(Symbol(kBackgroundSlotKey), defaults);
            const int result = PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(),
                                                                    nullptr, &stream);
            // A result other than eMetaOp_Fail goes on to Close, whose outcome then decides the
            // return value. After a failure the stream is discarded and the function returns
            // false.
            if (result != eMetaOp_Fail)
                written = stream.Close();
            else
                stream.Discard();
        }
    }
    // Reached on success and on failure alike, since none of the steps after the first
    // SetFileAccess returns early.
    fileSys->SetFileAccess(name, 2);
    return written;
}

} // namespace IdlePreferences
