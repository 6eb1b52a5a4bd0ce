#pragma once
// The process's own places: the running executable and the working folder. Paths are host paths;
// EnginePath turns them into the engine's form.

#include "os/OsError.h"

#include <string>

namespace os {

OsError GetExecutablePath(std::string& hostOut);
// Without a trailing separator.
OsError GetExecutableFolder(std::string& hostOut);

// The engine's own data folder (what the engine brings to every game, such as its compiled
// effects), found from the executable's folder: "zarn-data" beside it, as a build leaves it, else
// the folder an install puts the data in, relative to where it puts the executable. NotFound
// when neither is a folder.
OsError GetEngineDataFolder(std::string& hostOut);
OsError FindEngineDataFolder(const std::string& executableFolder, std::string& hostOut);

// The process-wide working folder, against which relative names resolve.
OsError GetCurrentFolder(std::string& hostOut);
OsError SetCurrentFolder(const std::string& hostPath);

}  // namespace os
