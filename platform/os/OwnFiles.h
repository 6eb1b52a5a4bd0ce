#pragma once
// Which files the engine made itself. Only such a file, with its one name in a held folder, is
// written or has its mode changed in place; any other is copied once into one of the engine's own.
// A file a rival links at a name, or plants where a removed file of the engine's was, shows none
// of the marks below, so no write in place reaches it.
//
// The file carries its mark: an extended attribute naming its own inode and birth (its birth time,
// or the generation a file system without birth times gives each new inode). A copy carries a
// mark that names another inode, and a new file at a reused inode number has none; setting one on
// a file needs the right to write it, so a forged mark grants nothing. Where a file system keeps no
// extended attributes the process remembers the files it made, by the same identity, for its run.
#include <cstddef>

namespace os {

// Marks the file open as fd (made just now, with O_EXCL, from a held folder) as the engine's own.
void NoteOwnFile(int fd);
// Whether the file open as fd is one the engine made: its mark names it, or this run made it.
bool IsOwnFile(int fd);

// How many files this process remembers at the most; past it the oldest half are forgotten (on a
// file system without marks their next in-place write copies them once more).
constexpr size_t kMaxOwnFiles = 4096;
// Called before the layer removes or replaces name in folderFd: the file there, when it has no
// other name, is no longer remembered.
void ForgetOwnFileAt(int folderFd, const char* name);
// How many files this process remembers.
size_t CountOwnFiles();

}  // namespace os
