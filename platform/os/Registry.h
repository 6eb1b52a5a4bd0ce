#pragma once
// The stand-in for the system registry: a text settings file (RegistryText) under the user's XDG
// config folder, "zarn/registry.cfg". Reading opens the file for reading only, so settings can be
// read from a file the process may not write; writing replaces the file atomically under a lock,
// so two processes writing at once lose neither's value.

#include "os/OsError.h"
#include "os/RegistryText.h"

#include <string>
#include <string_view>

namespace os {

class Registry {
public:
    explicit Registry(std::string hostFile) : mFile(std::move(hostFile)) {}
    // The user's settings file; its folder is made on the first write.
    static Registry ForUser();

    const std::string& GetFile() const { return mFile; }
    // What the last call met that a person should hear of, each part naming its file: why the file
    // could not be read or written ("\"registry.cfg\" line 3, column 7: the byte 0xE9 is not UTF-8;
    // save the text as UTF-8"), a lock another program holds, a damaged file set aside. Empty after a
    // call that met nothing, or found no file or key. The engine turns it into its console line.
    const std::string& GetProblem() const { return mProblem; }

    // Ok when the key exists (with or without values), else NotFound.
    OsError OpenKey(RegistryHive hive, std::string_view subKey) const;
    // NotFound for a missing file, key or value; out is then left alone.
    OsError ReadValue(RegistryHive hive, std::string_view subKey, std::string_view name, RegistryValue& out) const;
    // WrongType when the value is of the other type.
    OsError ReadString(RegistryHive hive, std::string_view subKey, std::string_view name, std::string& out) const;
    OsError ReadDword(RegistryHive hive, std::string_view subKey, std::string_view name, uint32_t& out) const;

    OsError WriteString(RegistryHive hive, std::string_view subKey, std::string_view name, std::string_view text);
    OsError WriteDword(RegistryHive hive, std::string_view subKey, std::string_view name, uint32_t value);
    OsError WriteBinary(RegistryHive hive, std::string_view subKey, std::string_view name, std::string_view bytes);

private:
    OsError Load(RegistryText& text) const;
    // Keeps why the file failed the call, under its name, and returns error.
    OsError Refuse(OsError error, std::string_view why) const;
    void Note(std::string_view text) const;
    OsError Write(RegistryHive hive, std::string_view subKey, std::string_view name, const RegistryValue& value);

    std::string mFile;
    mutable std::string mProblem;
    bool mbHoldsItsFolder = false;  // the user's file: its folder is held once made
};

}  // namespace os
