#pragma once
// The files scripts open to write (io.open's write modes, io.output) are closed by the engine: the
// stream is flushed and the file synced, so what a close reported written is on the device. A file
// opened to be rewritten ("w", "w+") is written as a new file beside the old one, which stays whole
// until the close puts the new one in its place; a handle never closed is put in place when the
// collector or the state's end closes it, as a restart or the engine's shut-down does.

#include "os/AtomicFile.h"

#include <memory>

struct lua_State;

namespace ScriptWrittenFiles {

// Takes over the io library's file handle at index (just made over a descriptor the engine opened
// to write): its close does the above. replacement, when given, is the new file that takes its
// name at the close.
void Track(lua_State* L, int index, std::unique_ptr<os::AtomicFile> replacement);

// How many tracked handles are open (tests).
size_t OpenCount();

} // namespace ScriptWrittenFiles
