// The tool's note settings file with its defaults.
#include "app/Note.h"

#include "foundation/Rect.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaStream.h"
#include "resources/FileSysBase.h"
#include "resources/PropertySet.h"

namespace {

constexpr const char* kNotePrefsName = "tool_note.prop";
constexpr const char* kNotePrefsFolder = "Preferences\\";

void FillNotePrefs(PropertySet& set)
{
    set.SetKeyValue(Symbol("Note User Name"), String());
    set.SetKeyValue(Symbol("Note Current Category"), String());
    set.SetKeyValue(Symbol("Note Filter By Category"), false);
    set.SetKeyValue(Symbol("Note Editor Position"), Rect(100, 600, 100, 450));
}

} // namespace

// True only when the file was opened, serialized and closed without failure; a missing file system
// or an empty tool path gives false.
bool WriteDefaultNotePrefs()
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr)
        return false;
    const String name(kNotePrefsName);
    // Every path from here on must reach the matching call at the end, which sets the access to 2;
    // an early return in between would leave it at 1.
    fileSys->SetFileAccess(name, 1);
    String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kSpecialTool);
    bool written = false;
    if (!folder.Empty()) {
        // No separator is added here, so the tool path must already end in one; the appended
        // constant brings its own for the file name.
        folder.Append(kNotePrefsFolder);
        // A tool folder without its preferences folder gets one.
        MetaStream stream;
        if (fileSys->CreateDirectoryPath(folder) != nullptr && stream.Open(folder + name, MetaStream::eMode_Write)) {
            PropertySet set;
            FillNotePrefs(set);
            if (PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &stream) !=
                eMetaOp_Fail)
                written = stream.Close();
            else
                stream.Discard();
        }
    }
    fileSys->SetFileAccess(name, 2);
    return written;
}
