#pragma once
// The files scripts open to write (io.open's write modes, io.output) are closed by the engine: the
// stream is flushed and the file synced, so what a close reported written is on the device. A file
// opened to be rewritten ("w", "w+") is written as a new file beside the old one, which stays whole
// until the close puts the new one in its place; a handle never closed is put in place when the
// collector or the state's end closes it, as a restart or the engine's shut-down does.

#include "os/AtomicFile.h"

#include <cstdio>
#include <memory>

struct lua_State;

namespace ScriptWrittenFiles {

// A stream over fd (which it then owns) whose every write goes through the engine's own writer, so a
// write that fails (a full disk, a quota, a device error) is remembered until the close, even when the
// stream's error mark is cleared meanwhile (a read clears it): such a file is never put in place, and
// its close says why. Null when no stream can be made (fd is then left open).
FILE* OpenWriteStream(int fd, const char* mode);

// Takes over the io library's file handle at index (just made over a descriptor the engine opened
// to write): its close does the above. replacement, when given, is the new file that takes its
// name at the close.
void Track(lua_State* L, int index, std::unique_ptr<os::AtomicFile> replacement);

// Closes every tracked handle still open, as the state's end would one by one, but together: the
// in-place files' data and the rewrites' take one sync of each file system, not one each, so a
// script that left thousands open costs the shut-down a moment. One line tells of any that failed.
void CloseAll();

// How many tracked handles are open (tests).
size_t OpenCount();

} // namespace ScriptWrittenFiles
