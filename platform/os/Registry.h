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

    // What the last write met that a person should hear of, naming the file (a lock held by another
    // program, a damaged file set aside, why the file could not be read); empty when nothing.
    const std::string& GetWriteReport() const { return mReport; }

private:
    OsError Load(RegistryText& text) const;
    OsError Write(RegistryHive hive, std::string_view subKey, std::string_view name, const RegistryValue& value);

    std::string mFile;
    std::string mReport;
    bool mbHoldsItsFolder = false;  // the user's file: its folder is held once made
};

}  // namespace os
