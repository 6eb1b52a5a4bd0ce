#pragma once
// A memory-backed host folder (tmpfs when there is one) mounted as "c:\bench\", the game-data
// special directory of its own file system; removed again with the object.
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include <filesystem>
#include <string>

struct BenchFolder {
    explicit BenchFolder(const char* leaf)
    {
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        host = std::string(base) + "/" + leaf;
        std::filesystem::create_directories(host);
        directory = new DirectoryWin32(String("c:\\bench\\"), String(host.c_str()));
        fs.AddDirectory(directory, false);
        fs.SetSpecialDirectory(2, directory);
    }
    ~BenchFolder()
    {
        fs.RemoveDirectoryA(directory);
        delete directory;
        std::filesystem::remove_all(host);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string host;
    FileSysBase fs;
    DirectoryWin32* directory;
};
