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

// The path made absolute against the working directory, "." and ".." taken out as written.
std::filesystem::path Lexical(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.is_relative()) {
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            return {};
        p = cwd / p;
    }
    p = p.lexically_normal();
    if (p.filename().empty())
        p = p.parent_path();
    return p;
}

// The path as the system will find it: links and ".." resolved as far as the names exist.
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

// Whether a path that resolves inside folder (resolvedFolder once resolved) reaches its file with
// no link on the way: the lexical and the resolved path say the same below the folder, and no name
// below it is a link (a dangling one resolves to itself).
bool NamesFileDirectly(const std::string& path, const std::filesystem::path& resolved, const std::string& folder,
                       const std::filesystem::path& resolvedFolder)
{
    const std::filesystem::path lexical = Lexical(path);
    std::filesystem::path base = Lexical(folder);
    if (!IsInside(lexical, base)) {
        base = resolvedFolder;
        if (!IsInside(lexical, base))
            return false;  // named through some other way in, a link above the folder
    }
    const std::filesystem::path below = lexical.lexically_relative(base);
    if (below != resolved.lexically_relative(resolvedFolder))
        return false;
    std::filesystem::path at = base;
    for (const std::filesystem::path& part : below) {
        at /= part;
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return false;
    }
    return true;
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

bool ScriptFileAccess::MapPath(const char* path, std::string& hostPath, bool forWrite)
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
        const std::filesystem::path resolvedFolder = Resolve(folder->GetHostFolder());
        if (IsInside(resolved, resolvedFolder)) {
            if (forWrite && !NamesFileDirectly(hostPath, resolved, folder->GetHostFolder(), resolvedFolder))
                return false;
            hostPath = resolved.string();
            return true;
        }
    }
    return false;
}

bool ScriptFileAccess::IsAllowed(const char* path, bool forWrite)
{
    std::string hostPath;
    return MapPath(path, hostPath, forWrite);
}
