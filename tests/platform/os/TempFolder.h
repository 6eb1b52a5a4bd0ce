#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it:
// when the object goes, or at the latest when the process exits (a death test's child ends
// through exit, which skips the objects of the test body).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-os-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) {
            mPath = made;
            Live().paths.push_back({mPath, getpid()});
        }
    }
    ~TempFolder()
    {
        Remove(mPath);
        auto& paths = Live().paths;
        paths.erase(std::remove_if(paths.begin(), paths.end(), [this](const auto& p) { return p.first == mPath; }),
                    paths.end());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(std::string_view relative) const { return mPath + "/" + std::string(relative); }

    // Writes a file (making its folders) and returns its host path.
    std::string Write(std::string_view relative, std::string_view contents) const
    {
        std::string path = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::string MakeFolder(std::string_view relative) const
    {
        std::string path = *this / relative;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    static void Remove(const std::string& path)
    {
        if (path.empty())
            return;
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path, ignored);
    }
    // The folders not yet removed, swept when the process that made them exits (a forked child
    // that exits leaves its parent's alone).
    struct LiveFolders {
        std::vector<std::pair<std::string, pid_t>> paths;
        ~LiveFolders()
        {
            for (const auto& [path, maker] : paths)
                if (maker == getpid())
                    Remove(path);
        }
    };
    static LiveFolders& Live()
    {
        static LiveFolders live;
        return live;
    }

    std::string mPath;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
