/*
 * Writes a property set, filled by the caller's function, to a file in the tool folder, and
 * reports success only once the stream has closed well.
 */
#include "app/preferences/ToolPreferenceFile.h"

#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/PropertySet.h"

bool WriteToolPreferenceFile(const char* fileName, void (*fill)(PropertySet& set))
{
    FileSysBase* fileSys = FileSysBase::Get();
    if (fileSys == nullptr)
        return false;
    const String name(fileName);
    // No return may be added between this call and the second SetFileAccess, or the access would
    // stay raised.
    fileSys->SetFileAccess(name, 1);
    String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kSpecialTool);
    bool written = false;
    if (!folder.Empty()) {
        folder.Append("Preferences\\");
        MetaStream stream;
        // The folder is made first, since the open relies on it.
        if (fileSys->CreateDirectoryPath(folder) != nullptr && stream.Open(folder + name, MetaStream::eMode_Write)) {
            PropertySet set;
            fill(set);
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
