#include "script/ScriptFileAccess.h"

#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include "os/EnginePath.h"
#include "os/HeldFolder.h"
#include "os/PathIndex.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

bool gbUnrestricted = false;

// File-system special directories whose folders scripts may use: the user's save folder and the
// game data.
constexpr int kScriptFolders[] = {0, 2};

// The path made absolute against the working directory; empty when there is none.
std::filesystem::path Absolute(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.is_relative()) {
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            return {};
        p = cwd / p;
    }
    return p;
}

std::filesystem::path WithoutTrailingSeparator(std::filesystem::path p)
{
    return p.filename().empty() ? p.parent_path() : p;
}

// The absolute path with "." and ".." taken out as written.
std::filesystem::path Lexical(const std::string& path)
{
    const std::filesystem::path p = Absolute(path);
    return p.empty() ? p : WithoutTrailingSeparator(p.lexically_normal());
}

// The path as the system will find it: links and ".." resolved as far as the names exist.
std::filesystem::path Resolve(const std::string& path)
{
    const std::filesystem::path p = Absolute(path);
    std::error_code ec;
    std::filesystem::path resolved = p.empty() ? p : std::filesystem::weakly_canonical(p, ec);
    if (ec)
        return {};
    return WithoutTrailingSeparator(resolved);
}

const DirectoryWin32* ScriptFolder(int index)
{
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr ? dynamic_cast<const DirectoryWin32*>(fs->GetSpecialDirectory(index)) : nullptr;
}

enum class EngineMapping { NotBelowAFolder, Mapped, Refused };

// A path in the engine's form (either separator, any case) that starts with a script folder's
// engine path: the host path of what it names there; a name below the folder that does not exist
// there, or that would leave it, is refused.
EngineMapping MapEnginePath(const std::string& path, std::string& hostPath)
{
    std::string engine = os::LowerAscii(path);
    for (char& c : engine) {
        if (c == '/')
            c = '\\';
    }
    if (engine.back() != '\\')
        engine += '\\';
    for (int index : kScriptFolders) {
        const DirectoryWin32* folder = ScriptFolder(index);
        if (folder == nullptr)
            continue;
        const String prefix = folder->GetPath();
        if (prefix.Empty() || engine.compare(0, prefix.Length(), prefix.View()) != 0)
            continue;
        if (engine.size() == prefix.Length()) {
            hostPath = folder->GetHostFolder();
            return EngineMapping::Mapped;
        }
        const std::string_view rest = std::string_view(path).substr(prefix.Length());
        return os::GetPathIndex().ResolveIn(folder->GetHostFolder(), rest, os::Lookup::Existing, hostPath) == os::OsError::Ok
                   ? EngineMapping::Mapped
                   : EngineMapping::Refused;
    }
    return EngineMapping::NotBelowAFolder;
}

// The names of a path, without "." and empty ones.
std::vector<std::filesystem::path> Parts(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> parts;
    for (const std::filesystem::path& part : path)
        if (!part.empty() && part != ".")
            parts.push_back(part);
    return parts;
}

// The path as written, below the folder spelt as base: "." and empty names dropped, ".." taking back
// the name before it but never the folder itself, no link looked at or followed. Empty when the path
// does not start at base or leaves it on the way; the folder itself only when orSame.
std::filesystem::path BelowFolder(const std::filesystem::path& absolute, const std::filesystem::path& base, bool orSame)
{
    const std::vector<std::filesystem::path> rawParts = Parts(absolute);
    const std::vector<std::filesystem::path> baseParts = Parts(base);
    if (base.empty() || rawParts.size() < baseParts.size() ||
        !std::equal(baseParts.begin(), baseParts.end(), rawParts.begin()))
        return {};
    std::vector<std::filesystem::path> below;
    for (size_t i = baseParts.size(); i < rawParts.size(); ++i) {
        if (rawParts[i] != "..")
            below.push_back(rawParts[i]);
        else if (below.empty())
            return {};
        else
            below.pop_back();
    }
    if (below.empty() && !orSame)
        return {};
    std::filesystem::path at = WithoutTrailingSeparator(base);
    for (const std::filesystem::path& part : below)
        at /= part;
    return at;
}

// The one form a script's path takes before anything is opened or looked at by it: below a script
// folder, spelt as mounted or as the system resolves the folder; empty when below none.
std::filesystem::path ScriptPlace(const std::string& path, const std::string& folder, bool orSame)
{
    const std::filesystem::path absolute = Absolute(path);
    if (absolute.empty())
        return {};
    std::filesystem::path at = BelowFolder(absolute, Lexical(folder), orSame);
    return at.empty() ? BelowFolder(absolute, Resolve(folder), orSame) : at;
}

// Whether the path, as written, reaches its file inside folder (spelt as mounted or as the system
// resolves it) passing no link: each name below the folder is looked at before the system would
// follow it, ".." included, and a dangling link counts as a link. throughLink says a link was met.
bool NamesFileDirectly(const std::string& path, const std::string& folder, const std::filesystem::path& resolvedFolder,
                       bool& throughLink)
{
    throughLink = false;
    const std::vector<std::filesystem::path> rawParts = Parts(Absolute(path));
    for (const std::filesystem::path& base : {Lexical(folder), resolvedFolder}) {
        const std::vector<std::filesystem::path> baseParts = Parts(base);
        if (base.empty() || rawParts.size() <= baseParts.size() ||
            !std::equal(baseParts.begin(), baseParts.end(), rawParts.begin()))
            continue;
        std::filesystem::path at = base;
        size_t depth = 0;
        for (size_t i = baseParts.size(); i < rawParts.size(); ++i) {
            if (rawParts[i] == "..") {
                if (depth == 0)
                    return false;
                at = at.parent_path();
                --depth;
                continue;
            }
            at /= rawParts[i];
            ++depth;
            // Looked at from the held folder, as the open will reach it.
            struct stat st {};
            if (os::LookAtName(at.string(), st, false) == 0 && S_ISLNK(st.st_mode)) {
                throughLink = true;
                return false;
            }
        }
        return depth > 0;
    }
    return false;  // named some other way, through a link above the folder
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

bool ScriptFileAccess::MapPath(const char* path, std::string& hostPath, bool forWrite, bool* throughLink)
{
    bool linked = false;
    if (throughLink != nullptr)
        *throughLink = false;
    if (path == nullptr || *path == '\0')
        return false;
    hostPath = path;
    for (char& c : hostPath) {
        if (c == '\\')
            c = '/';
    }
    if (gbUnrestricted)
        return true;
    // The path as written, never as links resolve it: the file is then opened from the folder held
    // open, one name at a time, and a link on the way is refused there rather than followed here.
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    for (int index : kScriptFolders) {
        // The game's own folders are only read: a write goes into the user-data folder or nowhere.
        if (forWrite && index != FileSysBase::kSpecialUser)
            continue;
        const auto* folder = dynamic_cast<const DirectoryWin32*>(fs->GetSpecialDirectory(index));
        if (folder == nullptr || folder->GetHostFolder().empty())
            continue;
        const std::filesystem::path resolvedFolder = Resolve(folder->GetHostFolder());
        const std::filesystem::path lexical = ScriptPlace(hostPath, folder->GetHostFolder(), false);
        if (lexical.empty())
            continue;
        if (forWrite && !NamesFileDirectly(hostPath, folder->GetHostFolder(), resolvedFolder, linked)) {
            if (throughLink != nullptr)
                *throughLink = linked;
            return false;
        }
        if (forWrite && folder->RefusesWrite(String(lexical.filename().string().c_str())))
            return false;
        // Held from here on, if its mounting has not held it already: every open below it starts there.
        if (os::HoldFolderOnce(folder->GetHostFolder()) != os::OsError::Ok)
            return false;
        hostPath = lexical.string();
        return true;
    }
    return false;
}

bool ScriptFileAccess::MapPlace(const char* path, std::string& hostPath)
{
    if (path == nullptr || *path == '\0')
        return false;
    const EngineMapping mapping = MapEnginePath(path, hostPath);
    if (mapping != EngineMapping::NotBelowAFolder)
        return mapping == EngineMapping::Mapped;
    hostPath = os::ToHostSeparators(path);
    if (gbUnrestricted)
        return true;
    // The same form io.open gives the name: a place and a file named alike are the same name.
    for (int index : kScriptFolders) {
        const DirectoryWin32* folder = ScriptFolder(index);
        if (folder == nullptr || folder->GetHostFolder().empty())
            continue;
        const std::filesystem::path place = ScriptPlace(hostPath, folder->GetHostFolder(), true);
        if (!place.empty()) {
            hostPath = place.string();
            return true;
        }
    }
    return false;
}

ScriptFileAccess::NameKind ScriptFileAccess::KindAt(const std::string& hostPath)
{
    struct stat st {};
    if (os::LookAtName(hostPath, st, false) != 0)
        return errno == ENOENT ? NameKind::RegularOrAbsent : errno == ELOOP ? NameKind::Link : NameKind::Other;
    return S_ISREG(st.st_mode) ? NameKind::RegularOrAbsent : S_ISLNK(st.st_mode) ? NameKind::Link : NameKind::Other;
}
