#pragma once
// Every write and sync of a file's data in this layer goes through here, and a handle (descriptor)
// one of them failed for is remembered until its writer closes it, each handle its own record: a write cut short by a full disk, a quota
// or a device error, and a sync that failed (the kernel may have dropped the pages it could not
// write, and a second sync then succeeds with nothing on the device). PutFileInPlace refuses such a
// file with the first failure, so a temporary with a hole or a cut-off end never takes a name.
#include <cstddef>
#include <sys/types.h>

namespace os {

// Writes size bytes at offset at (at < 0: at the descriptor's own position, an append included),
// going on after an interruption and a partial write. The bytes written; fewer than size on a
// failure, errno then set (ENOSPC for a device that took nothing). A write cut short past the
// file's old end is taken back to it (the position too), so the file never ends in half of one.
size_t WriteData(int fd, const void* data, size_t size, off_t at);
// Hands the file's data to the device: 0, or the errno. A file system that cannot sync (EINVAL,
// EROFS) counts as done.
int SyncData(int fd);
// Syncs the whole file system fd lies on, every file's data at once: 0, or the errno. A failure
// says only that some file there lost data: the caller syncs its files one by one to learn which.
int SyncFileSystemOf(int fd);
// The errno of the first write or sync through the handle fd that failed; 0 when none did. Another
// handle on the same file has its own record.
int FailedWriteOf(int fd);
// The writer is done with the handle (it closes it): every close of a written descriptor comes here first.
void ForgetFailedWrites(int fd);
// Tests only: how many handles have a failure remembered.
size_t FailedWriteMarksForTests();

// Tests only: every write fails with code once after more bytes have been written (the write
// that crosses it is cut short there), until cleared with code 0; the next sync fails with code.
void FailWritesForTests(int code, size_t after);
void FailNextSyncForTests(int code);
// Tests only: how many syncs of a file or a file system were asked for so far.
size_t SyncCountForTests();

}  // namespace os
