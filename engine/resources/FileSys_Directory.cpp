/*
 * Holds what directories share: the normalized path, name matching, the unavailable flag and the
 * closing of files. SetPath fixes the form that MatchesName relies on, so mPath should be set only
 * through it. Derived classes supply the actual file access.
 */
#include "resources/FileSys_Directory.h"

#include "resources/FileInterface.h"

#include <string>

namespace {

std::string Lower(const char* s, uint32_t n)
{
    std::string out(s, n);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

} // namespace

FileSys_Directory::~FileSys_Directory() = default;

bool FileSys_Directory::CloseAndDeleteFile(FileInterface* file)
{
    if (file == nullptr)
        return false;
    const bool closed = file->Close();
    delete file;
    return closed;
}

void FileSys_Directory::SetPath(const String& path)
{
    std::string lower = Lower(path.CStr(), path.Length());
    for (char& c : lower) {
        if (c == '/')
            c = '\\';
    }
    // An empty path stays empty; "C:/Game/Save" becomes "c:\game\save\".
    if (!lower.empty() && lower.back() != '\\')
        lower += '\\';
    mPath = String(lower.c_str(), uint32_t(lower.size()));
}

bool FileSys_Directory::MatchesName(const String& nameOrPath) const
{
    if (nameOrPath.Length() == 0)
        return false;
    std::string wanted = Lower(nameOrPath.CStr(), nameOrPath.Length());
    const std::string path(mPath.CStr(), mPath.Length());
    // A path argument has to match in full, final backslash included; slashes are not converted
    // here.
    if (wanted.find('\\') != std::string::npos)
        return wanted == path;
    // The folder's own name: the path without its final backslash, after the last separator.
    const std::string trimmed = path.empty() ? path : path.substr(0, path.size() - 1);
    // For "c:\game\save\" the trimmed path has its last backslash at index 7, leaving "save".
    const size_t cut = trimmed.find_last_of('\\');
    return wanted == (cut == std::string::npos ? trimmed : trimmed.substr(cut + 1));
}

void FileSys_Directory::SetUnavailable(bool unavailable)
{
    if (unavailable)
        mFlags |= kFlagUnavailable;
    else
        mFlags &= ~uint32_t(kFlagUnavailable);
}

String FileSys_Directory::BareName(const String& name)
{
    return name.FileName();
}
