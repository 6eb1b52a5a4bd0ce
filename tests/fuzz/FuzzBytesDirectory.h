#pragma once
// A directory that answers every name with one extension by the harness's current bytes, so a
// harness can feed a reader that opens its files by name. Nothing else of a directory is asked
// while those readers run.
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"

#include <cstdint>
#include <vector>

class FuzzBytesDirectory : public FileSys_Directory {
public:
    std::vector<uint8_t> mBytes;

    // extension: lower case with its dot, e.g. ".vers".
    explicit FuzzBytesDirectory(const char* extension) : mExtension(extension) { SetPath(String("c:\\fuzz\\")); }

    // The one directory of a harness, in the chain of a file system of its own; both live for the
    // process.
    static FuzzBytesDirectory& Mount(const char* extension)
    {
        static FileSysBase fs;
        static FuzzBytesDirectory directory(extension);
        fs.AddDirectory(&directory, false);
        return directory;
    }

    FileInterface* OpenFile(const String& name, int mode) override
    {
        if (mode != FileInterface::kModeRead || !HasFile(name))
            return nullptr;
        auto* file = new FileMemory();
        file->Write(mBytes.data(), int(mBytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        return file;
    }
    bool HasFile(const String& name) override { return name.ToLowerCopy().EndsWith(mExtension); }
    bool DeleteFile(const String&) override { return false; }
    bool RenameFile(const String&, const String&) override { return false; }
    bool MakeCurrent() override { return false; }
    FileSys_Directory* CreateSubDirectory(const String&) override { return nullptr; }
    FileSys_Directory* FindDirectory(const String&) override { return nullptr; }
    bool CopyFile(const String&, const String&) override { return false; }
    String FindFirstPath(const String&) override { return String(); }
    String FindNextPath(const String&) override { return String(); }
    String FindFirstFile(const String&) override { return String(); }
    String FindNextFile(const String&) override { return String(); }
    int GetFileAccess(const String&) override { return 0; }
    bool SetFileAccess(const String&, int) override { return false; }

private:
    const char* mExtension;
};
