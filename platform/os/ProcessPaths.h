#pragma once
// The process's own places: the running executable and the working folder. Paths are host paths;
// EnginePath turns them into the engine's form.

#include "os/OsError.h"

#include <string>

namespace os {

OsError GetExecutablePath(std::string& hostOut);
// Without a trailing separator.
OsError GetExecutableFolder(std::string& hostOut);

// The process-wide working folder, against which relative names resolve.
OsError GetCurrentFolder(std::string& hostOut);
OsError SetCurrentFolder(const std::string& hostPath);

}  // namespace os
