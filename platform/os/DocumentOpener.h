#pragma once
// Opening a document or a web address with the desktop's default application, the stand-in for
// the shell's "open" verb. The target is handed to the desktop's opener ("xdg-open") as one
// argument of an argument list: no shell ever reads it, so no character in it can run a command.
// What may be opened is the caller's decision; this layer only refuses what could run as a
// program (see CouldRunAsProgram).

#include "os/OsError.h"

#include <string>

namespace os {

// Starts the opener on the target without waiting for it. Failed when it could not be started
// (NotFound when the system has no opener).
OsError OpenDocument(const std::string& target);

// Whether the host file could be run as a program when opened: an execute bit, a "#!" first line,
// an ELF header or a desktop entry (".desktop"). A file that cannot be read counts as one.
bool CouldRunAsProgram(const std::string& hostFile);

// The opener's absolute path in the system's program folders, looked up once (on first use, or
// when start-up calls it); empty when there is none. Never found through PATH.
const std::string& GetDocumentOpenerPath();

// Tests put their own opener in place of starting a process; null restores the real one.
using DocumentOpener = OsError (*)(const std::string& target);
void SetDocumentOpener(DocumentOpener opener);

}  // namespace os
