#include "render/effects/ZarnEffectBuiltInFolder.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"
#include "render/effects/ZarnEffectBinary.h"
#include "resources/DirectoryWin32.h"
#include "resources/FileInterface.h"

#include <memory>

namespace {

struct Folder {
    bool mbFound = false;
    std::string mHost;
    // Opens files inside the folder only, whatever the name holds.
    std::unique_ptr<DirectoryWin32> mpDirectory;
};

Folder& F()
{
    static Folder sFolder;
    return sFolder;
}

void Open(Folder& folder, const std::string& host)
{
    folder.mHost = host;
    folder.mpDirectory.reset();
    if (!host.empty()) {
        const String enginePath((os::ToEngineSeparators(host) + "\\").c_str());
        folder.mpDirectory = std::make_unique<DirectoryWin32>(enginePath, String(host.c_str()));
    }
    folder.mbFound = true;
}

} // namespace

const std::string& ZarnEffectBuiltInFolder::Get()
{
    Folder& folder = F();
    if (!folder.mbFound) {
        std::string data;
        Open(folder, os::GetEngineDataFolder(data) == os::OsError::Ok ? data + "/Effects" : std::string());
    }
    return folder.mHost;
}

void ZarnEffectBuiltInFolder::Set(const std::string& hostFolder)
{
    if (hostFolder.empty())
        F() = Folder();
    else
        Open(F(), hostFolder);
}

bool ZarnEffectBuiltInFolder::Read(const String& effectName, ZarnEffectBinary& out)
{
    Get();
    DirectoryWin32* directory = F().mpDirectory.get();
    if (directory == nullptr)
        return false;
    const String fileName = ZarnEffectBinary::GetFileName(effectName);
    FileInterface* file = directory->OpenFile(fileName, FileInterface::kModeRead);
    if (file == nullptr)
        return false;
    MetaStream stream;
    if (!stream.OpenRead(file, fileName))
        return false;
    const bool read = ZarnEffectBinary::MetaOperation_Serialize(&out, GetMetaClassDescription<ZarnEffectBinary>(),
                                                                nullptr, &stream) != eMetaOp_Fail;
    stream.Close();
    if (!read)
        ConsoleLine(0, "Render") << "The engine's effect " << fileName << " cannot be read";
    return read;
}
