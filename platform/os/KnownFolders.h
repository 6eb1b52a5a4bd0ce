#pragma once
// The user's folders the engine asks the system for, taken from the XDG base and user folders.
// Environment values are read on every call, so a test can point them at its own folders.

#include "os/OsError.h"

#include <string>

namespace os {

enum class KnownFolder : uint8_t {
    Home,          // $HOME, else the account's home
    Documents,     // the XDG documents folder; when it is missing or is the home folder itself,
                   // "zarn/Documents" under the user's data folder
    AppData,       // $XDG_DATA_HOME, else ~/.local/share: the user's data
    LocalAppData,  // $XDG_STATE_HOME, else ~/.local/state: data that stays on this machine
    Config,        // $XDG_CONFIG_HOME, else ~/.config
    Runtime,       // $XDG_RUNTIME_DIR when it is the user's private folder, else a private
                   // "zarn/runtime" under the state folder (mode 0700)
};

// A host path without trailing separator. With create set, a missing folder is made (with its
// parents, private to the user); without, a missing folder gives NotFound.
OsError GetKnownFolder(KnownFolder folder, bool create, std::string& hostOut);

// Where the folder would be, without looking whether it exists (the runtime folder is still
// checked: only a private one is ever named).
OsError GetKnownFolderPath(KnownFolder folder, std::string& hostOut);

}  // namespace os
