#pragma once
// Which files the scripts' own file functions (io.open, io.lines, io.input, io.output) may open:
// only files inside the game-data and save folders, by the path as written ("." and ".." taken out
// as written, never links resolved); writes only in the save folder. The file itself is then
// opened from that folder held open, one name at a time, never through a link. The same holds for
// the places the engine's file functions name by path (the working folder, a host existence test).
// Script files themselves always come through the file system. Tools that must reach other files
// turn the restriction off explicitly.

#include <string>

namespace ScriptFileAccess {

// Off by default; a tool's start-up may lift the restriction.
void SetUnrestricted(bool unrestricted);
bool IsUnrestricted();

// Whether a script may open the path (as the host names it, or with backslashes); hostPath gets
// the path to open, below a folder held open from then on. A path opened for writing must also
// name the file directly: one that is, or passes through, a symbolic link (dangling or not) is
// refused.
// throughLink, when given, is set when the refusal is for a link at the name or on the way.
bool MapPath(const char* path, std::string& hostPath, bool forWrite = false, bool* throughLink = nullptr);
enum class NameKind { RegularOrAbsent, Link, Other };
// What is at the host path, looked at without opening it and without following a link at it: a
// regular file or nothing yet (opening it can neither wait nor reach something other than a file's
// bytes), a link (which scripts' files never follow), or something else.
NameKind KindAt(const std::string& hostPath);

// A place a script names by path, to look at or to make the working folder: in the engine's form
// below the engine path of the game-data or save folder (found there without regard to case), or
// as a host path inside one of them, the folders themselves included. hostPath gets the host
// path. Nothing is refused while unrestricted.
bool MapPlace(const char* path, std::string& hostPath);

} // namespace ScriptFileAccess
