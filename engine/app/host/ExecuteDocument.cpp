/*
 * Puts a script's request through a chain of checks and hands the target to the desktop only when
 * none refuses. The verb and parameters are tested first, then the text is taken either as a web
 * address or as a file that must resolve to a host path. Refusals all go through Refuse, which
 * logs the reason and gives the failure value.
 */
#include "app/host/ExecuteDocument.h"

#include "foundation/ConsoleLine.h"
#include "os/DocumentOpener.h"
#include "os/EnginePath.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

namespace {

constexpr int kOpened = 42;
constexpr int kRefused = -1;

int Refuse(const String& file, const char* why)
{
    ConsoleLine(0, "ScriptError") << "Execute: \"" << file << "\" is not opened: " << why;
    return kRefused;
}

bool IsWebAddress(std::string_view text)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (text.size() > scheme.size() && os::EqualsNoCase(text.substr(0, scheme.size()), scheme))
            return true;
    }
    return false;
}

bool HasControlOrBlank(std::string_view text)
{
    // Read as unsigned, bytes from 0x80 up stay above 0x20; as negative values they would count as
    // control characters.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

}  // namespace

int ExecuteDocument(const String& file, const String& parameters, const String& verb)
{
    if (!verb.Empty() && !os::EqualsNoCase(verb.View(), "open"))
        return Refuse(file, "only the default verb is allowed");
    if (!parameters.Empty())
        return Refuse(file, "parameters are not allowed");
    std::string target;
    if (IsWebAddress(file.View())) {
        if (HasControlOrBlank(file.View()))
            return Refuse(file, "the address holds blanks or control characters");
        target = file.CStr();
    } else {
        FileSysBase* files = FileSysBase::Get();
        FileSys_Directory* holder = files != nullptr && !file.Empty() ? files->FindDirectoryForFile(file) : nullptr;
        // A null holder casts to null, so the next test also covers a missing file system, an
        // empty name and a file no directory holds.
        auto* folder = dynamic_cast<DirectoryWin32*>(holder);
        if (folder == nullptr || !folder->GetHostPath(file, target))
            return Refuse(file, "only files of the game's data folders open");
        // What lies in the player's folder a script may have written: only what the game ships opens.
        if (folder->IsUserKind())
            return Refuse(file, "it is in the user-data folder; only files the game ships open");
        if (os::CouldRunAsProgram(target))
            return Refuse(file, "it could run as a program");
    }
    if (os::OpenDocument(target) != os::OsError::Ok)
        return Refuse(file, os::OsErrorText(os::GetLastOsError()));
    return kOpened;
}
