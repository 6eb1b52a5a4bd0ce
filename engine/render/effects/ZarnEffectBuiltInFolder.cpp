/*
 * Looks up a compiled effect by name in one folder on disk and deserializes it into the caller's
 * object. The folder is shared static state, chosen by the first read unless it was set earlier,
 * and kept until it is set again.
 */
#include "render/effects/ZarnEffectBuiltInFolder.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"
#include "render/effects/ZarnEffectBinary.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"

#include <memory>

namespace {

struct Folder {
    // Tells "not looked yet" from "looked and found none": once true, a null directory is a final
    // answer and reads fail without another search.
    bool mbChosen = false;
    // Opens files inside the folder only, whatever the name holds; null without a folder.
    std::unique_ptr<DirectoryWin32> mpDirectory;
};

Folder& F()
{
    static Folder sFolder;
    return sFolder;
}

void Choose(const std::string& host)
{
    Folder& folder = F();
    folder.mpDirectory.reset();
    if (!host.empty()) {
        const String enginePath((os::ToEngineSeparators(host) + "\\").c_str());
        folder.mpDirectory = std::make_unique<DirectoryWin32>(enginePath, String(host.c_str()));
    }
    folder.mbChosen = true;
}

DirectoryWin32* Directory()
{
    if (!F().mbChosen) {
        std::string data;
        Choose(os::GetEngineDataFolder(data) == os::OsError::Ok ? data + "/Effects" : std::string());
    }
    return F().mpDirectory.get();
}

} // namespace

void ZarnEffectBuiltInFolder::Set(const std::string& hostFolder)
{
    // A fresh Folder clears mbChosen, so the next Read searches again; Choose with an empty path
    // would instead record that there is no folder.
    if (hostFolder.empty())
        F() = Folder();
    else
        Choose(hostFolder);
}

bool ZarnEffectBuiltInFolder::Read(const String& effectName, ZarnEffectBinary& out)
{
    DirectoryWin32* directory = Directory();
    if (directory == nullptr)
        return false;
    const String fileName = ZarnEffectBinary::GetFileName(effectName);
    FileInterface* file = directory->OpenFile(fileName, FileInterface::kModeRead);
    if (file == nullptr)
        return false;
    MetaStream stream;
    if (!stream.OpenRead(file, fileName))
        return false;
    // A failed load can leave out partly filled, so callers must discard it, as LoadCompiled does.
    const bool read = ZarnEffectBinary::MetaOperation_Serialize(&out, GetMetaClassDescription<ZarnEffectBinary>(),
                                                                nullptr, &stream) != eMetaOp_Fail;
    stream.Close();
    if (!read)
        ConsoleLine(0, "Render") << "The engine's effect " << fileName << " cannot be read";
    return read;
}
