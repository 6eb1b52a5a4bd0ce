/*
 * Swaps separators, compares and checks names and takes them apart, all on the text alone without
 * asking the disk. Both separators count wherever a name is split or checked, so a name gives the
 * same answer in engine and in host form.
 */
#include "os/EnginePath.h"

#include "os/CaseFold.h"

namespace os {

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return EqualsFolded(a, b);
}

std::string ToHostSeparators(std::string_view enginePath)
{
    std::string out(enginePath);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string ToEngineSeparators(std::string_view hostPath)
{
    std::string out(hostPath);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

bool HasDriveLetter(std::string_view name)
{
    if (name.size() < 2 || name[1] != ':')
        return false;
    char c = LowerAscii(name[0]);
    return c >= 'a' && c <= 'z';
}

OsError CheckContainedName(std::string_view name)
{
    if (name.empty() || IsSeparator(name[0]) || HasDriveLetter(name))
        return OsError::BadName;
    // A colon and a tab are ordinary characters in a host file name ("Chapter 1: The Shore");
    // other control characters would break the line that names the file.
    for (unsigned char c : name)
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return OsError::BadName;
    size_t start = 0;
    // Checked part by part: "a/../b" is refused for its middle part, while "a..b" passes, as no
    // whole part of it is "..". The bound takes in the end itself, where substr still gives an
    // empty part.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return OsError::OutsideFolder;
        start = end + 1;
    }
    return OsError::Ok;
}

std::string_view FileNamePart(std::string_view path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The separator stays with the folder, so both parts joined give the path back: "a/b.txt" splits
// into "a/" and "b.txt".
std::string_view FolderPart(std::string_view path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

}  // namespace os
