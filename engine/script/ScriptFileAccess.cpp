#include "script/ScriptFileAccess.h"

#include "resources/DirectoryWin32.h"
#include "resources/FileSysBase.h"

#include <filesystem>
#include <string>

namespace {

bool gbUnrestricted = false;

// File-system special directories whose folders scripts may use: the user's save folder and the
// game data.
constexpr int kScriptFolders[] = {0, 2};

std::filesystem::path Resolve(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.is_relative()) {
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            return {};
        p = cwd / p;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        return {};
    if (resolved.filename().empty())
        resolved = resolved.parent_path();
    return resolved;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    if (path.empty() || folder.empty())
        return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f)
            return false;
    }
    // The folder itself is not a file to open.
    return p != path.end();
}

} // namespace

void ScriptFileAccess::SetUnrestricted(bool unrestricted)
{
    gbUnrestricted = unrestricted;
}

bool ScriptFileAccess::IsUnrestricted()
{
    return gbUnrestricted;
}

bool ScriptFileAccess::MapPath(const char* path, std::string& hostPath)
{
    if (path == nullptr || *path == '\0')
        return false;
    hostPath = path;
    for (char& c : hostPath) {
        if (c == '\\')
            c = '/';
    }
    if (gbUnrestricted)
        return true;
    const std::filesystem::path resolved = Resolve(hostPath);
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || resolved.empty())
        return false;
    for (int index : kScriptFolders) {
        const auto* folder = dynamic_cast<const DirectoryWin32*>(fs->GetSpecialDirectory(index));
        if (folder == nullptr)
            continue;
        if (IsInside(resolved, Resolve(folder->GetHostFolder().c_str()))) {
            hostPath = resolved.string();
            return true;
        }
    }
    return false;
}

bool ScriptFileAccess::IsAllowed(const char* path)
{
    std::string hostPath;
    return MapPath(path, hostPath);
}
