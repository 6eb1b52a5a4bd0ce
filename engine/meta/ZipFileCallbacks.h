#pragma once
// The zip reader reads zip files as engine files: its file functions work on the FileInterface
// its open function returned, reads through a window of it (ZipReadBuffer), seeks, writes and the
// close through these. Seek origins are the reader's and the file's alike (0 start, 1 current,
// 2 end).

#include "foundation/String.h"

#include <cstdint>

class FileInterface;
class FileSys_Directory;

// elementSize x elementCount bytes through the file's Read; what that Read returned (0 when the
// product is not a positive int).
int ZipFileRead(void* buffer, int elementSize, int elementCount, FileInterface* file);
int ZipFileWrite(const void* buffer, int elementSize, int elementCount, FileInterface* file);
// Places in 64 bits: a zip may be larger than 2 GB.
int64_t ZipFileTell(FileInterface* file);
// 0 when the file reached the asked position, -1 when it did not.
int ZipFileSeek(FileInterface* file, int64_t offset, int origin);
// The zip file name opened for reading as a zip reader opens it (see ZipOpenReader); null when
// it does not open. The caller closes it with ZipFileClose.
FileInterface* ZipOpenFile(FileSys_Directory* folder, const String& name);
// Closes and deletes the file through the file system; 1 when the close succeeded, else 0.
int ZipFileClose(FileInterface* file);

// A zip reader (the reader's handle, null on failure) on the zip file name: opened from folder by
// the name's bare part when folder is given, else looked up by that bare part along the file
// system's chain. The reader's streams close themselves; they keep no directory.
void* ZipOpenReader(FileSys_Directory* folder, const String& name);
// Closes a reader from ZipOpenReader (null is allowed).
void ZipCloseReader(void* reader);
// Up to count bytes of the zip file under a reader from ZipOpenReader, at offset: what was read
// (fewer at the file's end), or -1. For the reader's holder only; the reader places its own file
// before each read of its own, so the two may take turns.
int ZipReadAt(void* reader, int64_t offset, void* buffer, int count);
