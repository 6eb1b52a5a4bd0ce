/*
 * Builds a property set of default acting preferences in memory and serializes it to a file in the
 * game-data folder. The write goes through a stream that is closed when serializing succeeds and
 * discarded when it fails, between two SetFileAccess calls that open up the file and lock it
 * again. The caller gets true only when both the serializing and the closing succeed.
 */
#include "chore/AutoActingPrefs.h"

#include "foundation/TRange.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/PropertySet.h"

namespace {

// The C++ type of each value decides the type stored under its key, and a read through ActingPrefs
// with another type finds nothing. So 50 must stay an int and 1.0f a float.
void AddDefaults(PropertySet& set)
{
    const TRange<float> unit(1.0f, 1.0f);
    set.SetKeyValue(Symbol("Procedural Look At Base Priority"), 50);
    set.SetKeyValue(Symbol("Procedural Look Priority Increment"), 10);
    set.SetKeyValue(Symbol("Procedural Look At Fade Time"), 0.3f);
    set.SetKeyValue(Symbol("Procedural Look At Strength"), 1.0f);
    set.SetKeyValue(Symbol("Auto-acted Animation Fade Time Default"), 0.25f);
    set.SetKeyValue(Symbol("Auto-acted Animation Pre-delay Default"), 0.0f);
    set.SetKeyValue(Symbol("Auto-acted Animation Post-delay Default"), 0.0f);
    set.SetKeyValue(Symbol("Auto-acted Animation Priority Default"), 30);
    set.SetKeyValue(Symbol("Auto-acted Animation Scale Range Default"), unit);
    set.SetKeyValue(Symbol("Auto-acted Contribution Scale Range Default"), unit);
    set.SetKeyValue(Symbol("Acting-Command Pause Default Length"), 2.0f);
    set.SetKeyValue(Symbol("Default min delay for first talking gesture"), 0.0f);
    set.SetKeyValue(Symbol("Default max delay for first talking gesture"), 1.0f);
    set.SetKeyValue(Symbol("Default min delay for first listening gesture"), 0.0f);
    set.SetKeyValue(Symbol("Default max delay for first listening gesture"), 1.0f);
    set.SetKeyValue(Symbol("Default min delay for first always gesture"), 0.0f);
    set.SetKeyValue(Symbol("Default max delay for first always gesture"), 1.0f);
    set.SetKeyValue(Symbol("Validate embedded commands on entry"), true);
    set.SetKeyValue(Symbol("Style Idle Transition Time"), 0.5f);
    set.SetKeyValue(Symbol("Style Base Idle Transition Time"), 0.5f);
    set.SetKeyValue(Symbol("Talking Idle Transition Time"), 0.1f);
    set.SetKeyValue(Symbol("Validate Voice before Auto-acting"), true);
    set.SetKeyValue(Symbol("Style Guide Preview Agent"), String());
    set.SetKeyValue(Symbol("Style Guide Preview Lip Sync"), String());
}

} // namespace

bool WriteDefaultAutoActingPrefs()
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    const String name("prefs_auto_acting.prop");
    String path = fs->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
    path.Append("Properties\\Preferences\\");
    path.Append(name);
    // Has to come before Open: an earlier run leaves the file read-only, and opening it for
    // writing could then fail.
    fs->SetFileAccess(name, 1);
    bool written = false;
    MetaStream stream;
    if (stream.Open(path, MetaStream::eMode_Write)) {
        PropertySet defaults;
        AddDefaults(defaults);
        if (Meta::PerformOperation(&defaults, GetMetaClassDescription<PropertySet>(), nullptr, eMetaOp_Serialize,
                                   &stream) != eMetaOp_Fail)
            written = stream.Close();
        else
            stream.Discard();
    }
    // Reached after a failed open or write too, so the file is not left writable.
    fs->SetFileAccess(name, 2);
    return written;
}
